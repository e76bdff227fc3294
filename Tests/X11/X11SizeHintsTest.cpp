// Reading a client's WM_NORMAL_HINTS and judging requested sizes against them.
#include "Platform/X11/X11SizeHints.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarine {
namespace {

// ICCCM's WM_SIZE_HINTS flag bits for minimum size, maximum size, resize increment and base size.
// sizeHints stores them as item 0.
constexpr std::uint32_t minSize = 1u << 4;
constexpr std::uint32_t maxSize = 1u << 5;
constexpr std::uint32_t resizeInc = 1u << 6;
constexpr std::uint32_t baseSize = 1u << 8;

// A WM_SIZE_HINTS value of 18 items with these fields.
std::vector<std::uint32_t> sizeHints(std::uint32_t flags, Size min, Size max, Size inc, Size base) {
    // Items start at zero, so any field whose flag is unset stays zero. Width and then height go
    // at 5 for the minimum, 7 for the maximum, 9 for the increments and 15 for the base, in
    // ICCCM's layout.
    std::vector<std::uint32_t> values(18, 0);
    values[0] = flags;
    const auto put = [&values](std::size_t at, Size size) {
        values[at] = static_cast<std::uint32_t>(size.width);
        values[at + 1] = static_cast<std::uint32_t>(size.height);
    };
    put(5, min);
    put(7, max);
    put(9, inc);
    put(15, base);
    return values;
}

// xterm: 6 x 13 cells above a base of 4 x 4, at least one cell.
const std::vector<std::uint32_t> xterm =
    sizeHints(minSize | resizeInc | baseSize, {10, 17}, {}, {6, 13}, {4, 4});

// Each value here must parse to a default X11SizeHints, one that limits no size.
TEST(X11SizeHintsTest, OddValuesConstrainNothing) {
    struct Case {
        std::string name;
        std::optional<std::vector<std::uint32_t>> values;
    };
    // Cutting to 14 items drops the base size at items 15 and 16, so the value is too short to
    // read.
    std::vector<std::uint32_t> shortValue = xterm;
    shortValue.resize(14);
    const std::vector<Case> cases{
        {"absent", std::nullopt},
        {"too short", shortValue},
        {"flags unset", sizeHints(0, {10, 17}, {20, 20}, {6, 13}, {4, 4})},
        {"zero increments", sizeHints(resizeInc, {}, {}, {0, 0}, {})},
        {"huge increments", sizeHints(resizeInc, {}, {}, {70000, 13}, {})},
        {"negative increments", sizeHints(resizeInc, {}, {}, {0xFFFFFFFAu, 13}, {})},
        {"negative minimum", sizeHints(minSize, {0xFFFFFF00u, 4}, {}, {}, {})},
        {"maximum below one", sizeHints(maxSize, {}, {0, 0}, {}, {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11SizeHints::parse(c.values), X11SizeHints{}) << c.name;
    }
    // A maximum below the minimum is dropped; the minimum stays.
    const X11SizeHints crossed =
        X11SizeHints::parse(sizeHints(minSize | maxSize, {100, 100}, {50, 50}, {}, {}));
    EXPECT_EQ(crossed.minimum, (Size{100, 100}));
    EXPECT_EQ(crossed.maximum, std::nullopt);
}

// When only one of minimum and base is given, parse fills the other from it.
TEST(X11SizeHintsTest, MinimumAndBaseStandInForEachOther) {
    const X11SizeHints onlyMinimum =
        X11SizeHints::parse(sizeHints(minSize | resizeInc, {10, 17}, {}, {6, 13}, {}));
    EXPECT_EQ(onlyMinimum.base, (Size{10, 17}));
    const X11SizeHints onlyBase =
        X11SizeHints::parse(sizeHints(baseSize | resizeInc, {}, {}, {6, 13}, {4, 4}));
    EXPECT_EQ(onlyBase.minimum, (Size{4, 4}));
    EXPECT_EQ(onlyBase.base, (Size{4, 4}));
}

// With xterm's hints a width of 489 becomes 4 + 6 × floor(485 / 6) = 484. A height of 328 becomes
// 4 + 13 × floor(324 / 13) = 316. With bounded, 255 x 199 becomes 250 x 190 on 10-pixel steps from
// 0.
TEST(X11SizeHintsTest, RequestsRoundToWhatTheWindowManagerGives) {
    struct Case {
        std::string name;
        std::vector<std::uint32_t> hints;
        Size requested;
        Size reachable;
    };
    const std::vector<std::uint32_t> bounded = sizeHints(minSize | maxSize | resizeInc | baseSize,
                                                         {100, 100}, {400, 300}, {10, 10}, {0, 0});
    const std::vector<Case> cases{
        {"whole cells", xterm, {484, 316}, {484, 316}},
        {"less than a cell over", xterm, {489, 328}, {484, 316}},
        {"below the minimum", xterm, {1, 1}, {10, 17}},
        {"above the maximum", bounded, {1000, 1000}, {400, 300}},
        {"between limits", bounded, {255, 199}, {250, 190}},
        {"no hints", {}, {255, 199}, {255, 199}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11SizeHints::parse(c.hints).reachable(c.requested), c.reachable) << c.name;
    }
}

// A request of 489 wide is within reach of a current 484 or 490, each less than a 6-pixel cell
// away. A current 478 is 11 pixels away, more than a cell.
TEST(X11SizeHintsTest, AFrameWithinOneStepIsWithinReach) {
    struct Case {
        std::string name;
        Size requested;
        Size current;
        bool within;
    };
    const X11SizeHints hints = X11SizeHints::parse(xterm);
    const std::vector<Case> cases{
        {"rounded down", {489, 328}, {484, 316}, true},
        {"rounded to the nearest cell", {489, 328}, {490, 329}, true},
        {"at the minimum", {1, 1}, {10, 17}, true},
        {"a cell and more away", {489, 328}, {478, 316}, false},
        {"refused", {800, 600}, {484, 316}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hints.withinReach(c.requested, c.current), c.within) << c.name;
    }
    // With no hints, a frame one pixel off the request does not count as within reach.
    EXPECT_FALSE(X11SizeHints{}.withinReach({300, 200}, {301, 200}));
}

}  // namespace
}  // namespace tessarine
