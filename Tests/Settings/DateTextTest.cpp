// The ICU date texts of the settings and log windows: the unit a relative
// date is given in, its language, the short day-and-month text, and dates at
// the ends of the clock's range.
#include "TessarineApp/Settings/DateText.h"

#include <gtest/gtest.h>

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// 5 March 2026, noon UTC (the tests run in UTC).
const Date kNow = dateFromSecondsSince1970(1'772'712'000);

TEST(DateTextRelative, LargestWholeUnitInTheChosenLanguageAndStyle) {
    const struct {
        std::chrono::seconds offset;
        const char* language;
        DateText::RelativeStyle style;
        QString expected;
    } cases[] = {
        {-3h - 59min, "en", DateText::RelativeStyle::shortUnits, "3 hr. ago"},
        {-3h, "en", DateText::RelativeStyle::fullUnits, "3 hours ago"},
        {-90s, "en", DateText::RelativeStyle::fullUnits, "1 minute ago"},
        {-20s, "en", DateText::RelativeStyle::fullUnits, "20 seconds ago"},
        {48h, "en", DateText::RelativeStyle::fullUnits, "in 2 days"},
        {-24h * 45, "en", DateText::RelativeStyle::fullUnits, "1 month ago"},
        {-24h * 400, "en", DateText::RelativeStyle::fullUnits, "1 year ago"},
        {-2h, "ru", DateText::RelativeStyle::fullUnits, QStringLiteral("2 часа назад")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText::relative(kNow + c.offset, kNow, c.language, c.style), c.expected)
            << c.expected.toStdString();
    }
}

TEST(DateTextRelative, TheTextStaysTheSameUntilItsNextChange) {
    using DateText::RelativeStyle;
    const std::chrono::seconds ages[] = {1s,         20s,     59s,      90s,      59min,
                                         3h + 59min, 24h * 6, 24h * 29, 24h * 45, 24h * 400};
    for (const std::chrono::seconds age : ages) {
        const Date date = kNow - age;
        const Date changesAt = DateText::relativeTextChangesAt(date, kNow);
        ASSERT_GT(changesAt, kNow) << age.count();
        const QString text = DateText::relative(date, kNow, "en", RelativeStyle::fullUnits);
        for (const Date later : {kNow + (changesAt - kNow) / 2, changesAt - 1ms}) {
            EXPECT_EQ(DateText::relative(date, later, "en", RelativeStyle::fullUnits), text)
                << age.count();
        }
        // Not later than the change itself (a minute at most for these ages).
        EXPECT_NE(DateText::relative(date, changesAt + 60s, "en", RelativeStyle::fullUnits), text)
            << age.count();
    }
    // A date ahead counts down, and "in 0 seconds" turns into "ago": due at once.
    EXPECT_EQ(DateText::relativeTextChangesAt(kNow + 1h, kNow), kNow);
    EXPECT_EQ(DateText::relativeTextChangesAt(kNow, kNow), kNow);
}

TEST(DateTextRelative, DatesAtTheEndsOfTheClockRangeStillFormat) {
    // What a damaged stored date saturates to.
    EXPECT_TRUE(DateText::relative(dateFromSecondsSince1970(-1e300), kNow, "en",
                                   DateText::RelativeStyle::shortUnits)
                    .endsWith("ago"));
    EXPECT_TRUE(DateText::relative(dateFromSecondsSince1970(1e300), kNow, "en",
                                   DateText::RelativeStyle::fullUnits)
                    .startsWith("in "));
    for (const double seconds : {-1e300, 1e300}) {
        EXPECT_FALSE(DateText::dayAndMonth(dateFromSecondsSince1970(seconds), "en").isEmpty());
        EXPECT_FALSE(DateText::clockTime(dateFromSecondsSince1970(seconds)).isEmpty());
    }
}

TEST(DateTextDayAndMonth, DayAndAbbreviatedMonthInTheLanguagesOrder) {
    EXPECT_EQ(DateText::dayAndMonth(kNow, "en"), "Mar 5");
    EXPECT_EQ(DateText::dayAndMonth(kNow, "es"), QStringLiteral("5 mar"));
}

}  // namespace
}  // namespace tessarine
