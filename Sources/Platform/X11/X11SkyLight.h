// Spaces on X11 are EWMH desktops: every monitor shows the same desktops
// (EWMH desktops span the whole screen), a window's Space is its
// `_NET_WM_DESKTOP`, and a move is the `_NET_WM_DESKTOP` client message. A
// sticky window lies on every desktop, keeps a stable index and is never moved.
#pragma once

#include <cstdint>
#include <optional>

#include "Platform/SkyLight.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Space ids are desktop index + 1 (0 is never a Space). Any thread; the
// connection must outlive this object and the functions it hands out.
class X11SkyLight : public SkyLight {
  public:
    explicit X11SkyLight(const XcbConnection& connection) : connection_(connection) {}

    // None unless an EWMH window manager runs and supports `_NET_NUMBER_OF_DESKTOPS` and
    // `_NET_WM_DESKTOP`.
    std::optional<SkyLightFunctions> open() override;

    // The desktop that Space id means, none for an id that names none.
    static std::optional<std::uint32_t> desktopOfSpace(std::uint64_t spaceId,
                                                       std::uint32_t desktopCount);

  private:
    std::optional<PlatformValue> managedDisplaySpaces();
    std::optional<PlatformValue> spacesForWindows(const PlatformValue& windowIds);
    std::int32_t moveWindows(const PlatformValue& windowIds, std::uint64_t spaceId);

    const XcbConnection& connection_;
};

}  // namespace tessarine
