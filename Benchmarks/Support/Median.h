// The middle of a benchmark's rounds: one slow round (a busy machine, a
// window manager's hiccup) moves it less than it moves a mean.
#pragma once

#include <algorithm>
#include <vector>

namespace tessarine::test {

// The middle value of `values` (the upper one of an even count); `values`
// must not be empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace tessarine::test
