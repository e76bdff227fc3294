// Maximized windows (EWMH _NET_WM_STATE_MAXIMIZED_VERT/HORZ) for frame sets:
// window managers ignore a frame request for a maximized window, so a set
// clears the state first, and a frame that fills a screen's usable area ends
// maximized on that screen.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <vector>

#include "Platform/X11/XcbConnection.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine::X11Maximize {

// How far (points, per edge) a frame may lie from a screen's usable area and
// still fill it: window managers keep borders of a maximized window just off
// screen, and a client's size increments (a terminal's cells) leave a gap.
inline constexpr double fillTolerance = 16;

// Whether these `_NET_WM_STATE` atoms hold either maximized state.
bool isMaximized(const XcbAtoms& atoms, const std::optional<std::vector<xcb_atom_t>>& states);

// The usable area (the monitor less the panels' struts, root coordinates) of
// every monitor, read now; the whole screen when RandR says nothing.
std::vector<Rect> queryUsableAreas(const XcbConnection& connection);

// The first of `areas` whose every edge `frame` meets within fillTolerance.
std::optional<Rect> filledArea(const Rect& frame, const std::vector<Rect>& areas);

// Asks the window manager to add or remove both maximized states of `window`
// (source "pager"). False on an X error.
bool request(const XcbConnection& connection, xcb_window_t window, bool maximized);

// Whether the window holds neither maximized state (also when it is gone).
bool isUnmaximized(const XcbConnection& connection, xcb_window_t window);

}  // namespace tessarine::X11Maximize
