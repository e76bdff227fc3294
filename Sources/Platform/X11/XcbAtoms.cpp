// Interning of the backend's atoms.
#include "Platform/X11/XcbAtoms.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/X11/XcbReply.h"

namespace tessarine {

XcbAtoms XcbAtoms::intern(xcb_connection_t* connection) {
    XcbAtoms atoms;
    // The 39 must equal the number of entries. More fail to compile; fewer leave trailing pairs of
    // null pointers, which the loops below would pass to strlen and dereference.
    const std::array<std::pair<const char*, xcb_atom_t*>, 39> names{{
        {"UTF8_STRING", &atoms.utf8String},
        {"WM_STATE", &atoms.wmState},
        {"WM_PROTOCOLS", &atoms.wmProtocols},
        {"_NET_SUPPORTED", &atoms.netSupported},
        {"_NET_SUPPORTING_WM_CHECK", &atoms.netSupportingWmCheck},
        {"_NET_CLIENT_LIST", &atoms.netClientList},
        {"_NET_CLIENT_LIST_STACKING", &atoms.netClientListStacking},
        {"_NET_NUMBER_OF_DESKTOPS", &atoms.netNumberOfDesktops},
        {"_NET_CURRENT_DESKTOP", &atoms.netCurrentDesktop},
        {"_NET_DESKTOP_VIEWPORT", &atoms.netDesktopViewport},
        {"_NET_WORKAREA", &atoms.netWorkarea},
        {"_NET_ACTIVE_WINDOW", &atoms.netActiveWindow},
        {"_NET_MOVERESIZE_WINDOW", &atoms.netMoveresizeWindow},
        {"_NET_WM_NAME", &atoms.netWmName},
        {"_NET_WM_PID", &atoms.netWmPid},
        {"_NET_WM_DESKTOP", &atoms.netWmDesktop},
        {"_NET_WM_STATE", &atoms.netWmState},
        {"_NET_WM_STATE_HIDDEN", &atoms.netWmStateHidden},
        {"_NET_WM_STATE_MAXIMIZED_VERT", &atoms.netWmStateMaximizedVert},
        {"_NET_WM_STATE_MAXIMIZED_HORZ", &atoms.netWmStateMaximizedHorz},
        {"_NET_WM_STATE_SKIP_TASKBAR", &atoms.netWmStateSkipTaskbar},
        {"_NET_WM_WINDOW_TYPE", &atoms.netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &atoms.netWmWindowTypeNormal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &atoms.netWmWindowTypeDialog},
        {"_NET_WM_WINDOW_TYPE_UTILITY", &atoms.netWmWindowTypeUtility},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", &atoms.netWmWindowTypeToolbar},
        {"_NET_WM_WINDOW_TYPE_MENU", &atoms.netWmWindowTypeMenu},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", &atoms.netWmWindowTypeDropdownMenu},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &atoms.netWmWindowTypePopupMenu},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", &atoms.netWmWindowTypeTooltip},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", &atoms.netWmWindowTypeNotification},
        {"_NET_WM_WINDOW_TYPE_SPLASH", &atoms.netWmWindowTypeSplash},
        {"_NET_WM_WINDOW_TYPE_DOCK", &atoms.netWmWindowTypeDock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", &atoms.netWmWindowTypeDesktop},
        {"_NET_FRAME_EXTENTS", &atoms.netFrameExtents},
        {"_GTK_FRAME_EXTENTS", &atoms.gtkFrameExtents},
        {"EDID", &atoms.edid},
        {"_TESSARINE_SYNC", &atoms.tessarineSync},
        {"_TESSARINE_SESSION", &atoms.tessarineSession},
    }};
    // replies[i] belongs to names[i], so the second loop pairs each reply with its slot by index.
    std::vector<XcbReply<xcb_intern_atom_reply>> replies;
    replies.reserve(names.size());
    for (const auto& [name, slot] : names) {
        // With only_if_exists 0 the server creates an atom that does not exist yet, which the
        // backend's own atoms need. Each call only sends its request.
        replies.emplace_back(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    // Replies are read only after every request has gone out, so the whole set costs one round
    // trip.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A failed reply leaves the slot at XCB_ATOM_NONE.
        if (replies[i]) {
            *names[i].second = replies[i]->atom;
        }
    }
    return atoms;
}

}  // namespace tessarine
