// The application's user defaults: a persistent map from key to a typed
// value (Boolean, text, date, number).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/PlatformValue.h"
#include "TessarineCore/Model/Date.h"

namespace tessarine {

// Safe from any thread; a write is visible to every later read. Storage
// failures are absorbed (the store is taken as always available).
class UserDefaults {
  public:
    virtual ~UserDefaults() = default;

    // The stored value, none when absent.
    virtual std::optional<PlatformValue> object(std::string_view key) = 0;
    virtual void set(std::string_view key, const PlatformValue& value) = 0;
    virtual void removeObject(std::string_view key) = 0;

    // Typed reads: absent or of another type reads as false / none.
    bool boolForKey(std::string_view key) {
        const auto value = object(key);
        return value && value->boolValue().value_or(false);
    }
    std::optional<std::string> stringForKey(std::string_view key) {
        const auto value = object(key);
        return value ? value->stringValue() : std::nullopt;
    }
    std::optional<Date> dateForKey(std::string_view key) {
        const auto value = object(key);
        return value ? value->dateValue() : std::nullopt;
    }

    void setBool(std::string_view key, bool value) { set(key, PlatformValue::boolean(value)); }
    void setString(std::string_view key, std::string value) {
        set(key, PlatformValue::string(std::move(value)));
    }
    void setDate(std::string_view key, Date value) { set(key, PlatformValue::date(value)); }
};

}  // namespace tessarine
