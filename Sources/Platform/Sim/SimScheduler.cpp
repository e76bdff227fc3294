// SimScheduler: virtual time, the ordered task set, and the queue, timer
// source and run-loop timer types that feed it.
#include "Platform/Sim/SimScheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tessarine {

namespace {

[[noreturn]] void failMisuse(const std::string& message) {
    std::fprintf(stderr, "SimScheduler: %s\n", message.c_str());
    std::abort();
}

// Restores the running queue when a block returns or throws.
class CurrentQueueScope {
  public:
    CurrentQueueScope(SimQueue*& slot, SimQueue* queue) : slot_(slot), saved_(slot) {
        slot_ = queue;
    }
    ~CurrentQueueScope() { slot_ = saved_; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

  private:
    SimQueue*& slot_;
    SimQueue* saved_;
};

}  // namespace

// A serial queue of the scheduler. It outlives its scheduler safely: calls
// made after the scheduler is gone do nothing.
class SimQueue final : public DispatchQueue, public std::enable_shared_from_this<SimQueue> {
  public:
    SimQueue(SimScheduler& scheduler, std::weak_ptr<int> schedulerAlive, std::string label,
             QualityOfService qos, bool isMain)
        : scheduler_(scheduler),
          schedulerAlive_(std::move(schedulerAlive)),
          label_(std::move(label)),
          qos_(qos),
          isMain_(isMain) {}

    std::string label() const override { return label_; }
    QualityOfService qualityOfService() const override { return qos_; }
    bool isMain() const { return isMain_; }

    void async(DispatchBlock block) override { asyncAfter(Duration::zero(), std::move(block)); }
    void asyncAfter(Duration delay, DispatchBlock block) override {
        if (schedulerAlive_.expired()) {
            return;
        }
        scheduler_.enqueue(shared_from_this(), scheduler_.now() + std::max(delay, Duration::zero()),
                           std::move(block));
    }
    void sync(DispatchBlock block) override {
        if (schedulerAlive_.expired()) {
            return;
        }
        scheduler_.runSync(*this, block);
    }

