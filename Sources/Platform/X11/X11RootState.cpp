// Reading the root window's EWMH properties in one batch.
#include "Platform/X11/X11RootState.h"

#include <algorithm>

#include "Platform/X11/XcbProperty.h"

namespace tessarine {
namespace {

// Lists are bounded: a window manager with a million clients is not real.
constexpr std::size_t maxListBytes = 4 * 65536;

// Gives nullopt when XcbProperty::cardinals yields nothing, so a missing list stays distinct from
// an empty one.
std::optional<std::vector<xcb_window_t>> windowList(XcbProperty::Reply& reply) {
    auto values = XcbProperty::cardinals(reply, XCB_ATOM_WINDOW, 0);
    if (!values) {
        return std::nullopt;
    }
    return std::vector<xcb_window_t>(values->begin(), values->end());
}

}  // namespace

// NONE is never reported supported, so an atom that failed to intern cannot match a NONE entry in
// _NET_SUPPORTED.
bool X11RootState::supports(xcb_atom_t atom) const {
    return atom != XCB_ATOM_NONE &&
           std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// Reads only _NET_CLIENT_LIST, for callers that need nothing else from the root.
std::optional<std::vector<xcb_window_t>> X11RootState::readClientList(
    const XcbConnection& connection) {
    auto clients =
        XcbProperty::request(connection.raw(), connection.root(), connection.atoms().netClientList,
                             maxListBytes, XCB_ATOM_WINDOW);
    return windowList(clients);
}

// Every root property is requested before any result is taken. The check window is then asked
// about separately, because its id is known only from the first reply.
X11RootState X11RootState::read(const XcbConnection& connection) {
    xcb_connection_t* c = connection.raw();
    const xcb_window_t root = connection.root();
    const XcbAtoms& atoms = connection.atoms();
    auto check = XcbProperty::request(c, root, atoms.netSupportingWmCheck, 4, XCB_ATOM_WINDOW);
    auto supported = XcbProperty::request(c, root, atoms.netSupported, maxListBytes, XCB_ATOM_ATOM);
    auto clients =
        XcbProperty::request(c, root, atoms.netClientList, maxListBytes, XCB_ATOM_WINDOW);
    auto stacking =
        XcbProperty::request(c, root, atoms.netClientListStacking, maxListBytes, XCB_ATOM_WINDOW);
    auto active = XcbProperty::request(c, root, atoms.netActiveWindow, 4, XCB_ATOM_WINDOW);
    auto current = XcbProperty::request(c, root, atoms.netCurrentDesktop, 4, XCB_ATOM_CARDINAL);
    auto count = XcbProperty::request(c, root, atoms.netNumberOfDesktops, 4, XCB_ATOM_CARDINAL);
    auto workarea = XcbProperty::request(c, root, atoms.netWorkarea, 16 * 64, XCB_ATOM_CARDINAL);
    auto viewports =
        XcbProperty::request(c, root, atoms.netDesktopViewport, 8 * 1024, XCB_ATOM_CARDINAL);

    X11RootState state;
    std::optional<std::uint32_t> checkWindow = XcbProperty::cardinal(check, XCB_ATOM_WINDOW);
    if (checkWindow && *checkWindow != XCB_WINDOW_NONE) {
        // The check window must name itself; a stale property left by a window
        // manager that exited names a window that is gone or says otherwise.
        auto self =
            XcbProperty::request(c, *checkWindow, atoms.netSupportingWmCheck, 4, XCB_ATOM_WINDOW);
        // A missing or mismatched self-reference compares unequal here. So windowManagerRunning is
        // set only when the check window names itself.
        state.windowManagerRunning = XcbProperty::cardinal(self, XCB_ATOM_WINDOW) == checkWindow;
    }
    // When _NET_SUPPORTED is missing, the supported list stays empty and supports() answers false
    // for every atom.
    if (auto atomsSupported = XcbProperty::cardinals(supported, XCB_ATOM_ATOM, 0)) {
        state.supported.assign(atomsSupported->begin(), atomsSupported->end());
    }
    state.clientList = windowList(clients);
    state.clientListStacking = windowList(stacking);
    state.activeWindow = XcbProperty::cardinal(active, XCB_ATOM_WINDOW);
    state.currentDesktop = XcbProperty::cardinal(current, XCB_ATOM_CARDINAL);
    state.numberOfDesktops = XcbProperty::cardinal(count, XCB_ATOM_CARDINAL);
    // Values come in x,y pairs. `i + 1 < size` drops a stray trailing value. Casting through int32
    // keeps negative corners: an unsigned 0xFFFFFF00 becomes -256.
    if (auto corners = XcbProperty::cardinals(viewports, XCB_ATOM_CARDINAL, 2)) {
        for (std::size_t i = 0; i + 1 < corners->size(); i += 2) {
            state.desktopViewports.push_back(
                Point{static_cast<double>(static_cast<std::int32_t>((*corners)[i])),
                      static_cast<double>(static_cast<std::int32_t>((*corners)[i + 1]))});
        }
    }
    // Only the current desktop's rectangle is kept, or the first one when the current desktop is
    // unknown.
    if (auto areas = XcbProperty::cardinals(workarea, XCB_ATOM_CARDINAL, 4)) {
        // One rectangle per desktop; a window manager that gives only one
        // means it for every desktop.
        std::size_t index = state.currentDesktop.value_or(0);
        // If the list is too short for the current desktop, the first rectangle is used. For
        // example, desktop 2 with 8 values (two rectangles) needs 12, so index drops to 0.
        if ((index + 1) * 4 > areas->size()) {
            index = 0;
        }
        const auto& a = *areas;
        // The origin is read as signed and the width and height as unsigned, matching the cardinal
        // layout x, y, width, height.
        state.workarea =
            Rect{static_cast<double>(static_cast<std::int32_t>(a[index * 4])),
                 static_cast<double>(static_cast<std::int32_t>(a[index * 4 + 1])),
                 static_cast<double>(a[index * 4 + 2]), static_cast<double>(a[index * 4 + 3])};
    }
    return state;
}

}  // namespace tessarine
