/*
 * Covers RetentionPeriod. cutoff counts back one period from the earlier of now and the last
 * active time, and never gives no cutoff. Raw values round-trip and are matched exactly, so case
 * and blanks matter.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TessarineCore/Rules/RetentionPeriod.h"

namespace tessarine {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// A fixed instant keeps every expected cutoff exact.
const Date kNow = dateFromSecondsSince1970(1'800'000'000);

TEST(RetentionPeriodTest, CutoffUsesEarlierLastActiveTimeOnly) {
    struct Case {
        RetentionPeriod period;
        std::optional<Date> lastActiveAt;
        std::optional<Date> expected;
    };
    // Trace: week with last activity 10 days ago gives 10+7=17 days ago, and a last active time
    // after now or equal to now is ignored. The constants put month at 30 days, threeMonths at 90
    // and twoWeeks at 14.
    const Case cases[] = {
        {RetentionPeriod::month, std::nullopt, kNow - seconds(2'592'000)},
        {RetentionPeriod::week, kNow - hours(24 * 10), kNow - hours(24 * 17)},
        {RetentionPeriod::threeMonths, kNow + hours(1), kNow - seconds(7'776'000)},
        {RetentionPeriod::twoWeeks, kNow, kNow - seconds(1'209'600)},
        {RetentionPeriod::never, std::nullopt, std::nullopt},
        {RetentionPeriod::never, kNow - hours(1), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.period.cutoff(kNow, c.lastActiveAt), c.expected) << c.period.rawValue();
    }
}

TEST(RetentionPeriodTest, CutoffFromTheDistantPastDoesNotWrapAround) {
    // Subtracting a week from distantPast yields distantPast itself rather than a late date.
    const std::optional<Date> cutoff =
        RetentionPeriod(RetentionPeriod::week).cutoff(kNow, distantPast());
    ASSERT_TRUE(cutoff.has_value());
    EXPECT_EQ(*cutoff, distantPast());
}

TEST(RetentionPeriodTest, RawValuesRoundTripExactly) {
    for (RetentionPeriod period : RetentionPeriod::allCases()) {
        EXPECT_EQ(RetentionPeriod::fromRawValue(period.rawValue()), period);
    }
    EXPECT_EQ(RetentionPeriod::fromRawValue("twoWeeks"), RetentionPeriod::twoWeeks);
    for (const char* text : {"TwoWeeks", "weeks", "", "month "}) {
        EXPECT_EQ(RetentionPeriod::fromRawValue(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(RetentionPeriod::defaultPeriod(), RetentionPeriod::month);
    EXPECT_EQ(RetentionPeriod::allCases().front(), RetentionPeriod::week);
    EXPECT_EQ(RetentionPeriod::allCases().back(), RetentionPeriod::never);
}

}  // namespace
}  // namespace tessarine
