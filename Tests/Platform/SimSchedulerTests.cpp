// The simulated scheduler: order of work, virtual time, cancellation, timers
// and sync across queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Sim/SimScheduler.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

class SimSchedulerTest : public ::testing::Test {
  protected:
    SimScheduler scheduler;
    std::vector<std::string> trace;

    // Returns a block that appends `what` to trace when it runs. The label is captured by value;
    // `this` is captured too, so the block must not run after the fixture is gone.
    DispatchBlock record(std::string what) {
        return [this, what] { trace.push_back(what); };
    }
};

// Expected trace: the three immediate blocks run in submission order, interleaved across queues
// (main-1, apply-1, main-2), while both delayed blocks wait for virtual time to reach their
// deadlines.
TEST_F(SimSchedulerTest, RunsDueWorkInDueTimeThenSubmissionOrderAcrossQueues) {
    auto main = scheduler.mainQueue();
    auto apply = scheduler.makeSerialQueue("apply", QualityOfService::userInitiated);
    apply->asyncAfter(1s, record("apply+1s"));
    main->async(record("main-1"));
    apply->async(record("apply-1"));
    main->asyncAfter(500ms, record("main+0.5s"));
    main->async(record("main-2"));
    // Nothing runs before the test lets the scheduler run.
    EXPECT_TRUE(trace.empty());

    // runUntilIdle returns how many blocks it ran: the three immediate ones only, since no virtual
    // time passes.
    EXPECT_EQ(scheduler.runUntilIdle(), 3u);
    EXPECT_EQ(trace, (std::vector<std::string>{"main-1", "apply-1", "main-2"}));

    trace.clear();
    // 999 ms passes the 500 ms deadline but not the 1 s one, so only main+0.5s runs.
    scheduler.advance(999ms);
    EXPECT_EQ(trace, (std::vector<std::string>{"main+0.5s"}));
    // The extra millisecond lands exactly on 1000 ms, so a deadline equal to the current time
    // counts as due.
    scheduler.advance(1ms);
    EXPECT_EQ(trace, (std::vector<std::string>{"main+0.5s", "apply+1s"}));
    EXPECT_EQ(scheduler.pendingTaskCount(), 0u);
}

TEST_F(SimSchedulerTest, ClocksAdvanceTogetherAndReadTheDueTimeInsideABlock) {
    const MonotonicTime start = scheduler.now();
    const Date startDate = scheduler.dateNow();
    Duration seenElapsed{};
    Date seenDate{};
    // Inside the block, now() and dateNow() read the block's own due time (700 ms), not the 1.5 s
    // that the enclosing advance ends at.
    scheduler.mainQueue()->asyncAfter(700ms, [&] {
        seenElapsed = scheduler.now() - start;
        seenDate = scheduler.dateNow();
    });
    scheduler.advance(1.5s);
    EXPECT_EQ(seenElapsed, 700ms);
    EXPECT_EQ(seenDate - startDate, 700ms);
    EXPECT_EQ(scheduler.now() - start, 1500ms);
    EXPECT_EQ(scheduler.dateNow() - startDate, 1500ms);

    // A wall-clock jump leaves the monotonic clock alone.
    scheduler.shiftWallClock(-1h);
    EXPECT_EQ(scheduler.now() - start, 1500ms);
    // Only the wall clock moves back: 1500 ms of elapsed virtual time minus the one-hour shift.
    EXPECT_EQ(scheduler.dateNow() - startDate, 1500ms - 1h);
}

TEST_F(SimSchedulerTest, WorkQueuedByWorkRunsWhenItFallsDue) {
    auto queue = scheduler.makeSerialQueue("capture", QualityOfService::utility);
    // The block queues two more blocks. The immediate one runs in the same runUntilIdle. The
    // delayed one is due 2 s after the current virtual time, which is still zero here.
    queue->async([&] {
        trace.push_back("first");
        queue->async(record("chained-now"));
        queue->asyncAfter(2s, record("chained+2s"));
    });
    scheduler.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "chained-now"}));
    scheduler.advance(2s);
    EXPECT_EQ(trace.back(), "chained+2s");
}

TEST_F(SimSchedulerTest, OneAdvanceRunsDueItemsInDeadlineOrderAndSkipsACancelledOne) {
    auto main = scheduler.mainQueue();
    auto late = std::make_shared<DispatchWorkItem>(record("1.5s"));
    auto cancelled = std::make_shared<DispatchWorkItem>(record("1.0s"));
    auto early = std::make_shared<DispatchWorkItem>(record("0.6s"));
    // Submitted in reverse deadline order. One advance still runs them by deadline: 0.6 s, then
    // 1.5 s.
    main->asyncAfter(1500ms, late);
    main->asyncAfter(1000ms, cancelled);
    main->asyncAfter(600ms, early);
    // Cancelling after submission is enough: the queued 1.0 s item is skipped when it falls due.
    cancelled->cancel();

    scheduler.advance(2s);
    EXPECT_EQ(trace, (std::vector<std::string>{"0.6s", "1.5s"}));
}

