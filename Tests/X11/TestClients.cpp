// The client programs of the X11 test desktop.
#include "TestClients.h"

#include <unistd.h>

#include <stdexcept>

namespace tessarine::test {

namespace {

constexpr const char* gtkClientScript = TESSARINE_GTK_CLIENT;
constexpr const char* swingClientSource = TESSARINE_SWING_CLIENT;
constexpr const char* qtClientProgram = TESSARINE_QT_CLIENT;

// Character cells of about this many pixels, for programs sized in cells.
constexpr int cellWidth = 9;
constexpr int cellHeight = 18;

// X geometry in cells: COLUMNSxROWS+X+Y.
std::string cellGeometry(int width, int height, int x, int y) {
    return std::to_string(width / cellWidth) + "x" + std::to_string(height / cellHeight) + "+" +
           std::to_string(x) + "+" + std::to_string(y);
}

}  // namespace

std::vector<std::string> ClientSpec::argv(const std::string& title, int width, int height, int x,
                                          int y) const {
    const std::vector<std::string> pixels{title, std::to_string(width), std::to_string(height),
                                          std::to_string(x), std::to_string(y)};
    std::vector<std::string> command;
    switch (kind) {
        case Client::gtk:
            command = {program, gtkClientScript};
            break;
        case Client::qt:
            command = {program};
            break;
        case Client::swing:
            command = {program, swingClientSource};
            break;
        case Client::emacs:
            // -Q: no init file, no splash screen, no saved session.
            return {program, "-Q", "-T", title, "--geometry", cellGeometry(width, height, x, y)};
    }
    command.insert(command.end(), pixels.begin(), pixels.end());
    return command;
}

const std::vector<ClientSpec>& clients() {
    static const std::vector<ClientSpec> table{
        // Draws its own title bar (a header bar), as GNOME programs do.
        {Client::gtk, "gtk", "Gtk-header-bar-client.py", "/usr/bin/python3"},
        {Client::qt, "qt", "qt-widget-client", qtClientProgram},
        // AWT names the class after the main class, here the launcher's of a
        // program run from its source file.
        {Client::swing, "swing", "com-sun-tools-javac-launcher-Main", "/usr/bin/java"},
        // Sizes in character cells (increments in WM_NORMAL_HINTS).
        {Client::emacs, "emacs", "Emacs", "/usr/bin/emacs"},
    };
    return table;
}

const ClientSpec& clientSpec(Client kind) {
    for (const ClientSpec& spec : clients()) {
        if (spec.kind == kind) {
            return spec;
        }
    }
    throw std::logic_error("client missing from the table");
}

bool isInstalled(Client kind) {
    return ::access(clientSpec(kind).program.c_str(), X_OK) == 0;
}

std::string clientName(Client kind) {
    return clientSpec(kind).name;
}

void PrintTo(Client kind, std::ostream* out) {
    *out << clientName(kind);
}

}  // namespace tessarine::test
