// The tray view of the status item: icon (badged while the mark is shown),
// tooltip and context menu, rebuilt from the model whenever it changes.
#include "TessarineApp/Delegate/StatusItemTray.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "TessarineApp/Delegate/StatusItem.h"

namespace tessarine {

namespace {

constexpr int kTrayIconPixels = 64;

// The icon with a warning triangle in its lower right quarter.
QIcon badged(const QIcon& icon) {
    QPixmap pixmap(kTrayIconPixels, kTrayIconPixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        icon.paint(&painter, pixmap.rect());
    }
    const qreal side = kTrayIconPixels * 0.55;
    const QRectF badge(kTrayIconPixels - side, kTrayIconPixels - side, side, side);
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

}  // namespace

StatusItemTray::StatusItemTray(StatusItem& model, QObject* parent)
    : QObject(parent), model_(model), tray_(new QSystemTrayIcon(this)) {
    connect(&model_, &StatusItem::titleChanged, this, &StatusItemTray::refreshIcon);
    connect(&model_, &StatusItem::imageChanged, this, &StatusItemTray::refreshIcon);
    connect(&model_, &StatusItem::menuChanged, this, &StatusItemTray::rebuildMenu);
    refreshIcon();
    rebuildMenu();
    tray_->show();
}

StatusItemTray::~StatusItemTray() = default;

void StatusItemTray::refreshIcon() {
    const QIcon icon = model_.image() ? model_.image()->icon : QIcon();
    const bool marked = !model_.title().empty();
    tray_->setIcon(marked ? badged(icon) : icon);
    QString tooltip = QStringLiteral("Tessarine");
    if (model_.image() && !model_.image()->accessibilityDescription.empty()) {
        tooltip = QString::fromStdString(model_.image()->accessibilityDescription);
    }
    tray_->setToolTip(tooltip + QString::fromStdString(model_.title()));
}

void StatusItemTray::rebuildMenu() {
    auto menu = std::make_unique<QMenu>();
    const auto& entries = model_.menu();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        QAction* action = menu->addAction(QString::fromStdString(entries[index].title));
        if (!entries[index].keyEquivalent.empty()) {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                             QString::fromStdString(entries[index].keyEquivalent)));
        }
        connect(action, &QAction::triggered, this,
                [this, index] { model_.activateMenuEntry(index); });
    }
    tray_->setContextMenu(menu.get());
    menu_ = std::move(menu);
}

}  // namespace tessarine
