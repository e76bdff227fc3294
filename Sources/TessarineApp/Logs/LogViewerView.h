// The log window's content: reads the application's own log lines off the
// main thread, filters them by category and to errors, shows them with their
// time, category and message, copies them as text and opens the log store.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "TessarineApp/Logs/LogLineModel.h"
#include "TessarineApp/Logs/LogReader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tessarine {

// Main thread. Needs the platform installed in AppEnvironment; a read that
// finishes after the view is gone is dropped. The list is a model and view:
// a filter change re-filters the model (no text is built) and only the rows
// on screen are drawn, so neither depends on how long the log is.
class LogViewerView : public QWidget {
    Q_OBJECT

  public:
    // The category filter's value for "every category".
    static constexpr const char* kAllCategories = LogLineModel::kAllCategories;
    // The categories the application writes, in the picker's order.
    static constexpr std::array<const char*, 4> knownCategories = {"capture", "apply", "app",
                                                                   "space"};

    explicit LogViewerView(QWidget* parent = nullptr);

    // Starts a read unless one is under way; the result replaces the lines
    // (or marks the read failed) on the main queue.
    void reload();
    // Puts the shown lines on the clipboard (see copyText).
    void copyAll();
    // Opens the log store with the desktop's default application.
    void openLogStore();

    // "HH:mm:ss.SSS [category] message" per line, joined by "\n".
    static QString copyText(const std::vector<LogReader::Line>& lines);

    // The lines that pass the category and errors-only filters, in order.
    std::vector<LogReader::Line> filteredLines() const { return model_->shownLines(); }

    // Draws the texts again in the current interface language.
    void retranslate() { render(); }

    void setCategoryFilter(const std::string& category);
    void setErrorsOnly(bool errorsOnly);

    const std::vector<LogReader::Line>& lines() const { return model_->lines(); }
    bool isLoading() const { return isLoading_; }
    bool loadFailed() const { return loadFailed_; }
    const std::string& categoryFilter() const { return model_->categoryFilter(); }
    bool errorsOnly() const { return model_->errorsOnly(); }
    // The shown lines, one row each.
    const LogLineModel& model() const { return *model_; }

    // 560 x 360, or wider when the toolbar's texts need it.
    QSize minimumSizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finishRead(std::vector<LogReader::Line> lines, bool failed);
    // Texts, buttons and which content shows; the list follows the model.
    void render();
    // Puts the selected rows on the clipboard, as copyAll does.
    void copySelection();

    LogLineModel* model_;
    bool loadFailed_ = false;
    bool isLoading_ = false;

    // How many filtered lines the list showed last; a change scrolls to the end.
    // -1: the list was not on screen.
    int shownCount_ = -1;
    bool scrollToEndPending_ = false;

    QLabel* pickerLabel_;
    QComboBox* categoryPicker_;
    QCheckBox* errorsOnlySwitch_;
    QPushButton* refreshButton_;
    QPushButton* copyAllButton_;
    QPushButton* openLogButton_;
    QStackedWidget* content_;
    QLabel* message_;
    QListView* list_;
};

}  // namespace tessarine
