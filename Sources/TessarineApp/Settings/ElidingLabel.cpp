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

namespace {

// Holds the ellipsis beside the cut and closes the isolates the cut left
// open. The ellipsis is a neutral: between a Latin cut and the end of a
// right-to-left line it would take the line's direction and stand at the far
// side of the Latin text, where nothing was cut; marks of the cut text's own
// direction on both sides keep it where the text stops.
QString mended(QString shown) {
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    if (ellipsis < 0) {
        return shown;
    }
    for (qsizetype at = ellipsis - 1; at >= 0; --at) {
        const QChar::Direction direction = shown.at(at).direction();
        if (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL) {
            const QChar mark = direction == QChar::DirL ? QChar(0x200E) : QChar(0x200F);
            shown.insert(ellipsis + 1, mark);
            shown.insert(ellipsis, mark);
            break;
        }
    }
    int open = 0;
    for (const QChar c : shown) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) {
            ++open;
        } else if (c.unicode() == 0x2069 && open > 0) {
            --open;
        }
    }
    return shown + QString(open, QChar(0x2069));
}

}  // namespace

void ElidingLabel::setKeptEnd(const QString& end) {
    keptEnd_ = end;
    update();
}

QString ElidingLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString full = text();
    if (metrics.horizontalAdvance(full) <= width) {
        return full;
    }
    if (!keptEnd_.isEmpty() && full.endsWith(keptEnd_) && full.size() > keptEnd_.size()) {
        const QString head = full.chopped(keptEnd_.size());
        const int room = width - metrics.horizontalAdvance(keptEnd_);
        const QString shortened = metrics.elidedText(head, mode_, room);
        // Only while some of the head still shows; else the whole shortens.
        if (room > 0 && shortened.size() > 1) {
            return mended(shortened) + keptEnd_;
        }
    }
    return mended(metrics.elidedText(full, mode_, width));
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
