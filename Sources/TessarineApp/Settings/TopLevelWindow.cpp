// Frames and fronts the settings and log windows.
#include "TessarineApp/Settings/TopLevelWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tessarine::TopLevelWindow {

void frame(QWidget& window, QWidget* content, int width, int height) {
    QVBoxLayout* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window.resize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect geometry = window.frameGeometry();
        geometry.moveCenter(screen->availableGeometry().center());
        window.move(geometry.topLeft());
    }
}

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace tessarine::TopLevelWindow
