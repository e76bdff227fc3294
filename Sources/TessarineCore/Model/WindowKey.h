// The window key: bundle identifier + "#" + decimal window index. It names a
// saved window across the restore engine, capture and the pending restore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarine {

inline std::string windowKey(std::string_view bundleId, std::int64_t windowIndex) {
    std::string key(bundleId);
    key += '#';
    key += std::to_string(windowIndex);
    return key;
}

}  // namespace tessarine
