// Judging whether a window sits where the window manager pulls a target off
// the screens back to.
#include "Platform/X11/X11ScreenEdges.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarine {
namespace {

TEST(X11ScreenEdgesTest, AWindowAtTheScreensEdgeIsWhereATargetBeyondItCanBe) {
    struct Case {
        std::string name;
        Point target;
        Rect current;
        bool pulledBack;
    };
    // Two screens side by side, the right one lower.
    const std::vector<Rect> areas{{0, 0, 1920, 1080}, {1920, 200, 1280, 1024}};
    const std::vector<Case> cases{
        {"at the target", {100, 100}, {100, 100, 400, 300}, true},
        {"left of the left screen", {-3000, 100}, {-350, 100, 400, 300}, true},
        {"touching the left edge", {-3000, 100}, {0, 100, 400, 300}, true},
        {"above the top", {100, -500}, {100, 0, 400, 300}, true},
        {"right of the right screen", {9000, 300}, {3150, 300, 400, 300}, true},
        {"below the lower screen", {2000, 9000}, {2000, 1200, 400, 300}, true},
        {"below the upper screen's bottom, on the lower screen",
         {100, 9000},
         {100, 900, 400, 300},
         true},
        {"refused on screen", {600, 400}, {100, 100, 400, 300}, false},
        {"target off screen, window inside", {-3000, 100}, {50, 100, 400, 300}, false},
        {"one axis refused", {-3000, 600}, {-350, 100, 400, 300}, false},
        {"moved the other way", {3000, 100}, {-350, 100, 400, 300}, false},
        {"off every screen", {-3000, 100}, {-5000, 100, 400, 300}, false},
        // A window manager that did not run left the window where the last
        // display change put it, at the left screen's edge.
        {"target on the other screen, window at the edge",
         {2200, 400},
         {1520, 400, 400, 300},
         false},
        {"target across both screens, window at the edge",
         {1700, 400},
         {1520, 400, 400, 300},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pulledBackOnScreen(c.target, c.current, areas), c.pulledBack) << c.name;
    }
}

}  // namespace
}  // namespace tessarine
