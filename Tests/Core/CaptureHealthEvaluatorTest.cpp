/*
 * Tests CaptureHealthEvaluator, which compares each application's live window frames with the
 * frames capture last saw for it. It returns healthy, suspect with the list of missed
 * applications, or blind. The fixture builds it with 2, 2 and 5.0, and the cases show 5.0 acting
 * as an inclusive tolerance on every coordinate. Two consecutive ticks like twoMissed turn suspect
 * into blind, and reset starts the count again. Verdicts are compared by equality, which also
 * checks the order of the missed list.
 */
#include <gtest/gtest.h>

#include "TessarineCore/Capture/CaptureHealthEvaluator.h"

namespace tessarine {
namespace {

// kElsewhere has the same size as kSeen but is shifted 400 points on each axis, far outside the
// 5-point tolerance.
const Rect kSeen{100, 100, 800, 600};
const Rect kElsewhere{500, 500, 800, 600};

// Two applications each showing a window capture never saw there.
CaptureHealthInput twoMissed() {
    CaptureHealthInput input;
    // Live windows list com.b before com.a, yet the expected verdict names com.a first, so the
    // missed list does not follow the order of liveWindows.
    input.liveWindows = {{"com.b", kElsewhere}, {"com.a", kElsewhere}};
    input.lastSeenFrames = {{"com.a", {kSeen}}, {"com.b", {kSeen}}};
    return input;
}

// Only com.a is off its seen frame; com.b sits exactly on it.
CaptureHealthInput oneMissed() {
    CaptureHealthInput input;
    input.liveWindows = {{"com.a", kElsewhere}, {"com.b", kSeen}};
    input.lastSeenFrames = {{"com.a", {kSeen}}, {"com.b", {kSeen}}};
    return input;
}

class CaptureHealthEvaluatorTest : public ::testing::Test {
  protected:
    CaptureHealthEvaluator evaluator{2, 2, 5.0};
};

TEST_F(CaptureHealthEvaluatorTest, UnjudgedApplicationsAreHealthy) {
    EXPECT_EQ(evaluator.evaluate({}), CaptureHealthVerdict::healthy());

    // Three kinds of application are never judged: one with no entry in lastSeenFrames, one with
    // an empty list, and one listed as recently active. So even repeated ticks stay healthy.
    CaptureHealthInput input;
    input.liveWindows = {
        {"never.seen", kElsewhere}, {"empty.list", kElsewhere}, {"recent", kElsewhere}};
    input.lastSeenFrames = {{"empty.list", {}}, {"recent", {kSeen}}};
    input.recentlyActiveBundleIds = {"recent"};
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(evaluator.evaluate(input), CaptureHealthVerdict::healthy());
    }
}

TEST_F(CaptureHealthEvaluatorTest, FramesMatchWithinTheToleranceInclusive) {
    struct Case {
        Rect live;
        bool missed;
    };
    // Worked margins against kSeen (100,100,800,600): x 105.5 is off by 5.5 and height 594.5 is
    // off by 5.5, both beyond 5. NaN never falls within any tolerance. The negative-size frame
    // normalises to x 900-800=100, y 700-600=100 at 800x600, which is kSeen.
    const Case cases[] = {
        {Rect{105, 95, 795, 605}, false},  // every difference exactly 5
        {Rect{105.5, 100, 800, 600}, true},
        {Rect{100, 100, 800, 594.5}, true},
        {Rect{std::nan(""), 100, 800, 600}, true},
        {Rect{900, 700, -800, -600}, false},  // the seen frame, built from its far corner
    };
    for (const Case& c : cases) {
        CaptureHealthInput input;
        input.liveWindows = {{"app", c.live}};
        // A live window counts as seen if it is within tolerance of any listed frame, so
        // kElsewhere coming first does not hide the match with kSeen.
        input.lastSeenFrames = {{"app", {kElsewhere, kSeen}}};
        const CaptureHealthVerdict expected =
            c.missed ? CaptureHealthVerdict::suspect({"app"}) : CaptureHealthVerdict::healthy();
        EXPECT_EQ(evaluator.evaluate(input), expected) << c.live.x << "," << c.live.height;
    }
}

TEST_F(CaptureHealthEvaluatorTest, OneUnseenWindowMakesTheApplicationMissed) {
    CaptureHealthInput input;
    // One seen frame serves two live windows; the third window is unseen.
    input.liveWindows = {{"app", kSeen}, {"app", kSeen}, {"app", kElsewhere}};
    input.lastSeenFrames = {{"app", {kSeen}}};
    EXPECT_EQ(evaluator.evaluate(input), CaptureHealthVerdict::suspect({"app"}));
    // The two remaining windows both match the single seen frame, so one seen frame is not used up
    // by one match.
    input.liveWindows.pop_back();
    EXPECT_EQ(evaluator.evaluate(input), CaptureHealthVerdict::healthy());
}

TEST_F(CaptureHealthEvaluatorTest, ConsecutiveBadCyclesTurnBlind) {
    // Trace: the first bad tick is suspect, the second is blind and the third stays blind. The
    // oneMissed tick ends the run, so the next twoMissed is suspect again and the one after it is
    // blind.
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::suspect({"com.a", "com.b"}));
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::blind());
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::blind());
    // A tick with fewer missed applications ends the run.
    EXPECT_EQ(evaluator.evaluate(oneMissed()), CaptureHealthVerdict::suspect({"com.a"}));
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::suspect({"com.a", "com.b"}));
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::blind());
    // reset clears the run, so the next bad tick is only suspect.
    evaluator.reset();
    EXPECT_EQ(evaluator.evaluate(twoMissed()), CaptureHealthVerdict::suspect({"com.a", "com.b"}));
}

TEST(CaptureHealthVerdictTest, EqualityComparesTheMissedListInOrder) {
    EXPECT_NE(CaptureHealthVerdict::suspect({"a", "b"}), CaptureHealthVerdict::suspect({"b", "a"}));
    // A suspect verdict with an empty list is still not healthy, so the kind of verdict counts as
    // well as the list.
    EXPECT_NE(CaptureHealthVerdict::suspect({}), CaptureHealthVerdict::healthy());
    EXPECT_NE(CaptureHealthVerdict::healthy(), CaptureHealthVerdict::blind());
}

}  // namespace
}  // namespace tessarine
