// The facts the backend reads about one client window, requested in one
// batch: a query sends its requests when built and reads the replies in
// `collect()`, so many windows can be queried with one wait.
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/X11/XcbConnection.h"
#include "Platform/X11/XcbProperty.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// The window manager's decoration around a client (`_NET_FRAME_EXTENTS`), or
// the invisible shadow a client that draws its own decoration paints inside
// its window (`_GTK_FRAME_EXTENTS`).
struct FrameExtents {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// What was read of one window. Every field is absent (or empty) when its
// request failed, for example because the window was destroyed meanwhile.
struct X11WindowInfo {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<std::int32_t> pid;
    // The pid is only the window's `_NET_WM_PID` claim (X-Resource gave none).
    bool pidClaimed = false;
    std::optional<std::string> wmInstance;
    std::optional<std::string> wmClass;
    std::optional<std::string> title;
    // `_NET_WM_WINDOW_TYPE`; absent when the window has no valid type property.
    std::optional<std::vector<xcb_atom_t>> windowTypes;
    std::optional<xcb_window_t> transientFor;
    std::optional<FrameExtents> frameExtents;
    // The client's own shadow, inside the client area; absent when the client
    // publishes none or an implausible one.
    std::optional<FrameExtents> shadowExtents;
    std::optional<std::uint32_t> desktop;  // 0xFFFFFFFF: on every desktop
    // `_NET_WM_STATE`; absent when the window has no valid state property.
    std::optional<std::vector<xcb_atom_t>> states;
    // The client area (inside its border) in root coordinates.
    std::optional<Rect> clientArea;
    // With the MapState part: the window exists, and it is mapped and viewable.
    bool exists = false;
    bool viewable = false;

    // The visible frame in root coordinates: the client area less the
    // client's shadow, grown by the window manager's frame extents (each
    // counted only when given).
    std::optional<Rect> outerFrame() const;

    friend bool operator==(const X11WindowInfo&, const X11WindowInfo&) = default;
};

class X11WindowQuery {
  public:
    enum Part : unsigned {
        Pid = 1u << 0,
        Class = 1u << 1,
        Title = 1u << 2,
        Type = 1u << 3,      // window type and WM_TRANSIENT_FOR
        Geometry = 1u << 4,  // client area, frame extents and shadow extents
        Desktop = 1u << 5,
        MapState = 1u << 6,
        State = 1u << 7,  // _NET_WM_STATE
        All = 0xFFu,
    };

    // Sends the requests for `parts`. The connection must outlive the query;
    // a query is used by one thread.
    X11WindowQuery(const XcbConnection& connection, xcb_window_t window, unsigned parts);
    X11WindowQuery(X11WindowQuery&&) noexcept = default;
    X11WindowQuery& operator=(X11WindowQuery&&) noexcept = default;

    // Waits for the replies and returns what they held.
    X11WindowInfo collect();

    // The owner of a window: the X-Resource answer when it gave one; else the
    // window's own `_NET_WM_PID` claim, taken only when it names a live local
    // process and the window does not say it comes from another machine
    // (`WM_CLIENT_MACHINE`, which EWMH ties the pid to).
    static std::optional<std::int32_t> ownerPid(std::optional<std::uint32_t> resourcePid,
                                                std::optional<std::uint32_t> claimedPid,
                                                const std::optional<std::string>& clientMachine,
                                                std::string_view hostName);
    // Whether a process `pid` lives on this machine (another user's counts).
    static bool isLiveProcess(std::int32_t pid);

  private:
    const XcbConnection* connection_;
    xcb_window_t window_;
    unsigned parts_;
    XcbReply<xcb_res_query_client_ids_reply> clientIds_;
    XcbProperty::Reply netWmPid_;
    XcbProperty::Reply clientMachine_;
    XcbProperty::Reply wmClass_;
    XcbProperty::Reply netWmName_;
    XcbProperty::Reply wmName_;
    XcbProperty::Reply windowType_;
    XcbProperty::Reply transientFor_;
    XcbProperty::Reply frameExtents_;
    XcbProperty::Reply shadowExtents_;
    XcbProperty::Reply desktop_;
    XcbProperty::Reply states_;
    XcbReply<xcb_get_geometry_reply> geometry_;
    XcbReply<xcb_translate_coordinates_reply> position_;
    XcbReply<xcb_get_window_attributes_reply> attributes_;
};

// Queries many windows with every request sent before the first reply is read.
std::vector<X11WindowInfo> queryWindows(const XcbConnection& connection,
                                        const std::vector<xcb_window_t>& windows, unsigned parts);

}  // namespace tessarine
