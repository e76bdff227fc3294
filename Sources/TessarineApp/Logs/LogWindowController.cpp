// The log window: a top-level widget holding the log viewer.
#include "TessarineApp/Logs/LogWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "TessarineApp/Logs/LogViewerView.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

LogWindowController::LogWindowController()
    : window_(std::make_unique<QWidget>()), view_(new LogViewerView) {
    window_->setObjectName(QStringLiteral("logWindow"));
    window_->setWindowTitle(UiText::text("settings.logs.window.title"));
    window_->setLayoutDirection(UiText::layoutDirection());
    QVBoxLayout* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    window_->resize(720, 460);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

LogWindowController::~LogWindowController() = default;

void LogWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tessarine
