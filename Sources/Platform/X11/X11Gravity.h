// Where a plain ConfigureWindow request must place a client so that the
// window manager's frame lands at a given corner: the window manager keeps
// the reference point of the client's gravity (ICCCM 4.1.2.3) where the
// request puts it, and builds its frame around the client from there.
#pragma once

#include <cstdint>

#include "Platform/X11/X11WindowQuery.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// The position to request for a client of X `gravity` (1 NorthWest to 10
// Static; anything else counts as NorthWest) whose window manager frame, of
// decoration `extents`, is to have its top-left corner at `frameCorner`.
Point configurePosition(const Point& frameCorner, const FrameExtents& extents,
                        std::uint32_t gravity);

}  // namespace tessarine
