// The settings window shell: title, size and placement; its content is the
// settings root view.
#include "TessarineApp/Delegate/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "TessarineApp/Localization/Localized.h"

namespace tessarine {

SettingsWindowController::SettingsWindowController(AppState& appState)
    : appState_(appState), window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QString::fromStdString(Localized::string("settings.window.title")));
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
