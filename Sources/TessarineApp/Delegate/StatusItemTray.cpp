// The tray view of the status item: icon (badged while the mark is shown),
// tooltip naming the problems, and the menu, opened by either mouse button
// and laid out in the interface language's direction.
#include "TessarineApp/Delegate/StatusItemTray.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "TessarineApp/Delegate/StatusBadge.h"
#include "TessarineApp/Delegate/StatusItem.h"

namespace tessarine {

StatusItemTray::StatusItemTray(StatusItem& model, QObject* parent)
    : QObject(parent), model_(model), tray_(new QSystemTrayIcon(this)) {
    connect(&model_, &StatusItem::titleChanged, this, &StatusItemTray::refreshIcon);
    connect(&model_, &StatusItem::problemsChanged, this, &StatusItemTray::refreshIcon);
    connect(&model_, &StatusItem::imageChanged, this, &StatusItemTray::refreshIcon);
    connect(&model_, &StatusItem::menuChanged, this, &StatusItemTray::rebuildMenu);
    // A tray shows the context menu on a right click by itself; a left click
    // only reports the activation, and users expect the same menu then.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && clickMenu_) {
                    clickMenu_->popup(QCursor::pos());
                }
            });
    refreshIcon();
    rebuildMenu();
    tray_->show();
}

StatusItemTray::~StatusItemTray() = default;

QMenu* StatusItemTray::clickMenu() const {
    return clickMenu_.get();
}

void StatusItemTray::refreshIcon() {
    const QIcon icon = model_.image() ? model_.image()->icon : QIcon();
    const bool marked = !model_.title().empty();
    tray_->setIcon(marked ? StatusBadge::badged(icon) : icon);
    QString tooltip = QStringLiteral("Tessarine");
    if (model_.image() && !model_.image()->accessibilityDescription.empty()) {
        tooltip = QString::fromStdString(model_.image()->accessibilityDescription);
    }
    tooltip += QString::fromStdString(model_.title());
    if (marked) {
        for (const std::string& problem : model_.problems()) {
            tooltip += QLatin1Char('\n') + QString::fromStdString(problem);
        }
    }
    tray_->setToolTip(tooltip);
}

std::unique_ptr<QMenu> StatusItemTray::buildMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setLayoutDirection(model_.isMenuRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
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
    return menu;
}

void StatusItemTray::rebuildMenu() {
    // A tray speaking the StatusNotifierItem protocol turns the context menu
    // into a D-Bus menu that only the tray host can open, so the left click
    // pops up a Qt menu of its own.
    auto contextMenu = buildMenu();
    tray_->setContextMenu(contextMenu.get());
    contextMenu_ = std::move(contextMenu);
    clickMenu_ = buildMenu();
}

}  // namespace tessarine
