#include "Platform/X11/X11Gravity.h"

namespace tessarine {
namespace {

constexpr std::uint32_t staticGravity = 10;

// How far the requested position lies right of (or below) the frame's
// corner on one axis: the reference point is the outer edge on the side the
// gravity names, the middle for centred gravities; Static keeps the client
// itself in place.
double offset(std::uint32_t gravity, bool horizontal, double before, double after) {
    if (gravity == staticGravity) {
        return before;
    }
    if (gravity < 1 || gravity > 9) {
        return 0;
    }
    // Gravities 1-9 run NorthWest, North, NorthEast, West, Center, East,
    // SouthWest, South, SouthEast: the column is the horizontal side, the row
    // the vertical one.
    const std::uint32_t step = horizontal ? (gravity - 1) % 3 : (gravity - 1) / 3;
    return step * (before + after) / 2;
}

}  // namespace

Point configurePosition(const Point& frameCorner, const FrameExtents& extents,
                        std::uint32_t gravity) {
    return Point{frameCorner.x + offset(gravity, true, extents.left, extents.right),
                 frameCorner.y + offset(gravity, false, extents.top, extents.bottom)};
}

}  // namespace tessarine
