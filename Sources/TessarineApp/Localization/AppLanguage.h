// The user's choice of interface language: follow the system, or put one of
// the four catalog languages first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessarine {

class AppLanguage {
  public:
    // Declaration order is the order of `allCases()` and of the language picker.
    enum Value : std::uint8_t { system, en, ru, es, fa };

    constexpr AppLanguage(Value value) : value_(value) {}

    static constexpr std::array<AppLanguage, 5> allCases() { return {system, en, ru, es, fa}; }

    // The case whose raw value equals `text` exactly (letter case counts);
    // absent for any other text.
    static std::optional<AppLanguage> fromRawValue(std::string_view text);

    // "system", "en", "ru", "es" or "fa": stored in the user's settings, do
    // not change.
    std::string_view rawValue() const;

    constexpr Value value() const { return value_; }

    friend bool operator==(const AppLanguage&, const AppLanguage&) = default;

  private:
    Value value_;
};

}  // namespace tessarine

template <>
struct std::hash<tessarine::AppLanguage> {
    std::size_t operator()(const tessarine::AppLanguage& language) const {
        return std::hash<int>{}(static_cast<int>(language.value()));
    }
};
