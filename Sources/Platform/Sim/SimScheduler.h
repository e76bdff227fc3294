// The simulated desktop's one deterministic scheduler: every queue, timer and
// run-loop timer runs here, on the test's thread, against a virtual clock that
// moves only when the test advances it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/Dispatch.h"

namespace tessarine {

class SimQueue;

// Single-threaded: every call comes from the test's thread, which counts as
// the main thread while no queued block runs. Blocks run only inside
// runUntilIdle() and advance() (and a sync's drain), one at a time, in the
// order of their due time and then of submission; a block that advances the
// clock runs others meanwhile, but none of its own queue. Both clocks move together:
// dateNow() - startDate == now() - startTime, always.
//
// Misuse that deadlocks a real desktop aborts here with a message: sync onto
// the queue that is running, and sync onto the main queue from another queue.
class SimScheduler final : public Dispatch, public Clock {
  public:
    // The wall clock starts at `startDate`; the monotonic clock at an
    // arbitrary fixed point.
    explicit SimScheduler(Date startDate = dateFromSecondsSince1970(1'798'761'600));  // 2027-01-01
    ~SimScheduler() override;
    SimScheduler(const SimScheduler&) = delete;
    SimScheduler& operator=(const SimScheduler&) = delete;

    // Clock
    MonotonicTime now() override { return now_; }
    Date dateNow() override;

    // Dispatch
    std::shared_ptr<DispatchQueue> mainQueue() override;
    std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label,
                                                   QualityOfService qos) override;
    std::shared_ptr<DispatchQueue> globalQueue(QualityOfService qos) override;
    std::shared_ptr<DispatchSourceTimer> makeTimerSource(
        std::shared_ptr<DispatchQueue> queue) override;
    void concurrentPerform(std::size_t iterations,
                           const std::function<void(std::size_t)>& body) override;
    std::shared_ptr<RunLoopTimer> scheduledTimer(Duration interval, bool repeats,
                                                 RunLoopTimerBlock block) override;
    bool isMainThread() override;

    // Test control.

    // Runs every block that is due now, including those that become due by
    // running others; the clock moves only as far as a block moves it (and
    // what is due then runs too). Returns how many ran.
    std::size_t runUntilIdle();
    // Runs what is due now, one block at a time, until `done` holds (asked
    // before each block) or nothing is due; returns whether `done` holds.
    bool runUntil(const std::function<bool()>& done);
    // Moves both clocks forward by `duration`, running each block when its due
    // time is reached (the clock reads that time while it runs), then runs
    // what is due at the end. Returns how many ran.
    std::size_t advance(Duration duration);
    template <typename Rep, typename Period>
    std::size_t advance(std::chrono::duration<Rep, Period> duration) {
        return advance(std::chrono::round<Duration>(duration));
    }
    // Moves the wall clock alone (a clock change by the user or NTP); the
    // monotonic clock and the pending work are unaffected.
    void shiftWallClock(Duration offset) { wallOffset_ += offset; }

    // Drops every pending block and run-loop timer without running them (the
    // objects they hold are released now). For tearing a desktop down.
    void discardPendingTasks();

    std::size_t pendingTaskCount() const { return tasks_.size(); }
    // The due time of the earliest pending block, or none.
    std::optional<MonotonicTime> nextDueTime() const;
    // The label of the queue whose block runs now; "" outside any block.
    std::string currentQueueLabel() const;

    // Used by the queues and timers of this scheduler.
    void enqueue(std::shared_ptr<SimQueue> queue, MonotonicTime due, DispatchBlock block);
    void runSync(SimQueue& queue, const DispatchBlock& block);

  private:
    struct Task {
        MonotonicTime due;
        std::uint64_t sequence = 0;
        std::shared_ptr<SimQueue> queue;
        // Shared so that a Task can be copied out of the ordered set.
        std::shared_ptr<DispatchBlock> block;
        bool operator<(const Task& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    std::size_t runDue(MonotonicTime limit);
    // Runs the first block due by `limit` whose queue is free; false when none is.
    bool runNextDue(MonotonicTime limit);
    void runTask(const Task& task);
    bool isRunning(const SimQueue& queue) const;

    MonotonicTime now_;
    MonotonicTime startTime_;
    Date startDate_;
    // Expires with the scheduler; its queues and timers may outlive it.
    std::shared_ptr<int> lifetime_;
    Duration wallOffset_{0};
    std::uint64_t nextSequence_ = 0;
    std::set<Task> tasks_;
    std::shared_ptr<SimQueue> main_;
    std::vector<std::shared_ptr<SimQueue>> globals_;
    // The queue whose block runs now; null while the test itself runs.
    SimQueue* current_ = nullptr;
    // The queues whose blocks are running, outermost first (a block that
    // advances the clock runs others inside it).
    std::vector<const SimQueue*> running_;
    // Run-loop timers are kept alive by the run loop until invalidated.
    std::set<std::shared_ptr<RunLoopTimer>> liveRunLoopTimers_;
    friend class SimRunLoopTimer;
};

}  // namespace tessarine
