// The date texts of the settings and log windows, formatted by ICU: relative
// dates ("3 hours ago"), the short day-and-month of a profile's creation and
// the log's clock time. Formatters are built once per language and kept for
// the life of the process.
#pragma once

#include <string>

#include <QString>

#include "TessarineCore/Model/Date.h"

namespace tessarine::DateText {

enum class RelativeStyle {
    // "3 hr. ago"
    shortUnits,
    // "3 hours ago"
    fullUnits,
};

// `date` relative to `now` in the largest whole unit that fits (seconds up to
// years), in `language` (a tag such as "fa" or "en-US"; empty for the
// system's locale). Main thread.
QString relative(Date date, Date now, const std::string& language, RelativeStyle style);

// The first moment after `now` at which relative(date, ...) may read
// differently: when the count of its unit goes up, or a larger unit takes
// over. `now` itself for a date not before `now` (which counts down). Any thread.
Date relativeTextChangesAt(Date date, Date now);

// Day of month and abbreviated month name in the order and form the language
// uses ("14 Dec", "Dec 14", "۱۴ دسامبر"), in the local time zone. Main thread.
QString dayAndMonth(Date date, const std::string& language);

// "HH:mm:ss.SSS" in the system's locale and the local time zone. Main thread.
QString clockTime(Date date);

}  // namespace tessarine::DateText
