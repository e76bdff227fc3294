// The RandR 1.5 monitors of the screen, primary first, each with the
// identity that its output's EDID gives.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/X11/Edid.h"
#include "Platform/X11/XcbConnection.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

struct X11Monitor {
    std::string name;  // the monitor's name (the output name, or a virtual monitor's)
    // The atom of that name: stable while the monitor exists, so it serves as
    // the display id.
    xcb_atom_t nameAtom = XCB_ATOM_NONE;
    Rect area;              // root coordinates, pixels
    std::string connector;  // the first output's name; empty for a virtual monitor
    std::optional<Edid> edid;
    bool primary = false;
    // A panel built into the machine: its connector is eDP, LVDS or DSI.
    bool builtIn = false;

    friend bool operator==(const X11Monitor&, const X11Monitor&) = default;
};

namespace RandrMonitors {

// The active monitors in display order (inDisplayOrder). Empty when RandR 1.5
// is missing or the query fails.
std::vector<X11Monitor> query(const XcbConnection& connection);

// The primary first, the others in RandR's order, except that monitors sharing
// an origin (outputs showing one picture, `--same-as`) stand together where
// the first of them would, by size and then name whichever of them is primary:
// the fingerprint keeps such displays in this order, so making the other one
// primary keeps the profile.
std::vector<X11Monitor> inDisplayOrder(std::vector<X11Monitor> monitors);

// True for connector names of built-in panels ("eDP-1", "LVDS1", "DSI-0").
bool isBuiltInConnector(const std::string& connector);

// The number of active monitors, read with one request (no names, outputs
// or EDIDs); 0 when RandR 1.5 is missing or the query fails.
std::size_t queryCount(const XcbConnection& connection);

// The active monitors' areas (root coordinates) in the order of query(), read
// with one request (no names, outputs or EDIDs).
std::vector<Rect> queryAreas(const XcbConnection& connection);

}  // namespace RandrMonitors
}  // namespace tessarine
