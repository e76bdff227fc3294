// The settings window shell: title, size and placement; its content is the
// settings root view.
#include "TessarineApp/Delegate/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "TessarineApp/Settings/SettingsRootView.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

SettingsWindowController::SettingsWindowController(AppState& appState)
    : appState_(appState),
      window_(std::make_unique<QWidget>()),
      rootView_(new SettingsRootView(appState)) {
    window_->setObjectName(QStringLiteral("settingsWindow"));
    // Looked up once: the title keeps the launch-time language until the
    // next launch, while the content follows every change.
    window_->setWindowTitle(UiText::text("settings.window.title"));
    QVBoxLayout* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootView_);
    window_->resize(640, 420);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tessarine
