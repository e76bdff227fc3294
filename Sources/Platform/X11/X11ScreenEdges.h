// Where window managers let a window go: they pull a frame asked for too far
// off the screens back until part of it shows (openbox, xfwm4) or all of it
// (others), so a window already at that limit does not move.
#pragma once

#include <vector>

#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// Whether a window at `current` is as near to the origin `target` as the
// screens' `areas` let it be: on each axis it is at the target, or the target
// lies further off a screen than the window and the window already reaches
// over or onto that screen's edge in that direction, and the target (with the
// window's size) does not lie whole on the screens. A window on a screen,
// away from its edges, is no such window (the window manager refused it),
// nor is one at a screen's edge whose target lies on the screens.
bool pulledBackOnScreen(const Point& target, const Rect& current, const std::vector<Rect>& areas);

}  // namespace tessarine
