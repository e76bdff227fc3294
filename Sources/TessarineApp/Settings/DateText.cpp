// ICU formatters keyed by language. ICU reports failures through UErrorCode;
// a failing formatter yields an empty text rather than an exception, since a
// missing date must never take a pane down.
#include "TessarineApp/Settings/DateText.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tessarine::DateText {

namespace {

// An empty tag means the system's locale; a tag ICU cannot parse also falls back to it, so every
// caller gets some locale.
icu::Locale localeOf(const std::string& language) {
    if (language.empty()) {
        return icu::Locale::getDefault();
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language, status);
    return U_FAILURE(status) ? icu::Locale::getDefault() : locale;
}

// ICU keeps text as UTF-16 code units, the same layout as QChar, so the buffer and its length in
// code units are handed to QString as they are.
QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU dates are milliseconds since 1970 UTC.
// Whole milliseconds first: a double count of nanoseconds since 1970 is
// inexact and could show .455 for .456.
UDate toUDate(Date date) {
    // Floor rather than truncation, so a moment 1.5 ms before 1970 becomes -2 ms, not -1 ms.
    return static_cast<UDate>(
        std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// One formatter per language and style, kept in an unlocked static map, which is why callers stay
// on the main thread. On failure the slot stays empty, so the next call tries to build it again.
icu::RelativeDateTimeFormatter* relativeFormatter(const std::string& language,
                                                  RelativeStyle style) {
    static std::map<std::pair<std::string, RelativeStyle>,
                    std::unique_ptr<icu::RelativeDateTimeFormatter>>
        formatters;
    auto& slot = formatters[{language, style}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            localeOf(language), nullptr,
            style == RelativeStyle::shortUnits ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
            UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        slot = std::move(formatter);
    }
    return slot.get();
}

// The skeleton "dMMM" asks the pattern generator for the locale's own order and punctuation of day
// and short month. As above, a failure leaves the slot empty for a later retry.
icu::SimpleDateFormat* dayMonthFormatter(const std::string& language) {
    static std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    auto& slot = formatters[language];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = localeOf(language);
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        const icu::UnicodeString pattern = generator->getBestPattern(u"dMMM", status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        slot = std::move(formatter);
    }
    return slot.get();
}

// A unit's length in seconds, which is also the smallest magnitude at which that unit is used.
struct RelativeUnit {
    double seconds;
    URelativeDateTimeUnit unit;
};
// Largest first; a month and a year by their average lengths.
constexpr RelativeUnit kRelativeUnits[] = {
    {365.2425 * 86400, UDAT_REL_UNIT_YEAR},
    {30.436875 * 86400, UDAT_REL_UNIT_MONTH},
    {7 * 86400, UDAT_REL_UNIT_WEEK},
    {86400, UDAT_REL_UNIT_DAY},
    {3600, UDAT_REL_UNIT_HOUR},
    {60, UDAT_REL_UNIT_MINUTE},
};

}  // namespace

QString relative(Date date, Date now, const std::string& language, RelativeStyle style) {
    icu::RelativeDateTimeFormatter* formatter = relativeFormatter(language, style);
    if (formatter == nullptr) {
        return {};
    }
    // The difference in seconds as doubles: a damaged stored date saturates
    // at the clock's earliest or latest instant, where subtracting the
    // integer ticks would overflow.
    const double seconds = secondsSince1970(date) - secondsSince1970(now);
    const double magnitude = std::fabs(seconds);
    const auto& units = kRelativeUnits;
    // Under a minute the count is whole seconds, truncated toward zero: -42.7 s gives -42 seconds.
    // Otherwise the first unit that fits wins: -5400 s (90 minutes ago) passes the hour, and
    // trunc(-1.5) gives "1 hour ago".
    double count = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const RelativeUnit& candidate : units) {
        if (magnitude >= candidate.seconds) {
            count = std::trunc(seconds / candidate.seconds);
            unit = candidate.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The numeric form keeps a count, such as "1 day ago", in place of a word like "yesterday".
    formatter->formatNumeric(count, unit, text, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

Date relativeTextChangesAt(Date date, Date now) {
    const double age = secondsSince1970(now) - secondsSince1970(date);
    // At an age of zero the text reads "in 0 seconds", and "ago" a moment on.
    if (!(age > 0) || !std::isfinite(age)) {
        return now;
    }
    // Under a minute the unit stays one second, and the minute is the next larger unit.
    double unit = 1;
    double largerUnitStarts = std::numeric_limits<double>::infinity();
    for (const RelativeUnit& candidate : kRelativeUnits) {
        if (age >= candidate.seconds) {
            unit = candidate.seconds;
            break;
        }
        largerUnitStarts = candidate.seconds;
    }
    // floor(age / unit) + 1 is the next whole count strictly after the present age, capped where
    // the larger unit starts. At 1.5 h: 2 × 3600 = 7200 s. At 29 days: 5 weeks is 35 days, so the
    // cap of about 30.44 days wins and the text turns into months.
    const double next = std::min((std::floor(age / unit) + 1) * unit, largerUnitStarts);
    return dateFromSecondsSince1970(secondsSince1970(date) + next);
}

QString dayAndMonth(Date date, const std::string& language) {
    icu::SimpleDateFormat* formatter = dayMonthFormatter(language);
    if (formatter == nullptr) {
        return {};
    }
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return toQString(text);
}

QString clockTime(Date date) {
    // Built once, on the first call, with the locale in force at that moment. If building fails it
    // stays null for the rest of the process, so every later call returns an empty text.
    static std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::SimpleDateFormat>(u"HH:mm:ss.SSS",
                                                               icu::Locale::getDefault(), status);
        return U_FAILURE(status) ? nullptr : std::move(created);
    }();
    if (!formatter) {
        return {};
    }
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return toQString(text);
}

}  // namespace tessarine::DateText
