// Built-in icons are drawn as paths at whatever size Qt asks for (it asks
// for size x device pixel ratio), never scaled up from a small bitmap.
#include "TessarineApp/Settings/RowIcons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <functional>
#include <span>

namespace tessarine::RowIcons {

namespace {

// Draws into a 16 x 16 box, scaled to the requested rectangle.
using Drawing = std::function<void(QPainter&, const QPalette&, QIcon::Mode)>;

// An icon engine that runs one Drawing for every size and mode asked of it; clone copies the
// stored function, so a copied engine draws the same picture.
class DrawnIconEngine final : public QIconEngine {
  public:
    explicit DrawnIconEngine(Drawing drawing) : drawing_(std::move(drawing)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The drawings work in 16 x 16 units: a 32 x 32 rectangle (16 points at 200 %) gives a
        // scale of 2, so the bin's lid line at y 4 lands at y 8.
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        // The palette is read at each paint, so colours follow the application's palette as it is
        // when the icon is drawn, not when it was made.
        drawing_(*painter, QGuiApplication::palette(), mode);
        painter->restore();
    }

    // A fresh transparent pixmap of exactly the requested size, filled through paint so both paths
    // share the same scaling.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    // Any size can be drawn exactly, so the requested size is reported back unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new DrawnIconEngine(drawing_); }
    QString key() const override { return QStringLiteral("tessarine-drawn"); }

  private:
    Drawing drawing_;
};

// Disabled mode takes ButtonText from the Disabled group; Normal, Active and Selected all share
// the Active group's ButtonText.
QColor ink(const QPalette& palette, QIcon::Mode mode) {
    return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                         QPalette::ButtonText);
}

// The first name the current theme provides wins, so the order in the name arrays is the order of
// preference; when the theme has none of them the drawn fallback is used.
QIcon themed(std::span<const char* const> names, Drawing fallback) {
    for (const char* name : names) {
        const QString themeName = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themeName)) {
            return QIcon::fromTheme(themeName);
        }
    }
    return QIcon(new DrawnIconEngine(std::move(fallback)));
}

void drawPencil(QPainter& painter, const QPalette& palette, QIcon::Mode mode) {
    const QColor color = ink(palette, mode);
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath body;
    body.moveTo(11, 2.5);
    body.lineTo(13.5, 5);
    body.lineTo(5.5, 13);
    body.lineTo(2.5, 13.5);
    body.lineTo(3, 10.5);
    body.closeSubpath();
    painter.drawPath(body);
    painter.drawLine(QPointF(9.5, 4), QPointF(12, 6.5));
}

void drawBin(QPainter& painter, const QPalette& palette, QIcon::Mode mode) {
    const QColor color = ink(palette, mode);
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    painter.drawPolyline(QPolygonF({{6, 4}, {6.5, 2}, {9.5, 2}, {10, 4}}));
    QPainterPath can;
    can.moveTo(3.8, 4);
    can.lineTo(4.8, 14);
    can.lineTo(11.2, 14);
    can.lineTo(12.2, 4);
    painter.drawPath(can);
    painter.drawLine(QPointF(6.8, 6.5), QPointF(7, 11.5));
    painter.drawLine(QPointF(9.2, 6.5), QPointF(9, 11.5));
}

// `pinned` is captured by value, so each icon keeps the state it was made with. Pinned gives a
// filled head in the Highlight colour and unpinned an outlined head in the placeholder colour;
// disabled mode overrides both with the disabled ink.
Drawing pinDrawing(bool pinned) {
    return [pinned](QPainter& painter, const QPalette& palette, QIcon::Mode mode) {
        QColor color =
            pinned ? palette.color(QPalette::Highlight) : palette.color(QPalette::PlaceholderText);
        if (mode == QIcon::Disabled) {
            color = ink(palette, mode);
        }
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        // The stem runs from the centre down to the bottom edge; the head, radius 4 around (8,
        // 5.5), spans y 1.5 to 9.5 and covers the stem's top.
        painter.drawLine(QPointF(8, 8), QPointF(8, 15));
        painter.setBrush(pinned ? QBrush(color) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QPointF(8, 5.5), 4, 4);
    };
}

}  // namespace

QIcon rename() {
    return themed(kRenameThemeNames, drawPencil);
}

// A theme icon looks the same for both states; only the fallback drawing differs.
QIcon pin(bool pinned) {
    return themed(kPinThemeNames, pinDrawing(pinned));
}

QIcon remove() {
    return themed(kDeleteThemeNames, drawBin);
}

}  // namespace tessarine::RowIcons
