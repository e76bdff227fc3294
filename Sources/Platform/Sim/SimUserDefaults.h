// In-memory user defaults.
#pragma once

#include <map>
#include <string>

#include "Platform/UserDefaults.h"

namespace tessarine {

class SimUserDefaults final : public UserDefaults {
  public:
    std::optional<PlatformValue> object(std::string_view key) override;
    void set(std::string_view key, const PlatformValue& value) override;
    void removeObject(std::string_view key) override;

    // Everything stored, for inspection.
    const std::map<std::string, PlatformValue, std::less<>>& values() const { return values_; }

  private:
    // std::less<> lets find take a string_view directly, with no temporary std::string; the map is
    // ordered by key.
    std::map<std::string, PlatformValue, std::less<>> values_;
};

}  // namespace tessarine
