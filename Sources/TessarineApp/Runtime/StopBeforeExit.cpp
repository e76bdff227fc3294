// One exit handler for the process, pointing at the living guard.
#include "TessarineApp/Runtime/StopBeforeExit.h"

#include <atomic>
#include <cstdlib>
#include <utility>

namespace tessarine {

namespace {

// Exit handlers run after the destructors of static objects built later than
// their registration, so the handler is registered as late as the guard, and
// everything the step touches lives on the heap or the main thread's stack.
std::atomic<StopBeforeExit*> current{nullptr};

}  // namespace

StopBeforeExit::StopBeforeExit(std::function<void()> stop)
    : stop_(std::move(stop)), owner_(std::this_thread::get_id()) {
    static const bool registered = std::atexit(&StopBeforeExit::atExit) == 0;
    (void)registered;
    current.store(this);
}

StopBeforeExit::~StopBeforeExit() {
    current.store(nullptr);
}

void StopBeforeExit::run() {
    if (auto stop = std::exchange(stop_, nullptr)) {
        stop();
    }
}

void StopBeforeExit::atExit() {
    StopBeforeExit* guard = current.load();
    if (guard != nullptr && guard->owner_ == std::this_thread::get_id()) {
        guard->run();
    }
}

}  // namespace tessarine
