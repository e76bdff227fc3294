// Queues on Qt's event loop and on worker threads, and the timers built on them.
#include "Platform/X11/QtDispatch.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <queue>
#include <vector>

namespace tessarine {
namespace {

// The longest interval a Qt timer takes (its milliseconds are an int).
constexpr std::chrono::milliseconds longestTimer{std::numeric_limits<int>::max()};

// The main queue: blocks are posted to an object living on the main thread.
class MainQueue : public DispatchQueue {
  public:
    MainQueue(QObject* context, std::thread::id mainThread)
        : context_(context), mainThread_(mainThread) {}

    std::string label() const override { return "com.apple.main-thread"; }
    QualityOfService qualityOfService() const override { return QualityOfService::userInteractive; }
    void async(DispatchBlock block) override {
        QMetaObject::invokeMethod(context_, std::move(block), Qt::QueuedConnection);
    }
    void asyncAfter(Duration delay, DispatchBlock block) override {
        const MonotonicTime deadline = MonotonicClock::now() + std::max(delay, Duration::zero());
        QObject* context = context_;
        QMetaObject::invokeMethod(
            context_,
            [context, deadline, block = std::move(block)]() mutable {
                armTimer(context, deadline, std::move(block));
            },
            Qt::QueuedConnection);
    }
    void sync(DispatchBlock block) override {
        if (std::this_thread::get_id() == mainThread_) {
            block();  // waiting on ourselves would never end
            return;
        }
        QMetaObject::invokeMethod(context_, std::move(block), Qt::BlockingQueuedConnection);
    }

  private:
    // Qt timers count milliseconds in an int: a longer wait is taken in
    // steps that each fit, so it never wraps into a short one.
    static void armTimer(QObject* context, MonotonicTime deadline, DispatchBlock block) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(deadline - MonotonicClock::now(), Duration::zero()));
        if (remaining > longestTimer) {
            QTimer::singleShot(longestTimer, Qt::PreciseTimer, context,
                               [context, deadline, block = std::move(block)]() mutable {
                                   armTimer(context, deadline, std::move(block));
                               });
            return;
        }
        QTimer::singleShot(remaining, Qt::PreciseTimer, context, std::move(block));
    }

    QObject* context_;
    std::thread::id mainThread_;
};

// A queue run by `threadCount` worker threads: one makes a serial queue. The
// pending blocks live in a state shared with the threads, so a queue whose
// last reference goes inside one of its own blocks ends cleanly: that thread
// is detached and still owns the state until it returns.
// A worker's name as the system shows it (15 bytes at most): the label's
// last part, "capture" for "org.tessarine.capture", so that a tool listing a
// process's threads tells which queue each one serves.
std::string threadName(const std::string& label) {
    return label.substr(label.rfind('.') + 1).substr(0, 15);
}

class WorkerQueue : public DispatchQueue {
  public:
    WorkerQueue(std::string label, QualityOfService qos, std::size_t threadCount)
        : label_(std::move(label)), qos_(qos), state_(std::make_shared<State>()) {
        for (std::size_t i = 0; i < threadCount; ++i) {
            workers_.emplace_back([state = state_, name = threadName(label_)] {
                ::pthread_setname_np(::pthread_self(), name.c_str());
                work(*state);
            });
        }
    }
    ~WorkerQueue() override { shutDown(); }

    // Lets the running blocks finish, drops the pending ones and ends the
    // threads. Blocks queued later are dropped unrun, and sync() runs its
    // block on the caller. Idempotent; any thread.
    void shutDown() {
        std::vector<DispatchBlock> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            dropped = takePending(*state_);
        }
        state_->wake.notify_all();
        // Off the lock: a dropped block may hold the last reference to an
        // object that owns this very queue.
        dropped.clear();
        std::lock_guard lock(joinMutex_);
        for (std::thread& worker : workers_) {
            if (!worker.joinable()) {
                continue;
            }
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }

