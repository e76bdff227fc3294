// Turns a saved Space index into the Space a restored window is moved to,
// given how many Spaces its display has now.
#pragma once

#include <cstdint>
#include <optional>

namespace tessarine::SpaceTarget {

// Absent (no move) without a saved index or when the display reports no
// Space; otherwise the saved index, capped at the last Space. Stateless.
std::optional<std::int64_t> resolve(std::optional<std::int64_t> savedSpaceIndex,
                                    std::int64_t availableSpaceCount);

}  // namespace tessarine::SpaceTarget
