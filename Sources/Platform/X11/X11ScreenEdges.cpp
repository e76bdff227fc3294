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

// Whether the screens' areas together cover all of `frame`: every cell of
// the grid their edges cut it into lies in one of them.
bool covered(const Rect& frame, const std::vector<Rect>& areas) {
    std::vector<double> xs{frame.minX(), frame.maxX()};
    std::vector<double> ys{frame.minY(), frame.maxY()};
    for (const Rect& area : areas) {
        for (const double x : {area.minX(), area.maxX()}) {
            if (x > frame.minX() && x < frame.maxX()) {
                xs.push_back(x);
            }
        }
        for (const double y : {area.minY(), area.maxY()}) {
            if (y > frame.minY() && y < frame.maxY()) {
                ys.push_back(y);
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const Point middle{(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2};
            if (std::none_of(areas.begin(), areas.end(),
                             [&](const Rect& area) { return area.contains(middle); })) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool pulledBackOnScreen(const Point& target, const Rect& current, const std::vector<Rect>& areas) {
    if (target == current.origin()) {
        return true;
    }
    // A target the screens hold whole is no place a window manager pulls a
    // window back from: a window short of it was not moved (a window
    // manager that does not run, one that refused).
    if (covered(Rect{target.x, target.y, current.width, current.height}, areas)) {
        return false;
    }
    return axisAtLimit(target.x, current, areas, &Rect::minX, &Rect::maxX) &&
           axisAtLimit(target.y, current, areas, &Rect::minY, &Rect::maxY);
}

}  // namespace tessarine
