// The client programs users' windows come from, one row each: how the test
// desktop starts a window of one at a given title, client size and place,
// and the application (WM_CLASS class) its windows belong to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tessarine::test {

enum class Client { gtk, qt, swing, emacs };

struct ClientSpec {
    Client kind = Client::gtk;
    // Lower case; used in test names and messages.
    std::string name;
    // The application its windows belong to: the class half of WM_CLASS.
    std::string applicationClass;
    // The program that must be installed for it to run.
    std::string program;
    // The command that shows one window titled `title` with a client area of
    // about width x height at (x, y); programs that size in character cells
    // get the nearest whole number of cells.
    std::vector<std::string> argv(const std::string& title, int width, int height, int x,
                                  int y) const;
};

// Every row. xterm windows have a starter of their own (TestDesktop::startXterm).
const std::vector<ClientSpec>& clients();
const ClientSpec& clientSpec(Client kind);
// True when the client's program is installed.
bool isInstalled(Client kind);

// For gtest's parameter names and messages.
std::string clientName(Client kind);
void PrintTo(Client kind, std::ostream* out);

}  // namespace tessarine::test
