// The on-screen window list on X11: the managed clients in stacking order,
// front to back, each with its owner (the application, see X11Applications),
// title, layer and frame.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/WindowList.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Any thread; the connection, `applications` and `cache` (may be null) must
// outlive it.
class X11WindowList : public WindowList {
  public:
    X11WindowList(const XcbConnection& connection, X11Applications& applications,
                  X11WindowCache* cache = nullptr)
        : connection_(connection), applications_(applications), cache_(cache) {}

    // With kCGWindowListOptionOnScreenOnly only viewable windows (mapped, so on
    // the current desktop and not minimized) are listed. `relativeToWindow`
    // is not supported and ignored.
    std::optional<PlatformValue> CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                            CGWindowID relativeToWindow) override;

    // The layer of a window with these `_NET_WM_WINDOW_TYPE` values (first
    // known type wins; none means normal): 0 for normal windows and dialogs,
    // 3 (floating) for utility, toolbar, menu, tooltip, notification and
    // splash windows, 20 for docks and the desktop level for desktops.
    static std::int64_t layer(const XcbAtoms& atoms,
                              const std::optional<std::vector<xcb_atom_t>>& windowTypes);

  private:
    // A window's facts and outer frame (root coordinates).
    struct Listed {
        X11WindowInfo info;
        std::optional<Rect> frame;
    };
    // The facts of `windows`, in their order, less those gone: from the
    // window cache where it vouches for them, the map state and any window it
    // does not follow from the server.
    std::vector<Listed> listedWindows(const std::vector<xcb_window_t>& windows);

    const XcbConnection& connection_;
    X11Applications& applications_;
    X11WindowCache* cache_;
};

}  // namespace tessarine
