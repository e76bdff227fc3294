// Dispatch: the main queue, serial queues, delayed and cancellable work,
// timer sources, parallel loops and main-run-loop timers.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Clock.h"

namespace tessarine {

enum class QualityOfService { userInteractive, userInitiated, defaultQoS, utility, background };

using DispatchBlock = std::function<void()>;

// A block that can be cancelled before it runs. Cancelling does not stop a
// run that has begun. Thread-safe.
class DispatchWorkItem {
  public:
    explicit DispatchWorkItem(DispatchBlock block) : block_(std::move(block)) {}

    // Runs the block unless cancelled.
    void perform() {
        if (!cancelled_.load() && block_) {
            block_();
        }
    }
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

  private:
    DispatchBlock block_;
    std::atomic<bool> cancelled_{false};
};

// A queue that runs its blocks one at a time, in submission order (for
// asyncAfter: in deadline order). All operations are safe from any thread.
// The main queue runs on the main thread.
class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;

    virtual std::string label() const = 0;
    virtual QualityOfService qualityOfService() const = 0;

    virtual void async(DispatchBlock block) = 0;
    // Runs the block once `delay` has passed on the monotonic clock.
    virtual void asyncAfter(Duration delay, DispatchBlock block) = 0;
    // Runs the block on this queue after everything submitted before it, and
    // waits for it. Never call it on the queue itself (that deadlocks), and
    // never onto the main queue from a background queue.
    virtual void sync(DispatchBlock block) = 0;

    void async(std::shared_ptr<DispatchWorkItem> item) {
        async([item = std::move(item)] { item->perform(); });
    }
    void asyncAfter(Duration delay, std::shared_ptr<DispatchWorkItem> item) {
        asyncAfter(delay, [item = std::move(item)] { item->perform(); });
    }

    // sync with a result.
    template <typename Function>
    auto syncResult(Function&& function) -> decltype(function()) {
        std::optional<decltype(function())> result;
        sync([&] { result.emplace(function()); });
        return std::move(*result);
    }
};

// A timer that runs its handler on its queue. Created suspended; nothing fires
// before resume(). It fires while referenced: dropping the last reference
// stops it like cancel().
class DispatchSourceTimer {
  public:
    virtual ~DispatchSourceTimer() = default;

    // First firing at `deadline`, then every `repeating` when given (one-shot
    // otherwise). Rescheduling replaces the earlier schedule. Leeway is a hint.
    virtual void schedule(MonotonicTime deadline, std::optional<Duration> repeating = std::nullopt,
                          Duration leeway = Duration::zero()) = 0;
    virtual void setEventHandler(DispatchBlock handler) = 0;
    virtual void resume() = 0;
    // No firing starts after cancel() returns; idempotent.
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

// A main-run-loop timer (NSTimer). The run loop keeps it alive until it is
// invalidated (a one-shot timer invalidates itself after firing).
class RunLoopTimer {
  public:
    virtual ~RunLoopTimer() = default;
    // Main thread.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

using RunLoopTimerBlock = std::function<void(RunLoopTimer& timer)>;

class Dispatch {
  public:
    virtual ~Dispatch() = default;

    virtual std::shared_ptr<DispatchQueue> mainQueue() = 0;
    // A new serial queue. The label is for diagnostics.
    virtual std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label,
                                                           QualityOfService qos) = 0;
    // The shared concurrent queue of that quality of service.
    virtual std::shared_ptr<DispatchQueue> globalQueue(QualityOfService qos) = 0;

    // A suspended timer source whose handler runs on `queue`.
    virtual std::shared_ptr<DispatchSourceTimer> makeTimerSource(
        std::shared_ptr<DispatchQueue> queue) = 0;

    // Runs body(0) ... body(iterations - 1), possibly in parallel, and returns
    // when all have finished. The calling thread takes part, so a bounded pool
    // cannot starve.
    virtual void concurrentPerform(std::size_t iterations,
                                   const std::function<void(std::size_t)>& body) = 0;

    // A timer on the main run loop; the first firing after `interval`. Any thread.
    virtual std::shared_ptr<RunLoopTimer> scheduledTimer(Duration interval, bool repeats,
                                                         RunLoopTimerBlock block) = 0;

    // True on the thread that runs the main queue.
    virtual bool isMainThread() = 0;
};

}  // namespace tessarine
