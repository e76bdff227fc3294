// Middle elision at paint time, so the label follows its width as the window
// is resized.
#include "TessarineApp/Settings/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

namespace tessarine {

ElidingLabel::ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4,
                 QLabel::minimumSizeHint().height());
}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QLabel would align by the text's own direction; this follows the
    // layout, and reads the text in the layout's direction too, so that in
    // Persian "- Title" keeps its dash beside the name before it and a Latin
    // name followed by a Persian date puts the date on the left.
    const int direction =
        layoutDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()) | direction,
                          palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace tessarine