TEST_F(SimSchedulerTest, CancelledWorkItemNeverRunsAndAReplacementDoes) {
    // The settle pattern: each event cancels the pending item and queues a new one.
    std::shared_ptr<DispatchWorkItem> pending;
    int runs = 0;
    auto event = [&] {
        if (pending) {
            pending->cancel();
        }
        pending = std::make_shared<DispatchWorkItem>([&] { ++runs; });
        scheduler.mainQueue()->asyncAfter(1500ms, pending);
    };
    // Trace: the first item is due at 1.5 s. At 1 s it is cancelled and a new one is queued for
    // 2.5 s. At 2.499 s nothing has run; at 2.5 s the replacement runs once. The cancelled item
    // never runs.
    event();
    scheduler.advance(1s);
    event();
    scheduler.advance(1499ms);
    EXPECT_EQ(runs, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(runs, 1);
    scheduler.advance(10s);
    EXPECT_EQ(runs, 1);
}

TEST_F(SimSchedulerTest, RepeatingTimerFiresOnItsGridUntilCancelledOrDropped) {
    auto queue = scheduler.makeSerialQueue("capture", QualityOfService::utility);
    auto timer = scheduler.makeTimerSource(queue);
    std::vector<Duration> firedAt;
    const MonotonicTime start = scheduler.now();
    // First deadline at 500 ms, then every 500 ms. Nothing fires until resume().
    timer->schedule(start + 500ms, 500ms);
    timer->setEventHandler([&] {
        // The handler runs with the timer's queue as the current queue.
        EXPECT_EQ(scheduler.currentQueueLabel(), "capture");
        firedAt.push_back(scheduler.now() - start);
    });
    scheduler.advance(1s);
    EXPECT_TRUE(firedAt.empty()) << "a timer fires only after resume()";

    timer->resume();
    // Resumed at 1 s, past the 500 ms deadline. It fires at once at 1000 ms, then at 1500 ms and
    // 2000 ms within this 1 s advance.
    scheduler.advance(1s);
    EXPECT_EQ(firedAt, (std::vector<Duration>{1000ms, 1500ms, 2000ms}))
        << "the missed first deadline fires at once, then on the grid";

    // After cancel, further advances add no firings.
    timer->cancel();
    scheduler.advance(5s);
    EXPECT_EQ(firedAt.size(), 3u);

    auto dropped = scheduler.makeTimerSource(queue);
    int droppedFirings = 0;
    dropped->schedule(scheduler.now() + 1s, 1s);
    dropped->setEventHandler([&] { ++droppedFirings; });
    dropped->resume();
    scheduler.advance(1s);
    // Releasing the test's only reference after the first firing must stop the timer, so the next
    // 5 s add nothing.
    dropped.reset();
    scheduler.advance(5s);
    EXPECT_EQ(droppedFirings, 1);
}

TEST_F(SimSchedulerTest, OneShotTimerRescheduledFiresOnlyAtTheNewDeadline) {
    // The watchdog pattern: each tick schedules the next one-shot tick.
    auto timer =
        scheduler.makeTimerSource(scheduler.makeSerialQueue("watchdog", QualityOfService::utility));
    int firings = 0;
    timer->setEventHandler([&] { ++firings; });
    timer->schedule(scheduler.now() + 20s);
    timer->resume();
    scheduler.advance(10s);
    // Rescheduling at 10 s replaces the 20 s deadline with 70 s. With no interval given, the timer
    // fires once at 70 s and never again.
    timer->schedule(scheduler.now() + 60s);
    scheduler.advance(59s);
    EXPECT_EQ(firings, 0);
    scheduler.advance(1s);
    EXPECT_EQ(firings, 1);
    scheduler.advance(10min);
    EXPECT_EQ(firings, 1);
}

TEST_F(SimSchedulerTest, SyncFromAnotherQueueRunsEarlierWorkOfTheTargetFirst) {
    auto capture = scheduler.makeSerialQueue("capture", QualityOfService::utility);
    auto watchdog = scheduler.makeSerialQueue("watchdog", QualityOfService::utility);
    bool suspended = false;
    bool seenSuspended = false;
    std::string ranOn;
    // The capture block is queued before the watchdog block. The watchdog's sync on capture must
    // therefore run this earlier capture block before its own block, which is why seenSuspended
    // ends up true.
    capture->async([&] { suspended = true; });
    watchdog->async([&] {
        capture->sync([&] {
            seenSuspended = suspended;
            ranOn = scheduler.currentQueueLabel();
        });
        // After the sync returns, the current queue is the watchdog again.
        trace.push_back("after-sync on " + scheduler.currentQueueLabel());
    });
    // The watchdog's block is not due before the capture block in submission
    // order, so run the watchdog queue's block through a sync from the test.
    watchdog->sync([] {});
    EXPECT_TRUE(seenSuspended);
    EXPECT_EQ(ranOn, "capture");
    EXPECT_EQ(trace, (std::vector<std::string>{"after-sync on watchdog"}));
    EXPECT_EQ(scheduler.pendingTaskCount(), 0u);

    // syncResult hands a value back.
    EXPECT_EQ(capture->syncResult([] { return 42; }), 42);
}

TEST_F(SimSchedulerTest, SyncDoesNotRunDelayedWorkEarly) {
    auto queue = scheduler.makeSerialQueue("apply", QualityOfService::userInitiated);
    queue->asyncAfter(1s, record("delayed"));
    // sync runs immediately runnable work but moves no virtual time, so the block due at 1 s stays
    // pending.
    queue->sync(record("sync"));
    EXPECT_EQ(trace, (std::vector<std::string>{"sync"}));
}

TEST_F(SimSchedulerTest, MainThreadIsTheTestOrTheMainQueue) {
    EXPECT_TRUE(scheduler.isMainThread());
    bool onMain = false;
    // Starts true so that a block that never ran fails the EXPECT_FALSE below.
    bool onQueue = true;
    scheduler.mainQueue()->async([&] { onMain = scheduler.isMainThread(); });
    scheduler.makeSerialQueue("q", QualityOfService::utility)->async([&] {
        onQueue = scheduler.isMainThread();
    });
    scheduler.runUntilIdle();
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(onQueue);
}

TEST_F(SimSchedulerTest, RunLoopTimerRepeatsUntilInvalidatedFromItsBlock) {
    // The trust poll: every 2 s until the condition holds, then it stops itself.
    int polls = 0;
    // Repeats every 2 s. The third poll, at 6 s, invalidates the timer from inside its own block.
    // The test holds only a weak_ptr, so its expiry shows the run loop released the timer.
    std::weak_ptr<RunLoopTimer> weak = scheduler.scheduledTimer(2s, true, [&](RunLoopTimer& t) {
        EXPECT_TRUE(scheduler.isMainThread());
        if (++polls == 3) {
            t.invalidate();
        }
    });
    EXPECT_FALSE(weak.expired()) << "the run loop keeps a scheduled timer alive";
    scheduler.advance(20s);
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(weak.expired());

    int once = 0;
    // The test keeps this shared_ptr so it can check afterwards that a non-repeating timer is
    // invalid once it has fired at 1 s.
    auto oneShot = scheduler.scheduledTimer(1s, false, [&](RunLoopTimer&) { ++once; });
    scheduler.advance(5s);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
}

TEST_F(SimSchedulerTest, ConcurrentPerformRunsEveryIterationBeforeReturning) {
    std::vector<std::size_t> seen;
    // Every iteration runs before the call returns, on the calling thread, in index order 0 to 3.
    scheduler.concurrentPerform(4, [&](std::size_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST_F(SimSchedulerTest, DiscardReleasesHeldObjectsEvenWhenTheyQueueMoreWork) {
    // An object that queues work when released, as an engine's destructor might.
    struct QueuesOnRelease {
        std::shared_ptr<DispatchQueue> queue;
        int* ran;
        ~QueuesOnRelease() {
            // The destructor queues a block on the main queue, so releasing the object adds
            // pending work.
            queue->async([ran = ran] { ++*ran; });
        }
    };
    int ran = 0;
    auto holder = std::make_shared<QueuesOnRelease>(QueuesOnRelease{scheduler.mainQueue(), &ran});
    // After holder.reset() below, this delayed block holds the only reference to the object.
    scheduler.mainQueue()->asyncAfter(1s, [holder] { ++*holder->ran; });
    std::weak_ptr<QueuesOnRelease> weak = holder;
    holder.reset();
    scheduler.scheduledTimer(1s, true, [&](RunLoopTimer&) { ++ran; });

    // Discarding drops the delayed block, which destroys the object, whose destructor queues
    // another block. That block and the repeating timer must be gone too: nothing is pending, and
    // 5 s later `ran` is still 0.
    scheduler.discardPendingTasks();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(scheduler.pendingTaskCount(), 0u);
    scheduler.advance(5s);
    EXPECT_EQ(ran, 0);
}

using SimSchedulerDeathTest = SimSchedulerTest;

// Each death case aborts with a message containing the given text. One is a queue syncing onto
// itself from its own block; the other is a queue syncing onto the main queue.
TEST_F(SimSchedulerDeathTest, SyncThatWouldDeadlockAborts) {
    auto queue = scheduler.makeSerialQueue("capture", QualityOfService::utility);
    EXPECT_DEATH(
        {
            queue->async([&] { queue->sync([] {}); });
            scheduler.runUntilIdle();
        },
        "from itself deadlocks");
    EXPECT_DEATH(
        {
            queue->async([&] { scheduler.mainQueue()->sync([] {}); });
            scheduler.runUntilIdle();
        },
        "never wait for the main thread");
}

}  // namespace
}  // namespace tessarine
