// A plain Qt 6 widget window, as Qt programs show theirs: Qt asks for
// _NET_WM_SYNC_REQUEST and sets its own size hints and position hints.
// Usage: qt-widget-client TITLE WIDTH HEIGHT X Y
#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 6) {
        return EXIT_FAILURE;
    }
    QWidget window;
    window.setWindowTitle(args[1]);
    window.resize(args[2].toInt(), args[3].toInt());
    window.move(args[4].toInt(), args[5].toInt());
    window.show();
    return QApplication::exec();
}
