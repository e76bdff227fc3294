// A scrollable form of rounded sections with rows separated by thin lines, the
// look the settings panes share, and the small label helpers they use.
#pragma once

#include <optional>
#include <string>

#include <QFrame>
#include <QScrollArea>
#include <QString>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace tessarine {

// Main thread. Owns its sections; `clear()` deletes them, so a pane can
// rebuild its form on every redraw.
class GroupedForm : public QScrollArea {
    Q_OBJECT

  public:
    explicit GroupedForm(QWidget* parent = nullptr);

    // A new section at the end, under an optional header text.
    QFrame* addSection(const QString& header = {});
    // Appends a row to a section, with a separator line before every row
    // but the first. Returns the row's container (row and separator): hide
    // it to hide the row.
    static QWidget* addRow(QFrame* section, QWidget* row);
    // Removes every section.
    void clear();

    // As wide as the widest row needs: the form scrolls only vertically.
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* content_;
    QVBoxLayout* layout_;
};

namespace FormRows {

// A word-wrapping label; secondary texts are drawn in the palette's
// placeholder colour.
QLabel* label(const QString& text, bool secondary = false);
void makeSecondary(QWidget* widget);
// Draws the widget's text in `color`, on whatever background it stands.
void setTextColor(QWidget* widget, const QColor& color);

// Label at the leading edge, `value` at the trailing edge.
QWidget* valueRow(const QString& label, QWidget* value);
QWidget* valueRow(const QString& label, const QString& value);

// An icon at the leading edge followed by the text, both in `color` (invalid
// colour: the palette's text colour).
QWidget* symbolRow(const QIcon& icon, const QString& text, const QColor& color);

// A row naming one window, named `objectName`: its application's icon and
// name, then "- title" elided to fit when there is a title, else a stretch.
// Its layout is a QHBoxLayout, for what a pane adds at the trailing edge.
QWidget* applicationWindowRow(const QString& objectName, const std::string& bundleId,
                              const std::optional<std::string>& title);

// The disclosure triangle of a list that opens below its row: pointing down
// when open, else along the reading direction.
QString chevron(bool open, Qt::LayoutDirection direction);

// Removes every item of the layout and deletes the widgets they held.
void clearLayout(QLayout* layout);

}  // namespace FormRows
}  // namespace tessarine