    std::string label() const override { return label_; }
    QualityOfService qualityOfService() const override { return qos_; }
    void async(DispatchBlock block) override { enqueue(MonotonicClock::now(), std::move(block)); }
    void asyncAfter(Duration delay, DispatchBlock block) override {
        enqueue(MonotonicClock::now() + std::max(delay, Duration::zero()), std::move(block));
    }
    void sync(DispatchBlock block) override {
        // A queue shut down before the wrapper ran drops it: the promise then
        // breaks, the wait ends, and the caller runs the block itself.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        enqueue(MonotonicClock::now(), [&block, ran, done] {
            ran->store(true);
            block();
            done->set_value();
        });
        done.reset();
        finished.wait();
        if (!ran->load()) {
            block();
        }
    }

  private:
    struct Entry {
        MonotonicTime deadline;
        std::uint64_t order = 0;
        DispatchBlock block;
        bool operator>(const Entry& other) const {
            return deadline != other.deadline ? deadline > other.deadline : order > other.order;
        }
    };
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> pending;
        std::uint64_t nextOrder = 0;
        bool stopping = false;
    };

    // Under the state's lock.
    static std::vector<DispatchBlock> takePending(State& state) {
        std::vector<DispatchBlock> taken;
        while (!state.pending.empty()) {
            // top() is const; the entry is popped right after its block is taken.
            taken.push_back(std::move(const_cast<Entry&>(state.pending.top()).block));
            state.pending.pop();
        }
        return taken;
    }

    void enqueue(MonotonicTime deadline, DispatchBlock block) {
        // Once the block is queued it may run and drop the queue's last
        // reference before this thread wakes the worker: only the shared
        // state, held here, may be touched after the push.
        const std::shared_ptr<State> state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (!state->stopping) {
                state->pending.push(Entry{deadline, state->nextOrder++, std::move(block)});
            }
        }
        // A block refused by a stopped queue is released here, off the lock.
        block = nullptr;
        state->wake.notify_one();
    }

    static void work(State& state) {
        std::unique_lock lock(state.mutex);
        while (!state.stopping) {
            if (state.pending.empty()) {
                state.wake.wait(lock);
                continue;
            }
            const MonotonicTime deadline = state.pending.top().deadline;
            if (deadline > MonotonicClock::now()) {
                state.wake.wait_until(lock, deadline);
                continue;
            }
            // top() is const; the entry is popped right after its block is taken.
            DispatchBlock block = std::move(const_cast<Entry&>(state.pending.top()).block);
            state.pending.pop();
            lock.unlock();
            block();
            block = nullptr;  // captured references are released off the lock too
            lock.lock();
        }
    }

    std::string label_;
    QualityOfService qos_;
    std::shared_ptr<State> state_;
    std::mutex joinMutex_;
    std::vector<std::thread> workers_;
};

// A timer source: each arming posts one delayed block that carries the arming's
// generation, so a reschedule or cancel makes earlier postings do nothing.
class QueueTimer : public DispatchSourceTimer, public std::enable_shared_from_this<QueueTimer> {
  public:
    explicit QueueTimer(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}

    void schedule(MonotonicTime deadline, std::optional<Duration> repeating,
                  Duration /*leeway*/) override {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
        repeating_ = repeating;
        scheduled_ = true;
        ++generation_;
        armLocked();
    }
    void setEventHandler(DispatchBlock handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void resume() override {
        std::lock_guard lock(mutex_);
        if (!resumed_) {
            resumed_ = true;
            armLocked();
        }
    }
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        ++generation_;
    }
    bool isCancelled() const override {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

  private:
    void armLocked() {
        if (!resumed_ || !scheduled_ || cancelled_) {
            return;
        }
        const std::uint64_t generation = generation_;
        std::weak_ptr<QueueTimer> weak = weak_from_this();
        queue_->asyncAfter(deadline_ - MonotonicClock::now(), [weak, generation] {
            if (auto self = weak.lock()) {
                self->fire(generation);
            }
        });
    }
    void fire(std::uint64_t generation) {
        DispatchBlock handler;
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_ || cancelled_) {
                return;
            }
            handler = handler_;
            if (repeating_) {
                deadline_ += std::max(*repeating_, Duration(1));
                ++generation_;
                armLocked();
            } else {
                scheduled_ = false;
            }
        }
        if (handler) {
            handler();
        }
    }

    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    DispatchBlock handler_;
    MonotonicTime deadline_{};
    std::optional<Duration> repeating_;
    std::uint64_t generation_ = 0;
    bool scheduled_ = false;
    bool resumed_ = false;
    bool cancelled_ = false;
};

}  // namespace

