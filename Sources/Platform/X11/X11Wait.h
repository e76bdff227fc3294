// Waiting, bounded, for the window manager to apply a request: it works
// asynchronously and tells nobody when it is done, so the result is polled
// with a growing pause (short at first, since openbox needs well under a
// millisecond per window; longer later, so a refused request does not keep
// the window manager busy answering reads).
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace tessarine::X11Wait {

// Calls `applied` until it returns true or `timeout` has passed; true when it
// returned true.
template <typename Predicate>
bool until(Predicate&& applied, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(100);
    while (true) {
        if (applied()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

}  // namespace tessarine::X11Wait
