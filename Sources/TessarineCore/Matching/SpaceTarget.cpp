// A window saved on a Space that no longer exists goes to its display's last Space.
#include "TessarineCore/Matching/SpaceTarget.h"

#include <algorithm>

namespace tessarine::SpaceTarget {

std::optional<std::int64_t> resolve(std::optional<std::int64_t> savedSpaceIndex,
                                    std::int64_t availableSpaceCount) {
    if (!savedSpaceIndex || availableSpaceCount < 1) {
        return std::nullopt;
    }
    return std::min(*savedSpaceIndex, availableSpaceCount);
}

}  // namespace tessarine::SpaceTarget
