#include <gtest/gtest.h>

#include <limits>

#include "TessarineCore/Matching/WindowMatcher.h"

namespace tessarine {
namespace {

WindowState saved(std::string bundleId, std::int64_t index, std::optional<std::string> title,
                  double x = 0, double y = 0) {
    WindowState state;
    state.id = 7;
    state.profileId = 1;
    state.bundleId = std::move(bundleId);
    state.windowIndex = index;
    state.titleHint = std::move(title);
    state.x = x;
    state.y = y;
    state.width = 800;
    state.height = 600;
    return state;
}

ObservedWindow live(std::string bundleId, std::int64_t index, std::optional<std::string> title,
                    std::optional<Rect> frame = Rect{0, 0, 800, 600}) {
    return ObservedWindow{std::move(bundleId), index, std::move(title), frame};
}

// The pairs as (saved index, live index), which is all a test needs to read.
std::vector<std::pair<std::int64_t, std::int64_t>> indexPairs(
    const std::vector<WindowMatcher::Match>& pairs) {
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (const WindowMatcher::Match& pair : pairs) {
        result.emplace_back(pair.savedState.windowIndex, pair.observedWindow.windowIndex);
    }
    return result;
}

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(WindowMatcherTest, NothingToPairWithEmptyInputs) {
    EXPECT_TRUE(WindowMatcher::match({}, {live("app", 0, "A")}).empty());
    EXPECT_TRUE(WindowMatcher::match({saved("app", 0, "A")}, {}).empty());
}

TEST(WindowMatcherTest, TitlePassTakesTheNearestCornerAndTheEarlierOnTies) {
    const WindowState window = saved("app", 0, "Doc", 100, 100);
    EXPECT_EQ(
        indexPairs(WindowMatcher::match({window}, {live("app", 1, "Doc", Rect{500, 500, 10, 10}),
                                                   live("app", 2, "Doc", Rect{110, 90, 10, 10})})),
        (Pairs{{0, 2}}));
    // Both corners 50 points away: the first listed wins.
    EXPECT_EQ(
        indexPairs(WindowMatcher::match({window}, {live("app", 1, "Doc", Rect{150, 100, 10, 10}),
                                                   live("app", 2, "Doc", Rect{100, 50, 10, 10})})),
        (Pairs{{0, 1}}));
}

TEST(WindowMatcherTest, TitleWinsOverIndexAndLeavesTheRestInThePool) {
    const std::vector<WindowState> savedStates = {saved("app", 0, "A"), saved("app", 1, "Other")};
    const std::vector<ObservedWindow> live0B1A = {live("app", 0, "B"), live("app", 1, "A")};
    // "A" takes live index 1 by title; "Other" matches no title and falls back
    // to its index, which is gone, so it stays unpaired while live 0 is left.
    EXPECT_EQ(indexPairs(WindowMatcher::match(savedStates, live0B1A)), (Pairs{{0, 1}}));
    // A saved window whose title matches nothing pairs by index in the second pass.
    EXPECT_EQ(indexPairs(WindowMatcher::match({saved("app", 0, "Gone")}, live0B1A)),
              (Pairs{{0, 0}}));
}

// Regression: two windows of one title came back in each other's places once
// the window manager had moved them, since the first saved window took the
// nearest of them, which could be the other's.
TEST(WindowMatcherTest, SameTitleWindowsGoByTheirCornerThenTheirOwnIndexThenTheNearest) {
    // Saved: "bash" #0 at (0, 0) and #1 at (1000, 0).
    const std::vector<WindowState> twoTerminals = {saved("term", 0, "bash", 0, 0),
                                                   saved("term", 1, "bash", 1000, 0)};
    const auto at = [](std::int64_t index, double x, double y) {
        return live("term", index, "bash", Rect{x, y, 800, 600});
    };
    const struct {
        const char* name;
        std::vector<ObservedWindow> live;
        Pairs expected;
    } cases[] = {
        {"both piled near #0's corner: each keeps its own window",
         {at(0, 40, 30), at(1, 20, 10)},
         {{0, 0}, {1, 1}}},
        {"#1 still at its corner (a point off), #0 moved further: #1 keeps it",
         {at(0, 1500, 500), at(1, 1001, 1)},
         {{0, 0}, {1, 1}}},
        {"only the other window at #1's corner: it is #1's whatever its index",
         {at(0, 1000, 0), at(1, 500, 500)},
         {{0, 1}, {1, 0}}},
        {"a corner 3 points off is no longer at it: own index wins",
         {at(0, 1003, 0), at(1, 600, 300)},
         {{0, 0}, {1, 1}}},
        {"own index gone: the nearest of the rest",
         {at(5, 900, 0), at(6, 100, 0)},
         {{0, 6}, {1, 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indexPairs(WindowMatcher::match(twoTerminals, c.live)), c.expected) << c.name;
    }
}

TEST(WindowMatcherTest, CandidateWithoutFrameIsMeasuredByIndex) {
    EXPECT_EQ(
        indexPairs(WindowMatcher::match({saved("app", 0, "A")},
                                        {live("app", 0, "B"), live("app", 3, "A", std::nullopt)})),
        (Pairs{{0, 3}}));
    // The two kinds of distance compete as plain numbers: a corner 3 points
    // away loses to an index 2 apart, and wins against one 4 apart.
    const WindowState atIndex5 = saved("app", 5, "A");
    EXPECT_EQ(indexPairs(WindowMatcher::match({atIndex5}, {live("app", 1, "A", Rect{3, 0, 10, 10}),
                                                           live("app", 3, "A", std::nullopt)})),
              (Pairs{{5, 3}}));
    EXPECT_EQ(indexPairs(WindowMatcher::match({atIndex5}, {live("app", 1, "A", Rect{3, 0, 10, 10}),
                                                           live("app", 9, "A", std::nullopt)})),
              (Pairs{{5, 1}}));
}

TEST(WindowMatcherTest, FarApartIndexesOfADamagedStoreStillCompare) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(indexPairs(WindowMatcher::match(
                  {saved("app", highest, "A")},
                  {live("app", lowest, "A", std::nullopt), live("app", 0, "A", std::nullopt)})),
              (Pairs{{highest, 0}}));
}

TEST(WindowMatcherTest, TitlePairsComeFirstAndIndexPairsFollowInDeferredOrder) {
    const std::vector<WindowState> savedStates = {saved("app", 2, std::nullopt),
                                                  saved("app", 1, "Missing"), saved("app", 0, "A")};
    const std::vector<ObservedWindow> liveWindows = {live("app", 0, "A"), live("app", 1, "x"),
                                                     live("app", 2, "y")};
    EXPECT_EQ(indexPairs(WindowMatcher::match(savedStates, liveWindows)),
              (Pairs{{0, 0}, {2, 2}, {1, 1}}));
}

TEST(WindowMatcherTest, PairsOnlyWithinOneApplicationAndExactTitles) {
    // Without a title hint only the same index pairs; another application's
    // window never does; an empty hint matches only an empty title.
    EXPECT_TRUE(
        WindowMatcher::match({saved("app", 0, std::nullopt)}, {live("app", 1, "A")}).empty());
    EXPECT_TRUE(WindowMatcher::match({saved("app", 0, "A")}, {live("other", 0, "A")}).empty());
    EXPECT_EQ(indexPairs(WindowMatcher::match({saved("app", 0, "")},
                                              {live("app", 1, std::nullopt), live("app", 2, "")})),
              (Pairs{{0, 2}}));
}

TEST(WindowMatcherTest, CanonicallyEqualTitlesAndBundleIdsMatch) {
    const auto pairs = WindowMatcher::match({saved("caf\xC3\xA9", 0, "R\xC3\xA9sum\xC3\xA9")},
                                            {live("cafe\xCC\x81", 4, "Re\xCC\x81sume\xCC\x81")});
    EXPECT_EQ(indexPairs(pairs), (Pairs{{0, 4}}));
}

TEST(WindowMatcherTest, UnsavedLeavesOutPairedWindowsAndSavedKeys) {
    const std::vector<ObservedWindow> liveWindows = {
        live("app", 0, "B"),     // its key app#0 is saved, though that window paired elsewhere
        live("app", 1, "A"),     // paired by title with saved app#0
        live("app", 2, "C"),     // new
        live("other", 0, "X"),   // paired by index
        live("third", 0, "Y")};  // new
    const std::vector<WindowState> savedStates = {saved("app", 0, "A"),
                                                  saved("other", 0, std::nullopt)};
    EXPECT_EQ(WindowMatcher::unsaved(liveWindows, savedStates),
              (std::vector<ObservedWindow>{liveWindows[2], liveWindows[4]}));
    EXPECT_EQ(WindowMatcher::unsaved(liveWindows, {}), liveWindows);
    EXPECT_TRUE(WindowMatcher::unsaved({}, savedStates).empty());
}

}  // namespace
}  // namespace tessarine
