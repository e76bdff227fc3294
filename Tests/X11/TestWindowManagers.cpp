// The window managers of the X11 test desktop.
#include "TestWindowManagers.h"

#include <unistd.h>

#include <stdexcept>

namespace tessarine::test {

const std::vector<WindowManagerSpec>& windowManagers() {
    static const std::vector<WindowManagerSpec> table{
        {WindowManager::openbox,
         "openbox",
         {"/usr/bin/openbox", "--sm-disable"},
         Readiness::answersFrameExtentsRequest,
         false,
         {}},
        // Composites, so GTK windows draw shadows and publish
        // _GTK_FRAME_EXTENTS; reads its settings through xfconfd on the
        // desktop's own session bus.
        {WindowManager::xfwm4,
         "xfwm4",
         {"/usr/bin/xfwm4", "--compositor=on"},
         Readiness::answersFrameExtentsRequest,
         true,
         {}},
        // Ignores _NET_REQUEST_FRAME_EXTENTS for unmanaged windows. Without
        // the overlay its style runs a wallpaper setter that maps error
        // message windows on a dummy screen.
        {WindowManager::fluxbox,
         "fluxbox",
         {"/usr/bin/fluxbox"},
         Readiness::managesProbe,
         false,
         {{".fluxbox/overlay", "background: none\n"}}},
        // Has a taskbar, so its usable area is smaller than the screen.
        {WindowManager::icewm,
         "icewm",
         {"/usr/bin/icewm"},
         Readiness::answersFrameExtentsRequest,
         false,
         {}},
        {WindowManager::metacity,
         "metacity",
         {"/usr/bin/metacity", "--sm-disable"},
         Readiness::answersFrameExtentsRequest,
         false,
         {}},
        // Tiles; each desktop (workspace) belongs to one monitor, which it
        // tells in _NET_DESKTOP_VIEWPORT. No bar, no configuration wizard.
        {WindowManager::i3,
         "i3",
         {"/usr/bin/i3", "-c", "{home}/i3.conf"},
         Readiness::answersFrameExtentsRequest,
         false,
         {{"i3.conf", "# i3 config file (v4)\nfont pango:monospace 8\n"}},
         false,
         {}},
        // Its default configuration, as a user without one of their own runs
        // it: a button bar (FvwmButtons) down the right edge of the first
        // monitor, started once the window manager runs.
        {WindowManager::fvwm3,
         "fvwm3",
         {"/usr/bin/fvwm3"},
         Readiness::managesProbe,
         false,
         {},
         true,
         {"FvwmButtons"}},
        // Tiles unless told otherwise: its start-up script makes every
        // window float first. Draws its border as the client's own X
        // border and publishes no frame extents. Ignores
        // _NET_MOVERESIZE_WINDOW (it does not list it in _NET_SUPPORTED).
        {WindowManager::bspwm,
         "bspwm",
         {"/usr/bin/bspwm", "-c", "{home}/bspwmrc"},
         Readiness::managesProbe,
         false,
         {{"bspwmrc", "#!/bin/sh\nbspc rule -a '*' state=floating\nbspc monitor -d 1 2 3 4\n"}},
         false,
         {}},
        // Window Maker without its dock, clip and autostart. Ignores
        // _NET_MOVERESIZE_WINDOW. Run as the window manager itself
        // (--for-real), not under its watching parent: should the real one
        // die, the parent's panel grabs the server and every later
        // connection to the test's server waits for good. At start-up it
        // adopts the windows already mapped and then switches to its first
        // workspace, handling the events queued meanwhile; should the last
        // window it manages go away then, it reads the emptied window list
        // and dies (SIGSEGV). It publishes _NET_CURRENT_DESKTOP only at the
        // end of that switch, so the probe, destroyed as soon as it is
        // listed, waits for it.
        {WindowManager::wmaker,
         "wmaker",
         {"/usr/bin/wmaker", "--for-real", "--no-autolaunch", "--no-dock", "--no-clip"},
         Readiness::managesProbe,
         false,
         {},
         true,
         {},
         "_NET_CURRENT_DESKTOP"},
        // The packaged configuration: floating layout, a bar at the top,
        // nine desktops (tags) per monitor. Ignores _NET_MOVERESIZE_WINDOW.
        {WindowManager::awesome,
         "awesome",
         {"/usr/bin/awesome"},
         Readiness::managesProbe,
         false,
         {},
         true,
         {}},
        // Its packaged configuration: a tray (panel) along the bottom, so its
        // usable area is smaller than the screen. Lists _NET_CLIENT_LIST_STACKING
        // top to bottom.
        {WindowManager::jwm,
         "jwm",
         {"/usr/bin/jwm"},
         Readiness::answersFrameExtentsRequest,
         false,
         {},
         true,
         {}},
        // MATE's window manager: composites (so GTK windows draw shadows
        // and publish _GTK_FRAME_EXTENTS) and sets no _NET_FRAME_EXTENTS on a
        // window that draws its own title bar. Aborts without MATE's mouse
        // settings schema. Not in the tests of a set that cannot change the
        // frame: it keeps a window whole on the screen, and gives one size
        // increment more than the minimum when asked for less.
        {WindowManager::marco,
         "marco",
         {"/usr/bin/marco", "--sm-disable"},
         Readiness::answersFrameExtentsRequest,
         true,
         {},
         true,
         {}},
        // No EWMH at all: no check window, no client list. Places new windows
        // itself rather than asking the user to drag out an outline.
        {WindowManager::twm,
         "twm",
         {"/usr/bin/twm"},
         Readiness::reparentsProbe,
         false,
         {{".twmrc", "RandomPlacement\n"}},
         false,
         {}},
    };
    return table;
}

const WindowManagerSpec& windowManagerSpec(WindowManager kind) {
    for (const WindowManagerSpec& spec : windowManagers()) {
        if (spec.kind == kind) {
            return spec;
        }
    }
    throw std::logic_error("window manager missing from the table");
}

std::vector<WindowManager> requiredWindowManagers() {
    return {WindowManager::openbox, WindowManager::xfwm4};
}

std::vector<WindowManager> floatingWindowManagers() {
    std::vector<WindowManager> kinds;
    for (const WindowManagerSpec& spec : windowManagers()) {
        if (spec.kind != WindowManager::i3 && spec.kind != WindowManager::twm) {
            kinds.push_back(spec.kind);
        }
    }
    return kinds;
}

bool isInstalled(WindowManager kind) {
    return ::access(windowManagerSpec(kind).argv.front().c_str(), X_OK) == 0;
}

std::string windowManagerName(WindowManager kind) {
    return windowManagerSpec(kind).name;
}

void PrintTo(WindowManager kind, std::ostream* out) {
    *out << windowManagerName(kind);
}

}  // namespace tessarine::test
