// The window manager's state published on the root window (EWMH): managed
// clients, stacking, active window, desktops, work area and support.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/X11/XcbConnection.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// One reading of the root window's EWMH properties, every property requested
// before any reply is read. A missing or malformed property stays absent.
struct X11RootState {
    // True when an EWMH window manager runs: `_NET_SUPPORTING_WM_CHECK` names a
    // window that names itself again (EWMH "Root Window Properties").
    bool windowManagerRunning = false;
    std::vector<xcb_atom_t> supported;
    std::optional<std::vector<xcb_window_t>> clientList;          // mapping order
    std::optional<std::vector<xcb_window_t>> clientListStacking;  // bottom to top
    std::optional<xcb_window_t> activeWindow;
    std::optional<std::uint32_t> currentDesktop;
    std::optional<std::uint32_t> numberOfDesktops;
    // `_NET_DESKTOP_VIEWPORT`: each desktop's top-left corner in root
    // coordinates, as far as the window manager lists them (many list one
    // for all desktops).
    std::vector<Point> desktopViewports;
    // The work area of the current desktop, in root coordinates.
    std::optional<Rect> workarea;

    bool supports(xcb_atom_t atom) const;

    static X11RootState read(const XcbConnection& connection);

    // Only `_NET_CLIENT_LIST`, with one request, for the callers that need
    // nothing else (the window manager check costs a second round trip).
    static std::optional<std::vector<xcb_window_t>> readClientList(const XcbConnection& connection);

    friend bool operator==(const X11RootState&, const X11RootState&) = default;
};

}  // namespace tessarine
