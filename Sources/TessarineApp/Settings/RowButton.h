// The small flat buttons of the settings panes (a profile row's rename, pin
// and delete, the lists that open below a row): Return and Enter press them
// as Space does, and they draw a focus frame that stands out on light and
// dark themes (the style's own frame around a flat button is all but
// invisible on a dark one).
#pragma once

#include <QToolButton>

namespace tessarine {

// Main thread.
class RowButton : public QToolButton {
    Q_OBJECT

  public:
    explicit RowButton(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessarine
