// The two clocks the application reads: a monotonic one for durations
// (debounce, throttle, timers) and the wall clock for stored timestamps. Both
// come through the platform so that the simulated desktop can move them.
#pragma once

#include <chrono>

#include "TessarineCore/Model/Date.h"

namespace tessarine {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;
// Intervals and delays: whole nanoseconds, so that virtual time is exact.
using Duration = std::chrono::nanoseconds;

// Seconds as a Duration, rounded to the nearest nanosecond.
inline constexpr Duration durationFromSeconds(double seconds) {
    return std::chrono::round<Duration>(std::chrono::duration<double>(seconds));
}

inline constexpr double secondsOf(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Both readings are safe from any thread.
class Clock {
  public:
    virtual ~Clock() = default;

    // Monotonic now (never goes back; unrelated to the calendar).
    virtual MonotonicTime now() = 0;
    // The wall clock's now (Date()).
    virtual Date dateNow() = 0;
};

}  // namespace tessarine
