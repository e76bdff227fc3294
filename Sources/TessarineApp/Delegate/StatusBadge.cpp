#include "TessarineApp/Delegate/StatusBadge.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace tessarine::StatusBadge {

namespace {
// Large enough for a 32-point tray or taskbar icon at 200 %.
constexpr int kIconPixels = 64;
}  // namespace

QIcon badged(const QIcon& icon) {
    QPixmap pixmap(kIconPixels, kIconPixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        icon.paint(&painter, pixmap.rect());
    }
    const qreal side = kIconPixels * 0.55;
    const QRectF badge(kIconPixels - side, kIconPixels - side, side, side);
    QPolygonF triangle;
    triangle << QPointF(badge.center().x(), badge.top()) << badge.bottomRight()
             << badge.bottomLeft();
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(0xF5, 0xB7, 0x00));
    painter.drawPolygon(triangle);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(side * 0.6));
    painter.setFont(font);
    painter.drawText(badge.adjusted(0, side * 0.2, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace tessarine::StatusBadge
