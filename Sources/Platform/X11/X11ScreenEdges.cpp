#include "Platform/X11/X11ScreenEdges.h"

#include <algorithm>

namespace tessarine {
namespace {

// One axis: `start`/`end` pick the frame's edges on it.
bool axisAtLimit(double target, const Rect& current, const std::vector<Rect>& areas,
                 double (Rect::*start)() const, double (Rect::*end)() const) {
    const double at = (current.*start)();
    if (target == at) {
        return true;
    }
    const bool before = target < at;
    return std::any_of(areas.begin(), areas.end(), [&](const Rect& area) {
        return current.intersects(area) &&
               (before ? at <= (area.*start)() : (current.*end)() >= (area.*end)());
    });
}

}  // namespace

bool pulledBackOnScreen(const Point& target, const Rect& current, const std::vector<Rect>& areas) {
    return axisAtLimit(target.x, current, areas, &Rect::minX, &Rect::maxX) &&
           axisAtLimit(target.y, current, areas, &Rect::minY, &Rect::maxY);
}

}  // namespace tessarine
