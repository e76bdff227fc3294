// Frames and fronts the settings and log windows, and closes them from the
// keyboard.
#include "TessarineApp/Settings/TopLevelWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace tessarine::TopLevelWindow {

namespace {

// Escape closes the window once no widget inside it wanted the key: a rename
// field ends its editing on Escape, and only an Escape it leaves alone
// travels up to the window. A window shortcut would come first and take it.
class EscapeCloses final : public QObject {
  public:
    explicit EscapeCloses(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                window_.close();
                return true;
            }
        }
        return false;
    }

  private:
    QWidget& window_;
};

}  // namespace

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
    new EscapeCloses(window);
    auto* closeShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    QObject::connect(closeShortcut, &QShortcut::activated, &window, &QWidget::close);
}

void setShortcuts(QWidget& window,
                  const std::vector<std::pair<QKeySequence, std::function<void()>>>& shortcuts) {
    const QString name = QStringLiteral("menuShortcut");
    for (QShortcut* old : window.findChildren<QShortcut*>(name, Qt::FindDirectChildrenOnly)) {
        // Later: its own action may be what replaces it.
        old->setEnabled(false);
        old->setObjectName(QString());
        old->deleteLater();
    }
    for (const auto& [keys, action] : shortcuts) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setObjectName(name);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [action = action] {
            if (action) {
                action();
            }
        });
    }
}

void bringToFront(QWidget& window) {
    // A minimized window would otherwise be "shown" and stay in the taskbar.
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace tessarine::TopLevelWindow
