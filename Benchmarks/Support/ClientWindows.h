// Cheap X11 applications for the benchmarks: the benchmark program started
// again in client mode opens many plain windows of one class, so hundreds of
// windows cost a few processes instead of hundreds of terminals.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "TestDesktop.h"

namespace tessarine::test {

// The WM_CLASS of application `application` of a set, and the title of its
// window `window`.
std::string classOf(const std::string& prefix, int application);
std::string titleOf(const std::string& prefix, int application, int window);

// The client mode: opens `count` windows of classOf(prefix, application),
// titled as titleOf gives, and keeps them until the connection or the process
// ends. The benchmark's main calls it for `--client PREFIX APPLICATION COUNT`.
int runClient(const std::string& prefix, int application, int count);
// Whether argv asks for the client mode; runs it and sets `status` if so.
bool runClientMode(int argc, char** argv, int& status);

// One set of clients on the desktop: their processes and, in saved order,
// the X window of each (application, window).
struct Clients {
    std::string prefix;
    int windowsPerApplication = 0;
    std::vector<pid_t> pids;
    std::vector<xcb_window_t> xids;
};

// Starts `applications` clients of `windowsPerApplication` windows each and
// waits until the window manager manages all of them; none, with a line on
// standard error, when they did not appear within two minutes.
std::optional<Clients> startClients(TestDesktop& desktop, const std::string& prefix,
                                    int applications, int windowsPerApplication);
// Stops the clients and waits until their windows are gone.
void stopClients(TestDesktop& desktop, const Clients& clients);

}  // namespace tessarine::test
