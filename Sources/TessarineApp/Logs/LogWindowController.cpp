// The log window: a top-level widget holding the log viewer.
#include "TessarineApp/Logs/LogWindowController.h"

#include <QWidget>

#include "TessarineApp/Logs/LogViewerView.h"
#include "TessarineApp/Settings/TopLevelWindow.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

LogWindowController::LogWindowController()
    : window_(std::make_unique<QWidget>()), view_(new LogViewerView) {
    window_->setObjectName(QStringLiteral("logWindow"));
    TopLevelWindow::frame(*window_, view_, 720, 460);
    // Runs before the first show, so the window already has its title and reading direction.
    retranslate();
}

void LogWindowController::retranslate() {
    window_->setWindowTitle(UiText::text("settings.logs.window.title"));
    window_->setLayoutDirection(UiText::layoutDirection());
    // The window's title and direction come first, then the viewer redraws its own texts.
    view_->retranslate();
}

// Defined here, where QWidget is complete, because the unique_ptr needs that type to delete the
// window.
LogWindowController::~LogWindowController() = default;

void LogWindowController::showWindow() {
    // The viewer's showEvent starts a fresh log read each time the window comes on screen.
    TopLevelWindow::bringToFront(*window_);
}

}  // namespace tessarine