  private:
    SimScheduler& scheduler_;
    std::weak_ptr<int> schedulerAlive_;
    std::string label_;
    QualityOfService qos_;
    bool isMain_;
};

// A dispatch timer source. Each arming queues one block that fires only if
// the timer is still alive, not cancelled and not rescheduled since.
class SimTimerSource final : public DispatchSourceTimer,
                             public std::enable_shared_from_this<SimTimerSource> {
  public:
    SimTimerSource(SimScheduler& scheduler, std::weak_ptr<int> schedulerAlive,
                   std::shared_ptr<DispatchQueue> queue)
        : scheduler_(scheduler),
          schedulerAlive_(std::move(schedulerAlive)),
          queue_(std::move(queue)) {}

    void schedule(MonotonicTime deadline, std::optional<Duration> repeating,
                  Duration /*leeway*/) override {
        deadline_ = deadline;
        // A non-positive interval would fire forever at one instant.
        repeating_ = repeating && *repeating > Duration::zero() ? repeating : std::nullopt;
        ++generation_;
        if (resumed_ && !cancelled_) {
            arm();
        }
    }
    void setEventHandler(DispatchBlock handler) override { handler_ = std::move(handler); }
    void resume() override {
        if (resumed_ || cancelled_) {
            return;
        }
        resumed_ = true;
        arm();
    }
    void cancel() override {
        cancelled_ = true;
        ++generation_;
    }
    bool isCancelled() const override { return cancelled_; }

  private:
    void arm() {
        if (!deadline_ || schedulerAlive_.expired()) {
            return;
        }
        std::weak_ptr<SimTimerSource> weak = weak_from_this();
        const std::uint64_t generation = generation_;
        const Duration delay = *deadline_ - scheduler_.now();
        queue_->asyncAfter(delay, [weak, generation] {
            if (auto self = weak.lock()) {
                self->fire(generation);
            }
        });
    }
    void fire(std::uint64_t generation) {
        if (cancelled_ || generation != generation_) {
            return;
        }
        if (repeating_) {
            // The next firing counts from this deadline, not from when the
            // handler ran, so a repeating timer does not drift.
            // Missed firings coalesce into this one.
            do {
                deadline_ = *deadline_ + *repeating_;
            } while (*deadline_ <= scheduler_.now());
            arm();
        } else {
            deadline_.reset();
        }
        if (handler_) {
            DispatchBlock handler = handler_;
            handler();
        }
    }

    SimScheduler& scheduler_;
    std::weak_ptr<int> schedulerAlive_;
    std::shared_ptr<DispatchQueue> queue_;
    DispatchBlock handler_;
    std::optional<MonotonicTime> deadline_;
    std::optional<Duration> repeating_;
    bool resumed_ = false;
    bool cancelled_ = false;
    std::uint64_t generation_ = 0;
};

// A main-run-loop timer; the scheduler keeps it alive until invalidated.
class SimRunLoopTimer final : public RunLoopTimer,
                              public std::enable_shared_from_this<SimRunLoopTimer> {
  public:
    SimRunLoopTimer(SimScheduler& scheduler, std::weak_ptr<int> schedulerAlive, Duration interval,
                    bool repeats, RunLoopTimerBlock block)
        : scheduler_(scheduler),
          schedulerAlive_(std::move(schedulerAlive)),
          interval_(interval),
          repeats_(repeats),
          block_(std::move(block)) {}

    void start() {
        fireDate_ = scheduler_.now() + interval_;
        arm();
    }
    void invalidate() override {
        if (!valid_) {
            return;
        }
        valid_ = false;
        if (!schedulerAlive_.expired()) {
            scheduler_.liveRunLoopTimers_.erase(shared_from_this());
        }
    }
    bool isValid() const override { return valid_; }

  private:
    void arm() {
        std::weak_ptr<SimRunLoopTimer> weak = weak_from_this();
        scheduler_.mainQueue()->asyncAfter(fireDate_ - scheduler_.now(), [weak] {
            if (auto self = weak.lock()) {
                self->fire();
            }
        });
    }
    void fire() {
        if (!valid_) {
            return;
        }
        auto keepAlive = shared_from_this();
        if (repeats_) {
            fireDate_ += interval_;
            arm();
        }
        block_(*this);
        if (!repeats_) {
            invalidate();
        }
    }

    SimScheduler& scheduler_;
    std::weak_ptr<int> schedulerAlive_;
    Duration interval_;
    bool repeats_;
    RunLoopTimerBlock block_;
    MonotonicTime fireDate_;
    bool valid_ = true;
};

namespace {

// Stands in for the scheduler in weak references held by its queues and
// timers, which may outlive it.
std::shared_ptr<int> makeLifetimeToken() {
    return std::make_shared<int>(0);
}

}  // namespace

SimScheduler::SimScheduler(Date startDate)
    : now_(MonotonicTime(std::chrono::hours(1000))),
      startTime_(now_),
      startDate_(startDate),
      lifetime_(makeLifetimeToken()) {
    main_ = std::make_shared<SimQueue>(*this, lifetime_, "main", QualityOfService::userInteractive,
                                       true);
}

SimScheduler::~SimScheduler() {
    discardPendingTasks();
    lifetime_.reset();
    tasks_.clear();
    liveRunLoopTimers_.clear();
}

void SimScheduler::discardPendingTasks() {
    // Releasing a block may release an object that queues more work: take the
    // set out first, and repeat until nothing new arrives.
    while (!tasks_.empty() || !liveRunLoopTimers_.empty()) {
        std::set<Task> dropped;
        dropped.swap(tasks_);
        std::set<std::shared_ptr<RunLoopTimer>> timers;
        timers.swap(liveRunLoopTimers_);
    }
}

Date SimScheduler::dateNow() {
    return startDate_ + std::chrono::duration_cast<WallClock::duration>(now_ - startTime_) +
           std::chrono::duration_cast<WallClock::duration>(wallOffset_);
}

std::shared_ptr<DispatchQueue> SimScheduler::mainQueue() {
    return main_;
}

std::shared_ptr<DispatchQueue> SimScheduler::makeSerialQueue(std::string label,
                                                             QualityOfService qos) {
    return std::make_shared<SimQueue>(*this, lifetime_, std::move(label), qos, false);
}

std::shared_ptr<DispatchQueue> SimScheduler::globalQueue(QualityOfService qos) {
    // Concurrent on a real desktop; here one serial queue per class, which is
    // one of the orders a concurrent queue may take.
    const auto index = static_cast<std::size_t>(qos);
    if (globals_.size() <= index) {
        globals_.resize(index + 1);
    }
    if (!globals_[index]) {
        globals_[index] = std::make_shared<SimQueue>(*this, lifetime_,
                                                     "global." + std::to_string(index), qos, false);
    }
    return globals_[index];
}

std::shared_ptr<DispatchSourceTimer> SimScheduler::makeTimerSource(
    std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<SimTimerSource>(*this, lifetime_, std::move(queue));
}

void SimScheduler::concurrentPerform(std::size_t iterations,
                                     const std::function<void(std::size_t)>& body) {
    for (std::size_t i = 0; i < iterations; ++i) {
        body(i);
    }
}

std::shared_ptr<RunLoopTimer> SimScheduler::scheduledTimer(Duration interval, bool repeats,
                                                           RunLoopTimerBlock block) {
    // Run-loop timers take at least a tenth of a millisecond.
    const Duration minimum = std::chrono::microseconds(100);
    auto timer = std::make_shared<SimRunLoopTimer>(*this, lifetime_, std::max(interval, minimum),
                                                   repeats, std::move(block));
    liveRunLoopTimers_.insert(timer);
    timer->start();
    return timer;
}

bool SimScheduler::isMainThread() {
    return current_ == nullptr || current_ == main_.get();
}

std::size_t SimScheduler::runUntilIdle() {
    // A block that advanced the clock itself made later blocks due: idle is
    // when nothing is due at the time the clock shows once they have run.
    std::size_t ran = 0;
    for (;;) {
        const MonotonicTime at = now_;
        ran += runDue(at);
        if (now_ == at) {
            return ran;
        }
    }
}

std::size_t SimScheduler::advance(Duration duration) {
    const MonotonicTime target = now_ + std::max(duration, Duration::zero());
    const std::size_t ran = runDue(target);
    now_ = std::max(now_, target);
    return ran;
}

std::optional<MonotonicTime> SimScheduler::nextDueTime() const {
    if (tasks_.empty()) {
        return std::nullopt;
    }
    return tasks_.begin()->due;
}

std::string SimScheduler::currentQueueLabel() const {
    return current_ != nullptr ? current_->label() : std::string();
}

void SimScheduler::enqueue(std::shared_ptr<SimQueue> queue, MonotonicTime due,
                           DispatchBlock block) {
    tasks_.insert(Task{std::max(due, now_), nextSequence_++, std::move(queue),
                       std::make_shared<DispatchBlock>(std::move(block))});
}

void SimScheduler::runSync(SimQueue& queue, const DispatchBlock& block) {
    if (current_ == &queue || (queue.isMain() && isMainThread())) {
        failMisuse("sync onto the queue \"" + queue.label() + "\" from itself deadlocks");
    }
    if (queue.isMain()) {
        failMisuse("sync onto the main queue from \"" + currentQueueLabel() +
                   "\": background queues must never wait for the main thread");
    }
    // A serial queue runs what was submitted before the sync first.
    const std::uint64_t limit = nextSequence_;
    for (;;) {
        const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& task) {
            return task.queue.get() == &queue && task.due <= now_ && task.sequence < limit;
        });
        if (it == tasks_.end()) {
            break;
        }
        runTask(*it);
    }
    CurrentQueueScope scope(current_, &queue);
    block();
}

