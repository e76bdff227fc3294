// Wall-clock instants as the store keeps them: seconds since 1970 UTC.
#pragma once

#include <chrono>
#include <cmath>

namespace tessarine {

using WallClock = std::chrono::system_clock;
using Date = WallClock::time_point;

// Seconds since 1970-01-01 00:00:00 UTC, as stored in DOUBLE columns.
inline double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// Values come from files (the profile database, settings, the log) and may be
// damaged: an instant beyond the clock's range saturates at its earliest or
// latest instant instead of overflowing, and NaN reads as 1970.
inline Date dateFromSecondsSince1970(double seconds) {
    using Ticks = WallClock::duration;
    const std::chrono::duration<double, Ticks::period> ticks{
        std::chrono::duration<double>(seconds)};
    // 2^63 and -2^63 are exact doubles; every double in between converts.
    constexpr double kLimit = 9223372036854775808.0;
    static_assert(sizeof(Ticks::rep) == 8);
    if (std::isnan(ticks.count())) {
        return Date{};
    }
    if (ticks.count() >= kLimit) {
        return Date::max();
    }
    if (ticks.count() < -kLimit) {
        return Date::min();
    }
    return Date(Ticks(static_cast<Ticks::rep>(ticks.count())));
}

// The earliest representable instant, used where "the distant past" is meant.
inline constexpr Date distantPast() {
    return Date::min();
}

}  // namespace tessarine
