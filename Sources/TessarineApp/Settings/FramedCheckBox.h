// A check box whose box has an edge that stands out (3:1) from the window and
// list backgrounds on light and dark themes. The settings panes set their
// switches on sections of the list colour, where the style's own box (filled
// in the list colour, outlined a shade darker than the window) all but
// vanishes on a dark theme.
#pragma once

#include <QCheckBox>

namespace tessarine {

// Main thread.
class FramedCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit FramedCheckBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessarine
