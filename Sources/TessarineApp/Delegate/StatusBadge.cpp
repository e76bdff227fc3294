// A picture scaled down from one large drawing loses a small mark (a
// triangle with an exclamation mark was a speck at 16 pixels): every size is
// drawn at its own pixel size, and the mark is a plain dot, the shape that
// survives the fewest pixels.
#include "TessarineApp/Delegate/StatusBadge.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "TessarineApp/Settings/UiColors.h"

namespace tessarine::StatusBadge {

namespace {

// Tray icons are 16 to 24 pixels, taskbar icons up to 48; 64 serves 32 at 200 %.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

QPixmap badgedPixmap(const QIcon& icon, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        icon.paint(&painter, pixmap.rect());
    }
    // A little over half the side, so that the ring leaves the quarter
    // filled: 9 pixels across at 16.
    const qreal diameter = side * 0.5625;
    const qreal ring = std::max(1.0, side / 16.0);
    painter.setPen(QPen(Qt::white, ring));
    painter.setBrush(UiColors::problem(QGuiApplication::palette()));
    const QRectF dot(side - diameter, side - diameter, diameter, diameter);
    painter.drawEllipse(dot.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    painter.end();
    return pixmap;
}

}  // namespace

QIcon badged(const QIcon& icon) {
    QIcon result;
    for (const int side : kSizes) {
        result.addPixmap(badgedPixmap(icon, side));
    }
    return result;
}

}  // namespace tessarine::StatusBadge
