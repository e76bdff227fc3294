// A value exchanged with SQLite: NULL, a 64-bit integer, a double or a text.
// Used both for statement arguments and for the columns of fetched rows.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessarine {

class SqlValue {
  public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

    SqlValue() = default;  // NULL
    SqlValue(std::nullopt_t) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) SqlValue(T value)
        : storage_(static_cast<std::int64_t>(value)) {}
    SqlValue(double value) : storage_(value) {}
    SqlValue(std::string value) : storage_(std::move(value)) {}
    SqlValue(std::string_view value) : storage_(std::string(value)) {}
    SqlValue(const char* value) : storage_(std::string(value)) {}
    // An absent optional binds as NULL.
    template <typename T>
    SqlValue(const std::optional<T>& value) {
        if (value) {
            *this = SqlValue(*value);
        }
    }

    const Storage& storage() const { return storage_; }
    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }

    friend bool operator==(const SqlValue&, const SqlValue&) = default;

  private:
    Storage storage_;
};

}  // namespace tessarine
