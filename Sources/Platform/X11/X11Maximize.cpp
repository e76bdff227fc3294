// Reading, judging and changing the maximized state of a client window.
#include "Platform/X11/X11Maximize.h"

#include <algorithm>
#include <cmath>

#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/XcbProperty.h"

namespace tessarine::X11Maximize {

// True when either maximized atom appears, so a window maximized on one axis counts too. A missing
// property counts as not maximized. The XCB_ATOM_NONE test stops an atom that failed to intern
// (and so is NONE) from matching a NONE entry in the list.
bool isMaximized(const XcbAtoms& atoms, const std::optional<std::vector<xcb_atom_t>>& states) {
    if (!states) {
        return false;
    }
    return std::any_of(states->begin(), states->end(), [&atoms](xcb_atom_t state) {
        return state != XCB_ATOM_NONE &&
               (state == atoms.netWmStateMaximizedVert || state == atoms.netWmStateMaximizedHorz);
    });
}

// Reads the RandR monitors and the root's work area, then passes each monitor with that work area
// to X11Displays::usableArea. The result has one area per monitor, in RandR's order.
std::vector<Rect> queryUsableAreas(const XcbConnection& connection) {
    std::vector<Rect> monitors = RandrMonitors::queryAreas(connection);
    const X11RootState root = X11RootState::read(connection);
    // With no RandR monitors, the first screen's full size stands in as the only monitor, so
    // callers always get at least one area.
    if (monitors.empty()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.raw())).data;
        monitors.push_back(Rect{0, 0, static_cast<double>(screen->width_in_pixels),
                                static_cast<double>(screen->height_in_pixels)});
    }
    std::vector<Rect> areas;
    areas.reserve(monitors.size());
    for (const Rect& monitor : monitors) {
        areas.push_back(X11Displays::usableArea(monitor, root.workarea));
    }
    return areas;
}

// The first area within tolerance wins. For example, with an area at x 0, y 32, 1920 by 1048, a
// frame at -4, 28, 1928 by 1056 is 4 off on each edge and so fills it.
std::optional<Rect> filledArea(const Rect& frame, const std::vector<Rect>& areas) {
    for (const Rect& area : areas) {
        if (std::abs(frame.minX() - area.minX()) <= fillTolerance &&
            std::abs(frame.minY() - area.minY()) <= fillTolerance &&
            std::abs(frame.maxX() - area.maxX()) <= fillTolerance &&
            std::abs(frame.maxY() - area.maxY()) <= fillTolerance) {
            return area;
        }
    }
    return std::nullopt;
}

bool request(const XcbConnection& connection, xcb_window_t window, bool maximized) {
    // Value-initialising the message leaves data32[4] and the other unused fields zero.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection.atoms().netWmState;
    // Both maximized atoms go in one message, so the two axes change together.
    message.data.data32[0] = maximized ? 1 : 0;  // _NET_WM_STATE_ADD : _REMOVE
    message.data.data32[1] = connection.atoms().netWmStateMaximizedVert;
    message.data.data32[2] = connection.atoms().netWmStateMaximizedHorz;
    message.data.data32[3] = 2;  // source: pager
    return connection.sendToWindowManager(message);
}

// A missing or unreadable _NET_WM_STATE counts as unmaximized. That way a wait on a window that is
// gone ends instead of waiting out its time.
bool isUnmaximized(const XcbConnection& connection, xcb_window_t window) {
    XcbProperty::Reply reply = XcbProperty::request(
        connection.raw(), window, connection.atoms().netWmState, 64 * 4, XCB_ATOM_ATOM);
    const auto states = XcbProperty::cardinals(reply, XCB_ATOM_ATOM);
    if (!states) {
        return true;
    }
    // The property's values are copied into an atom vector because isMaximized takes that form.
    return !isMaximized(connection.atoms(),
                        std::vector<xcb_atom_t>(states->begin(), states->end()));
}

}  // namespace tessarine::X11Maximize
