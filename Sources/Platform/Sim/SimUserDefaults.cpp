// SimUserDefaults: a map.
#include "Platform/Sim/SimUserDefaults.h"

namespace tessarine {

// Returns a copy of the stored value; a missing key gives none.
std::optional<PlatformValue> SimUserDefaults::object(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void SimUserDefaults::set(std::string_view key, const PlatformValue& value) {
    // Replaces any value already stored under the key.
    values_.insert_or_assign(std::string(key), value);
}

void SimUserDefaults::removeObject(std::string_view key) {
    // Removing a key that is not stored does nothing.
    if (const auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
    }
}

}  // namespace tessarine
