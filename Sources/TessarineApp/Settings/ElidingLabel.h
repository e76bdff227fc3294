// A one-line label that shortens its text with an ellipsis when it does not
// fit: in the middle by default ("Report … final.txt"), so both ends of a
// window title stay readable. It lines up with the reading direction of its
// layout, not with that of its text, so a Latin title in a Persian window
// stands right like everything around it.
#pragma once

#include <QLabel>

namespace tessarine {

// Main thread. text() stays the full text; only the drawing is shortened.
class ElidingLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidingLabel(const QString& text, Qt::TextElideMode mode = Qt::ElideMiddle,
                          QWidget* parent = nullptr);

    // The text as drawn at the present width: shortened at its logical end
    // (or middle), the ellipsis held beside the cut in either direction.
    QString shownText() const;

    // A tail of the text that is never shortened while some of the rest
    // still shows (a headline's date); empty: none.
    void setKeptEnd(const QString& end);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
    QString keptEnd_;
};

}  // namespace tessarine
