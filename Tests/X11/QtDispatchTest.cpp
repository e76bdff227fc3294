// Dispatch on Qt and threads: order on serial queues, the main queue's
// thread, timer sources, parallel loops and main-run-loop timers.
#include "Platform/X11/QtDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class QtDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApplication();
        dispatch = std::make_unique<QtDispatch>();
    }
    std::unique_ptr<QtDispatch> dispatch;
};

TEST_F(QtDispatchTest, SerialQueueRunsInSubmissionThenDeadlineOrder) {
    auto queue = dispatch->makeSerialQueue("test.serial", QualityOfService::utility);
    std::mutex mutex;
    std::vector<std::string> order;
    const auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        };
    };
    // Delays long enough that a loaded machine still queues the rest first.
    queue->asyncAfter(std::chrono::milliseconds(400), record("late"));
    queue->asyncAfter(std::chrono::milliseconds(200), record("soon"));
    queue->async(record("a"));
    queue->async(record("b"));
    queue->sync(record("sync"));
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(order.size(), 3U);
        EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
                  (std::vector<std::string>{"a", "b", "sync"}));
    }
    EXPECT_TRUE(TestDesktop::waitUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 5;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "sync", "soon", "late"}));
    EXPECT_EQ(queue->syncResult([] { return 42; }), 42);
}

TEST_F(QtDispatchTest, AQueueMayLoseItsLastReferenceInsideItsOwnBlock) {
    auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(
        dispatch->makeSerialQueue("test.self", QualityOfService::utility));
    DispatchQueue* queue = holder->get();
    queue->async([holder] {
        holder->reset();  // destroys the queue on its own thread
    });
    queue = nullptr;
    std::weak_ptr<std::shared_ptr<DispatchQueue>> watch = holder;
    holder.reset();
    // The block's copy of the holder goes only after the queue's thread has
    // left the block; a queue freed under that thread shows up under ASan.
    EXPECT_TRUE(TestDesktop::waitUntil([&] { return watch.expired(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The end of the process: what runs finishes, nothing runs afterwards, and
// no caller waits for a queue that will never answer.
TEST_F(QtDispatchTest, ShutDownFinishesRunningBlocksAndDropsTheRest) {
    auto serial = dispatch->makeSerialQueue("test.shutdown", QualityOfService::utility);
    auto global = dispatch->globalQueue(QualityOfService::utility);
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> laterRuns{0};
    serial->async([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    serial->async([&] { ++laterRuns; });
    serial->asyncAfter(std::chrono::milliseconds(50), [&] { ++laterRuns; });
    while (!started) {
        std::this_thread::yield();
    }

    dispatch->shutDown();
    EXPECT_TRUE(finished);
    serial->async([&] { ++laterRuns; });
    global->async([&] { ++laterRuns; });
    dispatch->makeSerialQueue("test.late", QualityOfService::utility)->async([&] { ++laterRuns; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(laterRuns, 0);

    // A late sync runs its block on the caller instead of waiting forever.
    EXPECT_EQ(serial->syncResult([] { return 7; }), 7);
    EXPECT_EQ(global->syncResult([] { return std::this_thread::get_id(); }),
              std::this_thread::get_id());
}

TEST_F(QtDispatchTest, TheMainQueueRunsOnTheMainThreadAlsoWhenAWorkerWaitsForIt) {
    auto worker = dispatch->makeSerialQueue("test.worker", QualityOfService::defaultQoS);
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    worker->async([&] {
        EXPECT_FALSE(dispatch->isMainThread());
        dispatch->mainQueue()->sync([&] { ranOnMain = dispatch->isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);

    // sync onto the main queue from the main thread runs at once instead of
    // waiting on itself.
    bool inline_ = false;
    dispatch->mainQueue()->sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);

    int delayed = 0;
    dispatch->mainQueue()->asyncAfter(std::chrono::milliseconds(20), [&] { ++delayed; });
    dispatch->mainQueue()->async([&] { delayed += 10; });
    EXPECT_TRUE(pumpUntil([&] { return delayed == 11; }));
}

TEST_F(QtDispatchTest, TimerSourcesFireUntilCancelledOrDropped) {
    auto queue = dispatch->makeSerialQueue("test.timer", QualityOfService::utility);
    std::atomic<int> fired{0};
    auto timer = dispatch->makeTimerSource(queue);
    timer->setEventHandler([&] { ++fired; });
    timer->schedule(MonotonicClock::now() + std::chrono::milliseconds(5),
                    std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fired, 0) << "a timer fires only after resume()";
    timer->resume();
    EXPECT_TRUE(TestDesktop::waitUntil([&] { return fired >= 3; }));
    timer->cancel();
    queue->sync([] {});
    const int atCancel = fired;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(fired, atCancel);
    EXPECT_TRUE(timer->isCancelled());

    // The queue is held until the dropped timer's deadline has passed, so it
    // cannot fire before the drop however long this thread is descheduled,
    // and its firing, already due, comes only after it.
    std::atomic<int> droppedFired{0};
    std::promise<void> release;
    queue->async([held = release.get_future().share()] { held.wait(); });
    auto dropped = dispatch->makeTimerSource(queue);
    dropped->setEventHandler([&] { ++droppedFired; });
    dropped->schedule(MonotonicClock::now() + std::chrono::milliseconds(10));
    dropped->resume();
    dropped.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    release.set_value();
    queue->sync([] {});
    EXPECT_EQ(droppedFired, 0);
}

TEST_F(QtDispatchTest, ConcurrentPerformRunsEveryIterationOnce) {
    std::vector<std::atomic<int>> counts(500);
    dispatch->concurrentPerform(counts.size(), [&](std::size_t i) { ++counts[i]; });
    for (const auto& count : counts) {
        EXPECT_EQ(count.load(), 1);
    }
    dispatch->concurrentPerform(0, [](std::size_t) { FAIL(); });
}

TEST_F(QtDispatchTest, RunLoopTimersFireOnTheMainThread) {
    int once = 0;
    auto oneShot = dispatch->scheduledTimer(std::chrono::milliseconds(5), false,
                                            [&](RunLoopTimer&) { ++once; });
    int repeated = 0;
    bool onMain = true;
    auto repeating =
        dispatch->scheduledTimer(std::chrono::milliseconds(5), true, [&](RunLoopTimer& timer) {
            onMain = onMain && dispatch->isMainThread();
            if (++repeated == 3) {
                timer.invalidate();
            }
        });
    EXPECT_TRUE(pumpUntil([&] { return once == 1 && repeated == 3; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(40));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_FALSE(repeating->isValid());
}

TEST_F(QtDispatchTest, WaitsBeyondAQtTimersRangeDoNotWrapIntoShortOnes) {
    // 2^32 + 1 ms: an int count of milliseconds would make it 1 ms.
    const std::chrono::milliseconds wrapsToOne{(1LL << 32) + 1};
    bool ranEarly = false;
    dispatch->mainQueue()->asyncAfter(wrapsToOne, [&] { ranEarly = true; });
    int fired = 0;
    auto timer = dispatch->scheduledTimer(wrapsToOne, false, [&](RunLoopTimer&) { ++fired; });
    bool ranSoon = false;
    dispatch->mainQueue()->asyncAfter(std::chrono::milliseconds(5), [&] { ranSoon = true; });
    EXPECT_TRUE(pumpUntil([&] { return ranSoon; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(40));
    EXPECT_FALSE(ranEarly);
    EXPECT_EQ(fired, 0);
    timer->invalidate();
}

}  // namespace
}  // namespace tessarine::test