std::size_t SimScheduler::runDue(MonotonicTime limit) {
    std::size_t ran = 0;
    while (runNextDue(limit)) {
        ++ran;
    }
    return ran;
}

bool SimScheduler::runNextDue(MonotonicTime limit) {
    // A queue whose block is still running (it advanced the clock itself)
    // runs nothing else until that block returns: its later blocks wait, as
    // on a serial queue.
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& task) {
        return task.due > limit || !isRunning(*task.queue);
    });
    if (it == tasks_.end() || it->due > limit) {
        return false;
    }
    const Task task = *it;
    now_ = std::max(now_, task.due);
    runTask(task);
    return true;
}

bool SimScheduler::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!runNextDue(now_)) {
            return done();
        }
    }
    return true;
}

bool SimScheduler::isRunning(const SimQueue& queue) const {
    return std::find(running_.begin(), running_.end(), &queue) != running_.end();
}

void SimScheduler::runTask(const Task& taskRef) {
    const Task task = taskRef;
    tasks_.erase(task);
    CurrentQueueScope scope(current_, task.queue.get());
    running_.push_back(task.queue.get());
    struct PopRunning {
        std::vector<const SimQueue*>& running;
        ~PopRunning() { running.pop_back(); }
    } popRunning{running_};
    (*task.block)();
}

}  // namespace tessarine
