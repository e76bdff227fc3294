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
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Any thread; the connection and `applications` must outlive it.
class X11WindowList : public WindowList {
  public:
    X11WindowList(const XcbConnection& connection, X11Applications& applications)
        : connection_(connection), applications_(applications) {}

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
    const XcbConnection& connection_;
    X11Applications& applications_;
};

}  // namespace tessarine
