// The runtime's queues and timers behind one gate that a test shuts before
// tearing the runtime down.
#include "GatedDispatch.h"

namespace tessarine::test {
namespace {

using Gate = GatedDispatch::Gate;

// Each wrapper holds its own reference to the gate, so a block still queued after the
// GatedDispatch is destroyed can still ask the gate and be turned away.
DispatchBlock gated(const std::shared_ptr<Gate>& gate, DispatchBlock block) {
    return [gate, block = std::move(block)] {
        // Once the gate is closed, the inner queue still runs the wrapper, but the block itself is
        // dropped.
        if (!gate->enter()) {
            return;
        }
        block();
        // Leaving only after the block returns keeps running_ above zero for the whole run, which
        // is what close() waits on.
        gate->leave();
    };
}

// A queue of the inner dispatch whose asynchronous blocks pass the gate.
class GatedQueue : public DispatchQueue {
  public:
    GatedQueue(std::shared_ptr<DispatchQueue> inner, std::shared_ptr<Gate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate)) {}

    std::string label() const override { return inner_->label(); }
    QualityOfService qualityOfService() const override { return inner_->qualityOfService(); }
    void async(DispatchBlock block) override { inner_->async(gated(gate_, std::move(block))); }
    void asyncAfter(Duration delay, DispatchBlock block) override {
        inner_->asyncAfter(delay, gated(gate_, std::move(block)));
    }
    // Passed on unwrapped, so a sync block is never counted and close() neither waits for it nor
    // stops it.
    void sync(DispatchBlock block) override { inner_->sync(std::move(block)); }

  private:
    std::shared_ptr<DispatchQueue> inner_;
    std::shared_ptr<Gate> gate_;
};

}  // namespace

// The check and the count happen under one lock. So each block either is counted before close()
// sets closed_, and close() then waits for it, or sees closed_ and never starts.
bool GatedDispatch::Gate::enter() {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    ++running_;
    return true;
}

void GatedDispatch::Gate::leave() {
    std::lock_guard lock(mutex_);
    // Only the last running block wakes close(). For example, with two running, the first leave
    // takes running_ to 1 and wakes no one.
    if (--running_ == 0) {
        idle_.notify_all();
    }
}

// Calling close() again returns at once when nothing runs. Calling it from inside a gated block
// would wait on that block's own count and never return.
void GatedDispatch::Gate::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [this] { return running_ == 0; });
}

GatedDispatch::GatedDispatch(Dispatch& inner) : inner_(inner), gate_(std::make_shared<Gate>()) {}

// Closing here means the queues and timers handed out, which may live longer, run none of their
// blocks afterwards.
GatedDispatch::~GatedDispatch() {
    close();
}

void GatedDispatch::close() {
    gate_->close();
}

// Every call makes a new wrapper, but all wrappers share the one gate.
std::shared_ptr<DispatchQueue> GatedDispatch::mainQueue() {
    return std::make_shared<GatedQueue>(inner_.mainQueue(), gate_);
}

std::shared_ptr<DispatchQueue> GatedDispatch::makeSerialQueue(std::string label,
                                                              QualityOfService qos) {
    return std::make_shared<GatedQueue>(inner_.makeSerialQueue(std::move(label), qos), gate_);
}

std::shared_ptr<DispatchQueue> GatedDispatch::globalQueue(QualityOfService qos) {
    return std::make_shared<GatedQueue>(inner_.globalQueue(qos), gate_);
}

std::shared_ptr<DispatchSourceTimer> GatedDispatch::makeTimerSource(
    std::shared_ptr<DispatchQueue> queue) {
    // The queue is one of ours, so the timer's firings pass the gate.
    return inner_.makeTimerSource(std::move(queue));
}

// Not gated: close() does not wait for these iterations.
void GatedDispatch::concurrentPerform(std::size_t iterations,
                                      const std::function<void(std::size_t)>& body) {
    inner_.concurrentPerform(iterations, body);
}

std::shared_ptr<RunLoopTimer> GatedDispatch::scheduledTimer(Duration interval, bool repeats,
                                                            RunLoopTimerBlock block) {
    // The same gating as gated(), with the timer passed through. A repeating timer keeps firing
    // after close(), but its handler does nothing.
    return inner_.scheduledTimer(interval, repeats,
                                 [gate = gate_, block = std::move(block)](RunLoopTimer& timer) {
                                     if (!gate->enter()) {
                                         return;
                                     }
                                     block(timer);
                                     gate->leave();
                                 });
}

bool GatedDispatch::isMainThread() {
    return inner_.isMainThread();
}

}  // namespace tessarine::test
