// The real clocks: steady_clock for durations, the system clock for dates.
#pragma once

#include "Platform/Clock.h"

namespace tessarine {

// Stateless; any thread.
class SystemClock : public Clock {
  public:
    MonotonicTime now() override { return MonotonicClock::now(); }
    Date dateNow() override { return WallClock::now(); }
};

}  // namespace tessarine
