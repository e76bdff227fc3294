// Retention periods: raw values, lengths and the prune cutoff.

#include "TessarineCore/Rules/RetentionPeriod.h"

#include <chrono>

namespace tessarine {

std::optional<RetentionPeriod> RetentionPeriod::fromRawValue(std::string_view text) {
    for (RetentionPeriod period : allCases()) {
        if (period.rawValue() == text) {
            return period;
        }
    }
    return std::nullopt;
}

std::string_view RetentionPeriod::rawValue() const {
    switch (value_) {
        case week:
            return "week";
        case twoWeeks:
            return "twoWeeks";
        case month:
            return "month";
        case threeMonths:
            return "threeMonths";
        case never:
            return "never";
    }
    return "never";
}

std::optional<std::int64_t> RetentionPeriod::days() const {
    switch (value_) {
        case week:
            return 7;
        case twoWeeks:
            return 14;
        case month:
            return 30;
        case threeMonths:
            return 90;
        case never:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Date> RetentionPeriod::cutoff(Date from, std::optional<Date> lastActiveAt) const {
    const std::optional<std::int64_t> periodDays = days();
    if (!periodDays) {
        return std::nullopt;
    }
    // Fixed lengths of time: no calendar or daylight-saving arithmetic.
    const auto offset =
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(*periodDays * 86'400));
    const Date reference = (lastActiveAt && *lastActiveAt < from) ? *lastActiveAt : from;
    // A reference near the distant past would wrap around to the far future
    // and prune every profile; clamp instead.
    if (reference < Date::min() + offset) {
        return Date::min();
    }
    return reference - offset;
}

}  // namespace tessarine
