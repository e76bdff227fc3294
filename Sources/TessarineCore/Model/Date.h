// Wall-clock instants as the store keeps them: seconds since 1970 UTC.
#pragma once

#include <chrono>

namespace tessarine {

using WallClock = std::chrono::system_clock;
using Date = WallClock::time_point;

// Seconds since 1970-01-01 00:00:00 UTC, as stored in DOUBLE columns.
inline double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

inline Date dateFromSecondsSince1970(double seconds) {
    return Date(
        std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds)));
}

// The earliest representable instant, used where "the distant past" is meant.
inline constexpr Date distantPast() {
    return Date::min();
}

}  // namespace tessarine
