// How long an unpinned profile may go unused before it is pruned, and the
// cutoff time that follows from it. A plain value: no state, no input/output.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "TessarineCore/Model/Date.h"

namespace tessarine {

class RetentionPeriod {
  public:
    // Declaration order is the order of `allCases()` and of the settings list.
    enum Value : std::uint8_t { week, twoWeeks, month, threeMonths, never };

    constexpr RetentionPeriod(Value value) : value_(value) {}

    // `month`.
    static constexpr RetentionPeriod defaultPeriod() { return month; }
    static constexpr std::array<RetentionPeriod, 5> allCases() {
        return {week, twoWeeks, month, threeMonths, never};
    }

    // The case whose raw value equals `text` exactly (letter case counts);
    // absent for any other text.
    static std::optional<RetentionPeriod> fromRawValue(std::string_view text);

    // The persisted form ("week", "twoWeeks", "month", "threeMonths",
    // "never"): stored in the user's settings, do not change.
    std::string_view rawValue() const;

    // 7, 14, 30 or 90; absent for `never`.
    std::optional<std::int64_t> days() const;

    // The time before which unpinned profiles count as stale: the reference
    // time minus `days` × 86 400 s, where the reference is `lastActiveAt`
    // when it is given and earlier than `from`, and `from` otherwise. Absent
    // for `never`. Saturates at the earliest representable date.
    std::optional<Date> cutoff(Date from, std::optional<Date> lastActiveAt) const;

    constexpr Value value() const { return value_; }

    friend bool operator==(const RetentionPeriod&, const RetentionPeriod&) = default;

  private:
    Value value_;
};

}  // namespace tessarine

template <>
struct std::hash<tessarine::RetentionPeriod> {
    std::size_t operator()(const tessarine::RetentionPeriod& period) const {
        return std::hash<int>{}(static_cast<int>(period.value()));
    }
};
