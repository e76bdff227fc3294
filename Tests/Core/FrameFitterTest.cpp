/*
 * Table-driven cases for FrameFitter::fit. A frame that lies wholly inside the union of the
 * screens is left as it is, even over a gap or when wider than any one screen. Any other frame is
 * moved into the visible frame of the screen it overlaps most, the first screen winning ties or
 * when nothing overlaps. It is then shifted, and shrunk where too wide or tall, to fit there.
 */
#include <gtest/gtest.h>

#include "TessarineCore/Matching/FrameFitter.h"

namespace tessarine {
namespace {

// A 1440x900 screen with a 25-point top bar, and a taller 1920x1200 screen to
// its right whose top lies 300 points higher: the union has a gap below-left.
const ScreenArea kLeft{Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875}};
// kRight spans x 1440 to 3360 and y -300 to 900, with its visible frame ending at y 850.
const ScreenArea kRight{Rect{1440, -300, 1920, 1200}, Rect{1440, -300, 1920, 1150}};

struct FitCase {
    const char* what;
    Rect frame;
    std::vector<ScreenArea> screens;
    Rect expected;
};

class FrameFitterTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FrameFitterTest, Fits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FrameFitter::fit(c.frame, c.screens), c.expected) << c.what;
}

// Trace for "larger overlap": x 3000 to 3500 overlaps only kRight, so x becomes 3360-500=2860 and
// y becomes 850-500=350. For "equal overlap", each screen overlaps 100 by 100, so the first wins:
// x becomes 1440-200=1240 and y moves down to its visible top, 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFitterTest,
    ::testing::Values(
        FitCase{
            "no screens: unchanged", Rect{-5000, -5000, 10, 10}, {}, Rect{-5000, -5000, 10, 10}},
        FitCase{"over the gap inside the union: unchanged",
                Rect{100, -250, 400, 200},
                {kLeft, kRight},
                Rect{100, -250, 400, 200}},
        FitCase{"edges on the union's edges: unchanged",
                Rect{0, -300, 3360, 1200},
                {kLeft, kRight},
                Rect{0, -300, 3360, 1200}},
        FitCase{"wider than any screen but inside the union keeps its size",
                Rect{10, 100, 3000, 500},
                {kLeft, kRight},
                Rect{10, 100, 3000, 500}},
        FitCase{"above both screens, equal overlap: the first screen wins",
                Rect{1340, -400, 200, 500},
                {kLeft, ScreenArea{Rect{1440, 0, 1440, 900}, Rect{1440, 0, 1440, 900}}},
                Rect{1240, 25, 200, 500}},
        FitCase{"larger overlap picks the later screen",
                Rect{3000, 800, 500, 500},
                {kLeft, kRight},
                Rect{2860, 350, 500, 500}},
        FitCase{"wider than the target's visible frame takes its width and left edge",
                Rect{-100, 100, 2000, 300},
                {kLeft, kRight},
                Rect{0, 100, 1440, 300}},
        FitCase{"overlapping no screen goes to the first screen",
                Rect{9000, 9000, 300, 2000},
                {kRight, kLeft},
                Rect{3060, -300, 300, 1150}}));

}  // namespace
}  // namespace tessarine
