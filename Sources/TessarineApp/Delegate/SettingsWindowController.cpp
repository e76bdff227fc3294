// The settings window shell: title, size and placement; its content is the
// settings root view.
#include "TessarineApp/Delegate/SettingsWindowController.h"

#include <QWidget>

#include "TessarineApp/Settings/SettingsRootView.h"
#include "TessarineApp/Settings/TopLevelWindow.h"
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
    TopLevelWindow::frame(*window_, rootView_, 640, 420);
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow() {
    TopLevelWindow::bringToFront(*window_);
}

}  // namespace tessarine
