// Where a plain request must place a client for its window manager frame to
// land at a corner, by the client's gravity, and the gravity a client's
// WM_NORMAL_HINTS give.
#include "Platform/X11/X11Gravity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/X11/X11SizeHints.h"

namespace tessarine {
namespace {

TEST(X11GravityTest, TheRequestedPositionKeepsTheGravitysReferencePoint) {
    struct Case {
        std::string name;
        std::uint32_t gravity;
        Point requested;
    };
    // A frame 4 px wide left and right, 20 on top and 6 below, to start at
    // (100, 200).
    const FrameExtents extents{4, 4, 20, 6};
    const std::vector<Case> cases{
        {"NorthWest: the frame's corner", 1, {100, 200}},
        {"North: centred across", 2, {104, 200}},
        {"NorthEast: right edge", 3, {108, 200}},
        {"West", 4, {100, 213}},
        {"Center", 5, {104, 213}},
        {"East", 6, {108, 213}},
        {"SouthWest: bottom edge", 7, {100, 226}},
        {"South", 8, {104, 226}},
        {"SouthEast", 9, {108, 226}},
        {"Static: the client itself", 10, {104, 220}},
        {"out of range counts as NorthWest", 0, {100, 200}},
        {"far out of range", 4242, {100, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(configurePosition({100, 200}, extents, c.gravity), c.requested) << c.name;
    }
}

TEST(X11GravityTest, TheGravityCountsOnlyWithItsFlagAndAPlausibleValue) {
    constexpr std::uint32_t gravityFlag = 1u << 9;
    const auto hints = [](std::uint32_t flags, std::uint32_t gravity) {
        std::vector<std::uint32_t> values(18, 0);
        values[0] = flags;
        values[17] = gravity;
        return X11SizeHints::parse(values).gravity;
    };
    EXPECT_EQ(hints(gravityFlag, 10), 10u);
    EXPECT_EQ(hints(0, 10), 1u);
    EXPECT_EQ(hints(gravityFlag, 11), 1u);
    EXPECT_EQ(hints(gravityFlag, 0), 1u);
    // Pre-ICCCM hints have no gravity.
    EXPECT_EQ(X11SizeHints::parse(std::vector<std::uint32_t>(15, gravityFlag)).gravity, 1u);
}

}  // namespace
}  // namespace tessarine
