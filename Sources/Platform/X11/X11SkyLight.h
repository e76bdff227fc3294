// Spaces on X11 are EWMH desktops: every monitor shows the same desktops
// (EWMH desktops span the whole screen) unless the window manager ties each
// desktop to one monitor and says which in `_NET_DESKTOP_VIEWPORT` (i3 and
// similar), a window's Space is its `_NET_WM_DESKTOP`, and a move is the
// `_NET_WM_DESKTOP` client message. A
// sticky window lies on every desktop, keeps a stable index and is never moved.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/SkyLight.h"
#include "Platform/X11/X11FrameSets.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/XcbConnection.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// Space ids are desktop index + 1 (0 is never a Space). Any thread; the
// connection, `cache` and `frameSets` (each may be null) must outlive this
// object and the functions it hands out. A desktop move is told to
// `frameSets`, which waits for it with the window's frame set. The desktop count, the monitor count
// and the windows' desktops come from the cache the event thread keeps; the server is asked only
// about windows the cache does not follow, or without a cache.
class X11SkyLight : public SkyLight {
  public:
    explicit X11SkyLight(const XcbConnection& connection, X11WindowCache* cache = nullptr,
                         X11FrameSets* frameSets = nullptr)
        : connection_(connection), cache_(cache), frameSets_(frameSets) {}

    // None unless an EWMH window manager runs and supports `_NET_NUMBER_OF_DESKTOPS` and
    // `_NET_WM_DESKTOP`.
    std::optional<SkyLightFunctions> open() override;

    // The desktop that Space id means, none for an id that names none.
    static std::optional<std::uint32_t> desktopOfSpace(std::uint64_t spaceId,
                                                       std::uint32_t desktopCount);

    // The desktops of each monitor (same order as `monitors`), in desktop
    // order, when the viewports place the desktops on at least two monitors:
    // a Space list per monitor then keeps a desktop move on the window's
    // monitor. A desktop whose viewport is unlisted or on no monitor is in no
    // list, so its windows stay where they are. None when desktops span every
    // monitor.
    static std::optional<std::vector<std::vector<std::uint32_t>>> desktopsPerMonitor(
        const std::vector<Point>& viewports, std::uint32_t desktopCount,
        const std::vector<Rect>& monitors);

  private:
    std::optional<PlatformValue> managedDisplaySpaces();
    std::optional<PlatformValue> spacesForWindows(const PlatformValue& windowIds);
    std::int32_t moveWindows(const PlatformValue& windowIds, std::uint64_t spaceId);
    // The root facts, from the cache when it can vouch for them.
    X11RootFacts rootFacts();
    // The desktop of each window (none when unknown), waiting briefly for a
    // move of ours that the window manager has not carried out yet.
    std::vector<std::optional<std::uint32_t>> desktopsOf(const std::vector<xcb_window_t>& windows);

    const XcbConnection& connection_;
    X11WindowCache* cache_;
    X11FrameSets* frameSets_;
    // Desktop moves sent and not yet seen carried out, with when they were sent.
    std::mutex pendingMutex_;
    std::map<xcb_window_t, std::pair<std::uint32_t, std::chrono::steady_clock::time_point>>
        pendingMoves_;
};

}  // namespace tessarine
