// The settings window shell: title, size and placement, the keys that close
// it, and the row of status menu entries; its content is the settings root
// view.
#include "TessarineApp/Delegate/SettingsWindowController.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include "TessarineApp/Delegate/StatusItem.h"
#include "TessarineApp/Settings/SettingsRootView.h"
#include "TessarineApp/Settings/TopLevelWindow.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

SettingsWindowController::SettingsWindowController(AppState& appState)
    : appState_(appState),
      window_(std::make_unique<QWidget>()),
      rootView_(new SettingsRootView(appState)),
      menuRow_(new QWidget) {
    window_->setObjectName(QStringLiteral("settingsWindow"));
    // Looked up once: the title keeps the launch-time language until the
    // next launch, while the content follows every change.
    window_->setWindowTitle(UiText::text("settings.window.title"));
    TopLevelWindow::frame(*window_, rootView_, 640, 420);
    menuRow_->setObjectName(QStringLiteral("menuRow"));
    menuRow_->hide();
    window_->layout()->addWidget(menuRow_);
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow() {
    TopLevelWindow::bringToFront(*window_);
}

void SettingsWindowController::setMenuEntries(const std::vector<StatusMenuEntry>& entries) {
    // Replaced as a whole: entries are rebuilt on every language change.
    // Later, as an action may be running from one of these buttons.
    for (QPushButton* old : menuRow_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    delete menuRow_->layout();
    QHBoxLayout* layout = new QHBoxLayout(menuRow_);
    layout->setContentsMargins(12, 6, 12, 10);
    layout->addStretch(1);
    for (const StatusMenuEntry& entry : entries) {
        QPushButton* button = new QPushButton(QString::fromStdString(entry.title), menuRow_);
        button->setAutoDefault(false);
        if (!entry.keyEquivalent.empty()) {
            button->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                             QString::fromStdString(entry.keyEquivalent)));
        }
        // A copy: the action may replace these buttons.
        QObject::connect(button, &QPushButton::clicked, button, [action = entry.action] {
            if (action) {
                action();
            }
        });
        layout->addWidget(button);
    }
    menuRow_->setLayoutDirection(UiText::layoutDirection());
    menuRow_->setVisible(!entries.empty());
}

}  // namespace tessarine
