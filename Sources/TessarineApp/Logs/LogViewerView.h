// The log window's content: reads the application's own log lines off the
// main thread, filters them by category and to errors, shows them with their
// time, category and message, copies them as text and opens the log store.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "TessarineApp/Logs/LogReader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tessarine {

// Main thread. Needs the platform installed in AppEnvironment; a read that
// finishes after the view is gone is dropped.
class LogViewerView : public QWidget {
    Q_OBJECT

  public:
    // The category filter's value for "every category".
    static constexpr const char* kAllCategories = "__all__";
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
    std::vector<LogReader::Line> filteredLines() const;

    void setCategoryFilter(const std::string& category);
    void setErrorsOnly(bool errorsOnly);

    const std::vector<LogReader::Line>& lines() const { return lines_; }
    bool isLoading() const { return isLoading_; }
    bool loadFailed() const { return loadFailed_; }
    const std::string& categoryFilter() const { return categoryFilter_; }
    bool errorsOnly() const { return errorsOnly_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void finishRead(std::vector<LogReader::Line> lines, bool failed);
    void render();

    std::vector<LogReader::Line> lines_;
    bool loadFailed_ = false;
    bool isLoading_ = false;
    std::string categoryFilter_ = kAllCategories;
    bool errorsOnly_ = false;

    // How many filtered lines the list showed last; a change scrolls to the end.
    std::ptrdiff_t shownCount_ = -1;

    QLabel* pickerLabel_;
    QComboBox* categoryPicker_;
    QCheckBox* errorsOnlySwitch_;
    QPushButton* refreshButton_;
    QPushButton* copyAllButton_;
    QPushButton* openLogButton_;
    QStackedWidget* content_;
    QLabel* message_;
    QPlainTextEdit* list_;
};

}  // namespace tessarine
