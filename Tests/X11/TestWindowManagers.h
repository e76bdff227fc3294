// The window managers the X11 test desktop can run, one row each: how to start
// one on a private desktop and how to know that it manages windows. Tests that
// behave differently under some window manager run once per row they name.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tessarine::test {

enum class WindowManager {
    openbox,
    xfwm4,
    fluxbox,
    icewm,
    metacity,
    i3,
    fvwm3,
    bspwm,
    wmaker,
    awesome,
    jwm,
    marco,
    twm
};

// How the harness knows that the window manager's event loop runs.
enum class Readiness {
    // It answers _NET_REQUEST_FRAME_EXTENTS for an unmapped probe window.
    answersFrameExtentsRequest,
    // It lists a mapped probe window in _NET_CLIENT_LIST (and drops it again
    // once the probe is destroyed).
    managesProbe,
    // It frames a mapped probe window (reparents it): a window manager
    // without EWMH.
    reparentsProbe,
};

struct WindowManagerSpec {
    WindowManager kind = WindowManager::openbox;
    // Lower case; used in test names and messages.
    std::string name;
    // Absolute program path first. "{home}" in an argument becomes the
    // desktop's private folder.
    std::vector<std::string> argv;
    Readiness readiness = Readiness::answersFrameExtentsRequest;
    // Ready only once it owns _NET_WM_CM_S0 (it composites, so GTK draws
    // client-side shadows).
    bool compositing = false;
    // Files written below the desktop's folder (HOME) before it starts:
    // relative path, contents. A file that starts with "#!" is made
    // executable.
    std::vector<std::pair<std::string, std::string>> files;
    // Publishes `_NET_FRAME_EXTENTS` on the windows it manages (a tiling one
    // draws no frame to speak of and may not).
    bool setsFrameExtents = true;
    // The classes of the windows it maps of its own accord as a user's
    // session has them (fvwm3's default configuration maps its button bar).
    std::vector<std::string> ownClientClasses = {};
    // A root window property the window manager sets only once it has
    // adopted the windows that were mapped before it started; a managesProbe
    // probe is mapped only after it appears (empty: at once).
    std::string adoptedProperty = {};
};

// Every row, openbox first.
const std::vector<WindowManagerSpec>& windowManagers();
const WindowManagerSpec& windowManagerSpec(WindowManager kind);
// The rows that must run wherever the X11 tests run (openbox and xfwm4).
std::vector<WindowManager> requiredWindowManagers();
// Every EWMH row that keeps the user's windows floating, in table order: all
// but i3, which tiles them, and twm, which is not EWMH.
std::vector<WindowManager> floatingWindowManagers();
// True when the window manager's program is installed.
bool isInstalled(WindowManager kind);

// For gtest's parameter names: "openbox", "xfwm4", ...
std::string windowManagerName(WindowManager kind);
// For gtest's messages.
void PrintTo(WindowManager kind, std::ostream* out);

}  // namespace tessarine::test