// A QTimer on the main thread. Created and used there only.
class QtDispatch::MainTimer : public RunLoopTimer,
                              public std::enable_shared_from_this<QtDispatch::MainTimer> {
  public:
    MainTimer(QtDispatch& owner, RunLoopTimerBlock block)
        : owner_(owner), block_(std::move(block)) {}

    void start(Duration interval, bool repeats) {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeats);
        // Beyond a Qt timer's range the interval is cut to it rather than wrapped.
        timer_->setInterval(std::min(
            std::chrono::ceil<std::chrono::milliseconds>(std::max(interval, Duration::zero())),
            longestTimer));
        QObject::connect(timer_.get(), &QTimer::timeout, [this, repeats] {
            // The block may invalidate the timer; keep it alive until it returns.
            std::shared_ptr<MainTimer> self = shared_from_this();
            block_(*this);
            if (!repeats) {
                invalidate();
            }
        });
        timer_->start();
    }
    void invalidate() override {
        if (!valid_.exchange(false)) {
            return;
        }
        if (timer_) {
            timer_->stop();
        }
        std::shared_ptr<RunLoopTimer> self = shared_from_this();
        std::lock_guard lock(owner_.mutex_);
        owner_.timers_.erase(self);
    }
    bool isValid() const override { return valid_.load(); }

  private:
    QtDispatch& owner_;
    RunLoopTimerBlock block_;
    std::unique_ptr<QTimer> timer_;
    std::atomic<bool> valid_{true};
};

QtDispatch::QtDispatch()
    : mainThread_(std::this_thread::get_id()), context_(std::make_unique<QObject>()) {
    main_ = std::make_shared<MainQueue>(context_.get(), mainThread_);
}

QtDispatch::~QtDispatch() {
    std::lock_guard lock(mutex_);
    timers_.clear();
}

std::shared_ptr<DispatchQueue> QtDispatch::mainQueue() {
    return main_;
}

std::shared_ptr<DispatchQueue> QtDispatch::makeSerialQueue(std::string label,
                                                           QualityOfService qos) {
    std::lock_guard lock(mutex_);
    return makeWorkerQueueLocked(std::move(label), qos, 1);
}

std::shared_ptr<DispatchQueue> QtDispatch::globalQueue(QualityOfService qos) {
    std::lock_guard lock(mutex_);
    auto& queue = globals_[qos];
    if (!queue) {
        const std::size_t threads =
            std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
        queue = makeWorkerQueueLocked("com.apple.root.global", qos, threads);
    }
    return queue;
}

std::shared_ptr<DispatchQueue> QtDispatch::makeWorkerQueueLocked(std::string label,
                                                                 QualityOfService qos,
                                                                 std::size_t threads) {
    auto queue = std::make_shared<WorkerQueue>(std::move(label), qos, threads);
    if (shutDown_) {
        queue->shutDown();
    }
    std::erase_if(workerQueues_,
                  [](const std::weak_ptr<DispatchQueue>& known) { return known.expired(); });
    workerQueues_.push_back(queue);
    return queue;
}

void QtDispatch::shutDown() {
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        for (const std::weak_ptr<DispatchQueue>& known : workerQueues_) {
            if (auto queue = known.lock()) {
                queues.push_back(std::move(queue));
            }
        }
    }
    // Off the lock: a block still finishing may be creating a queue.
    for (const std::shared_ptr<DispatchQueue>& queue : queues) {
        static_cast<WorkerQueue&>(*queue).shutDown();
    }
}

std::shared_ptr<DispatchSourceTimer> QtDispatch::makeTimerSource(
    std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<QueueTimer>(std::move(queue));
}

void QtDispatch::concurrentPerform(std::size_t iterations,
                                   const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < iterations; i = next++) {
            body(i);
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(iterations, std::max(1u, std::thread::hardware_concurrency())) -
        (iterations > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) {
        threads.emplace_back(drain);
    }
    drain();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

std::shared_ptr<RunLoopTimer> QtDispatch::scheduledTimer(Duration interval, bool repeats,
                                                         RunLoopTimerBlock block) {
    auto timer = std::make_shared<MainTimer>(*this, std::move(block));
    {
        std::lock_guard lock(mutex_);
        timers_.insert(timer);
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [timer, interval, repeats] {
            if (timer->isValid()) {
                timer->start(interval, repeats);
            }
        },
        Qt::QueuedConnection);
    return timer;
}

bool QtDispatch::isMainThread() {
    return std::this_thread::get_id() == mainThread_;
}

}  // namespace tessarine
