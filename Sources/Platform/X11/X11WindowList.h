// The on-screen window list on X11: the managed clients in stacking order,
// front to back, each with its owner, title, layer and frame.
#pragma once

#include "Platform/WindowList.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Any thread; the connection must outlive it.
class X11WindowList : public WindowList {
  public:
    explicit X11WindowList(const XcbConnection& connection) : connection_(connection) {}

    // With kCGWindowListOptionOnScreenOnly only viewable windows (mapped, so on
    // the current desktop and not minimized) are listed. `relativeToWindow`
    // is not supported and ignored.
    std::optional<PlatformValue> CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                            CGWindowID relativeToWindow) override;

  private:
    const XcbConnection& connection_;
};

}  // namespace tessarine
