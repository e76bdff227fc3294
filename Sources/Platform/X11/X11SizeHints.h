// A client's size constraints (ICCCM WM_NORMAL_HINTS) and what they let a
// window manager do with a requested size: a frame request that asks for a
// size the hints round back to the current one changes nothing, and the
// window is as near to the request as it can be.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// Client sizes (inside the window manager's frame), in pixels. A plain value;
// the defaults constrain nothing.
struct X11SizeHints {
    Size minimum{1, 1};
    std::optional<Size> maximum;
    Size increment{1, 1};
    Size base{0, 0};
    // The window's gravity (X WINGRAVITY, 1 NorthWest to 10 Static): where
    // the window manager puts its frame for a requested position.
    std::uint32_t gravity = 1;

    // The hints of a WM_NORMAL_HINTS value (format 32, type WM_SIZE_HINTS,
    // 15 items from pre-ICCCM clients or 18): each field counts only when its
    // flag is set and its value is plausible (sizes up to 32767, increments
    // from 1 to 32767, a maximum not below the minimum); anything else a
    // client stores there constrains nothing. The gravity counts with its
    // flag and a value from 1 to 10.
    static X11SizeHints parse(const std::optional<std::vector<std::uint32_t>>& values);

    // The size a window manager gives for a requested client size: kept
    // within the minimum and maximum, then rounded down to whole increments
    // above the base (never below the minimum), as ICCCM asks.
    Size reachable(const Size& requested) const;

    // Whether a window of client size `current` is as near to `requested` as
    // these hints let it be: on each axis less than one increment from the
    // reachable size or from the request, so window managers that round to
    // the nearest step, or up, count too.
    bool withinReach(const Size& requested, const Size& current) const;

    friend bool operator==(const X11SizeHints&, const X11SizeHints&) = default;
};

}  // namespace tessarine
