#include <gtest/gtest.h>

#include "TessarineCore/Capture/WindowMoveDebouncer.h"

namespace tessarine {
namespace {

using std::chrono::milliseconds;

const Rect kFrame{100, 100, 800, 600};

WindowMoveEvent event(Rect frame, std::string bundleId = "app", std::int64_t index = 0,
                      std::optional<std::string> title = "Doc",
                      std::optional<std::int64_t> space = 2) {
    return WindowMoveEvent{std::move(bundleId), index, std::move(title), frame, space};
}

Rect shifted(double dx, double dy = 0, double dw = 0, double dh = 0) {
    return Rect{kFrame.x + dx, kFrame.y + dy, kFrame.width + dw, kFrame.height + dh};
}

// Virtual monotonic time: the debouncer's settings as capture uses them.
class WindowMoveDebouncerTest : public ::testing::Test {
  protected:
    MonotonicInstant at(int ms) const { return t0 + milliseconds(ms); }

    // Releases one event for the window of `e` at `ms`, with nothing else pending.
    void release(const WindowMoveEvent& e, int ms) {
        debouncer.record(e, at(ms));
        ASSERT_EQ(debouncer.dueEvents(at(ms + 600)), std::vector<WindowMoveEvent>{e});
    }

    const MonotonicInstant t0 = MonotonicInstant{} + std::chrono::hours(1);
    WindowMoveDebouncer debouncer{std::chrono::milliseconds(600), std::chrono::seconds(5), 2.0};
};

TEST_F(WindowMoveDebouncerTest, ReleasesAfterTheQuietPeriodOnce) {
    EXPECT_TRUE(debouncer.dueEvents(at(0)).empty());
    debouncer.record(event(kFrame), at(0));
    EXPECT_TRUE(debouncer.dueEvents(at(590)).empty());
    EXPECT_EQ(debouncer.dueEvents(at(600)), std::vector<WindowMoveEvent>{event(kFrame)});
    EXPECT_TRUE(debouncer.dueEvents(at(5000)).empty());
}

TEST_F(WindowMoveDebouncerTest, LongDragReleasesAtMaxStalenessThenOpensANewBurst) {
    int ms = 0;
    for (; ms < 5000; ms += 100) {
        debouncer.record(event(shifted(ms / 10.0)), at(ms));
        EXPECT_TRUE(debouncer.dueEvents(at(ms)).empty()) << ms;
    }
    debouncer.record(event(shifted(500)), at(ms));
    EXPECT_EQ(debouncer.dueEvents(at(5000)), std::vector<WindowMoveEvent>{event(shifted(500))});

    // The drag goes on: the next event more than 2 points off starts a burst
    // timed from itself.
    debouncer.record(event(shifted(510)), at(5100));
    EXPECT_TRUE(debouncer.dueEvents(at(5600)).empty());
    EXPECT_EQ(debouncer.dueEvents(at(5700)), std::vector<WindowMoveEvent>{event(shifted(510))});
}

TEST_F(WindowMoveDebouncerTest, JitterIsMeasuredAgainstTheReleasedFrame) {
    release(event(kFrame), 0);
    // Exactly 2 points off in every coordinate: still the same frame.
    debouncer.record(event(shifted(2, -2, 2, -2)), at(1000));
    debouncer.record(event(shifted(1.5)), at(1100));
    EXPECT_TRUE(debouncer.dueEvents(at(9000)).empty());
    // 3 points off the released frame opens a burst, even though it is only
    // 1.5 points off the last (dropped) event.
    debouncer.record(event(shifted(3)), at(9000));
    EXPECT_EQ(debouncer.dueEvents(at(9600)), std::vector<WindowMoveEvent>{event(shifted(3))});

    int ms = 10000;
    for (const Rect& beyond : {shifted(0, 2.5), shifted(0, 0, 2.5), shifted(0, 0, 0, -2.5)}) {
        debouncer.record(event(beyond), at(ms));
        EXPECT_EQ(debouncer.dueEvents(at(ms + 600)).size(), 1u);
        release(event(shifted(3)), ms + 1000);
        ms += 2000;
    }
}

// Regression: a window sent to another desktop without moving was dropped as
// jitter once a move of it had been released, so its new desktop was never
// saved and the next restore took it back.
TEST_F(WindowMoveDebouncerTest, AnotherSpaceOnTheReleasedFrameIsNoJitter) {
    release(event(kFrame), 0);
    const WindowMoveEvent elsewhere = event(kFrame, "app", 0, "Doc", 3);
    debouncer.record(elsewhere, at(1000));
    EXPECT_EQ(debouncer.dueEvents(at(1600)), std::vector<WindowMoveEvent>{elsewhere});
    // Released there, the same frame on that Space is jitter again.
    debouncer.record(event(shifted(1), "app", 0, "Doc", 3), at(2000));
    EXPECT_TRUE(debouncer.dueEvents(at(9000)).empty());
}

TEST_F(WindowMoveDebouncerTest, NaNFrameIsNeverWithinTolerance) {
    release(event(kFrame), 0);
    const Rect nan{std::nan(""), 100, 800, 600};
    debouncer.record(event(nan), at(1000));
    EXPECT_EQ(debouncer.dueEvents(at(1600)).size(), 1u);
}

TEST_F(WindowMoveDebouncerTest, BurstEventsReplaceThePendingEventWhole) {
    release(event(kFrame), 0);
    debouncer.record(event(shifted(50)), at(1000));
    // Back on the released frame, and without title or Space: still taken.
    debouncer.record(event(kFrame, "app", 0, std::nullopt, std::nullopt), at(1200));
    EXPECT_TRUE(debouncer.dueEvents(at(1700)).empty()) << "activity moved the quiet period";
    EXPECT_EQ(debouncer.dueEvents(at(1800)),
              std::vector<WindowMoveEvent>{event(kFrame, "app", 0, std::nullopt, std::nullopt)});
}

TEST_F(WindowMoveDebouncerTest, WindowsAreDebouncedIndependently) {
    debouncer.record(event(kFrame, "app", 0), at(0));
    debouncer.record(event(kFrame, "app", 1), at(300));
    debouncer.record(event(kFrame, "other", 0), at(400));
    EXPECT_EQ(debouncer.dueEvents(at(600)), std::vector<WindowMoveEvent>{event(kFrame, "app", 0)});
    EXPECT_EQ(debouncer.dueEvents(at(1000)).size(), 2u);
}

TEST_F(WindowMoveDebouncerTest, CanonicallyEqualBundleIdsAreOneWindow) {
    debouncer.record(event(kFrame, "caf\xC3\xA9"), at(0));
    debouncer.record(event(shifted(10), "cafe\xCC\x81"), at(100));
    EXPECT_EQ(debouncer.dueEvents(at(700)).size(), 1u);
}

TEST_F(WindowMoveDebouncerTest, ResetDiscardsPendingAndForgetsReleasedFrames) {
    release(event(kFrame, "app", 0), 0);
    debouncer.record(event(shifted(40), "app", 1), at(1000));
    debouncer.reset();
    EXPECT_TRUE(debouncer.dueEvents(at(9000)).empty());
    // The frame released before the reset no longer swallows an equal event.
    debouncer.record(event(kFrame, "app", 0), at(9000));
    EXPECT_EQ(debouncer.dueEvents(at(9600)).size(), 1u);
}

TEST_F(WindowMoveDebouncerTest, EarlierNowLeavesTheEntryPending) {
    debouncer.record(event(kFrame), at(1000));
    EXPECT_TRUE(debouncer.dueEvents(at(0)).empty());
    EXPECT_EQ(debouncer.dueEvents(at(1600)).size(), 1u);
}

}  // namespace
}  // namespace tessarine
