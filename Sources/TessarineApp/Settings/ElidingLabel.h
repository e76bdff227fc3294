// A one-line label that shortens its text in the middle ("Report … final.txt")
// when it does not fit, so both ends of a window title stay readable.
#pragma once

#include <QLabel>

namespace tessarine {

// Main thread. text() stays the full text; only the drawing is shortened.
class ElidingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessarine
