// Bounding-rectangle test, then a clamp into one screen's visible frame.
#include "TessarineCore/Matching/FrameFitter.h"

#include <algorithm>

namespace tessarine::FrameFitter {

namespace {

// The area both rectangles share, as produced by Rect::intersection.
double overlapArea(const Rect& a, const Rect& b) {
    const Rect overlap = a.intersection(b);
    return overlap.width * overlap.height;
}

}  // namespace

Rect fit(const Rect& frame, const std::vector<ScreenArea>& screens) {
    if (screens.empty()) {
        return frame;
    }

    // Every screen counts in the bounding rectangle, also a degenerate one.
    double left = screens.front().frame.minX();
    double top = screens.front().frame.minY();
    double right = screens.front().frame.maxX();
    double bottom = screens.front().frame.maxY();
    for (const ScreenArea& screen : screens) {
        left = std::min(left, screen.frame.minX());
        top = std::min(top, screen.frame.minY());
        right = std::max(right, screen.frame.maxX());
        bottom = std::max(bottom, screen.frame.maxY());
    }
    // Only the bounding rectangle is tested, so a frame lying in a gap between screens, or partly
    // off every screen but inside the box, is returned untouched.
    if (Rect{left, top, right - left, bottom - top}.contains(frame)) {
        return frame;
    }

    const ScreenArea* target = &screens.front();
    // Seeding with the first screen and replacing only on a strictly larger area keeps the
    // earliest screen on ties and the first screen when nothing overlaps.
    double targetArea = overlapArea(target->frame, frame);
    for (const ScreenArea& screen : screens) {
        const double area = overlapArea(screen.frame, frame);
        if (area > targetArea) {
            target = &screen;
            targetArea = area;
        }
    }

    // Overlap is judged on full frames, but the clamp uses the visible frame.
    const Rect& visible = target->visibleFrame;
    const double width = std::min(frame.width, visible.width);
    const double height = std::min(frame.height, visible.height);
    // The width is capped first, so maxX - width is never below minX. For example, a visible area
    // from x 0 to 1440 and a frame at x 1400 with width 800 give x = min(max(1400, 0), 640) = 640.
    const double x = std::min(std::max(frame.x, visible.minX()), visible.maxX() - width);
    const double y = std::min(std::max(frame.y, visible.minY()), visible.maxY() - height);
    return Rect{x, y, width, height};
}

}  // namespace tessarine::FrameFitter
