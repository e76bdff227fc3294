/*
 * Reads the 32-bit items of a WM_NORMAL_HINTS value into X11SizeHints and works out which size a
 * window manager would grant. parse checks each flagged pair through pair, lets minimum and base
 * stand in for each other, and keeps a maximum only when it is not below the resulting minimum.
 * reachable clamps and rounds each axis on its own through reachableAxis, and withinReach compares
 * a current size with both that goal and the raw request.
 */
#include "Platform/X11/X11SizeHints.h"

#include <algorithm>
#include <cmath>

namespace tessarine {
namespace {

// WM_SIZE_HINTS flags and item positions (ICCCM 4.1.2.3).
constexpr std::uint32_t minSizeFlag = 1u << 4;
constexpr std::uint32_t maxSizeFlag = 1u << 5;
constexpr std::uint32_t resizeIncFlag = 1u << 6;
constexpr std::uint32_t baseSizeFlag = 1u << 8;
constexpr std::uint32_t gravityFlag = 1u << 9;
constexpr std::size_t minItem = 5;
constexpr std::size_t maxItem = 7;
constexpr std::size_t incItem = 9;
constexpr std::size_t baseItem = 15;
constexpr std::size_t gravityItem = 17;
constexpr std::size_t preIcccmCount = 15;
// Upper bound for every accepted size and increment; a larger value marks the pair as unusable.
constexpr std::uint32_t largest = 32767;  // X sizes are 16-bit

// The pair at `item` when the flag is set and both values lie in
// [lowest, largest].
std::optional<Size> pair(const std::vector<std::uint32_t>& values, std::uint32_t flag,
                         std::size_t item, std::uint32_t lowest) {
    // values[0] is the flags word, and parse has already checked that at least 15 items exist. The
    // size test keeps item + 1 in range: baseItem 15 needs 17 items, so a 15-item pre-ICCCM value
    // never yields a base.
    if ((values[0] & flag) == 0 || values.size() < item + 2) {
        return std::nullopt;
    }
    const std::uint32_t width = values[item];
    const std::uint32_t height = values[item + 1];
    // lowest is 0 for minimum and base and 1 for maximum and increment, so a zero increment never
    // reaches the division in reachableAxis.
    if (width < lowest || height < lowest || width > largest || height > largest) {
        return std::nullopt;
    }
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

// Example: requested 505, minimum 20, no maximum, increment 10, base 4 gives 4 + floor(501 / 10) *
// 10 = 504. With minimum 30 and requested 30, rounding gives 24, which is below the minimum, so
// one step is added back to give 34.
double reachableAxis(double requested, double minimum, std::optional<double> maximum,
                     double increment, double base) {
    double size = std::max(requested, minimum);
    if (maximum) {
        size = std::min(size, *maximum);
    }
    // An increment of 1, or a size at or below the base, skips rounding.
    if (increment > 1 && size > base) {
        size = base + std::floor((size - base) / increment) * increment;
        if (size < minimum) {
            size += increment;
        }
    }
    return size;
}

}  // namespace

X11SizeHints X11SizeHints::parse(const std::optional<std::vector<std::uint32_t>>& values) {
    X11SizeHints hints;
    if (!values || values->size() < preIcccmCount) {
        return hints;
    }
    const std::optional<Size> minimum = pair(*values, minSizeFlag, minItem, 0);
    const std::optional<Size> base = pair(*values, baseSizeFlag, baseItem, 0);
    // Each stands in for the other when only one is given.
    if (const auto lower = minimum ? minimum : base) {
        hints.minimum = Size{std::max(lower->width, 1.0), std::max(lower->height, 1.0)};
    }
    if (const auto origin = base ? base : minimum) {
        hints.base = *origin;
    }
    // This is checked against the minimum after its clamp to at least 1, so it must follow the
    // lines above.
    if (const auto maximum = pair(*values, maxSizeFlag, maxItem, 1);
        maximum && maximum->width >= hints.minimum.width &&
        maximum->height >= hints.minimum.height) {
        hints.maximum = maximum;
    }
    if (const auto increment = pair(*values, resizeIncFlag, incItem, 1)) {
        hints.increment = *increment;
    }
    // gravityItem 17 needs 18 items, so a 15-item value keeps gravity 1.
    if (((*values)[0] & gravityFlag) != 0 && values->size() > gravityItem &&
        (*values)[gravityItem] >= 1 && (*values)[gravityItem] <= 10) {
        hints.gravity = (*values)[gravityItem];
    }
    return hints;
}

Size X11SizeHints::reachable(const Size& requested) const {
    // Reads the chosen axis of the maximum through the member pointer, or gives none when there is
    // no maximum.
    const auto limit = [this](double Size::*axis) -> std::optional<double> {
        return maximum ? std::optional<double>((*maximum).*axis) : std::nullopt;
    };
    return Size{reachableAxis(requested.width, minimum.width, limit(&Size::width), increment.width,
                              base.width),
                reachableAxis(requested.height, minimum.height, limit(&Size::height),
                              increment.height, base.height)};
}

bool X11SizeHints::withinReach(const Size& requested, const Size& current) const {
    const Size goal = reachable(requested);
    // One increment is the tolerance. With increment 10, goal 504 and current 510, the gap of 6
    // counts as near. With increment 1, integer sizes must match exactly.
    const auto near = [](double a, double b, double step) { return std::abs(a - b) < step; };
    return (near(current.width, goal.width, increment.width) ||
            near(current.width, requested.width, increment.width)) &&
           (near(current.height, goal.height, increment.height) ||
            near(current.height, requested.height, increment.height));
}

}  // namespace tessarine
