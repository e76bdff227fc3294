// How the settings and log windows turn catalog keys into widget texts and
// which language and reading direction they are laid out in.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace tessarine::UiText {

// Localized::string of the key, as a QString. Any thread.
QString text(std::string_view key);

// UTF-8 text (a stored name, a published message) as a QString.
QString fromUtf8(const std::string& text);

// The text of `key` with its "%@" replaced by `value`, isolated. The catalog
// text is never handed to a formatter. Any thread.
QString format(std::string_view key, const QString& value);

// A count or size in the digits of the interface language (Persian digits
// in Persian), without group separators. Main thread.
QString number(long long value);

// `text` between a first-strong isolate and its pop: it reads in its own
// direction and leaves the order of the text around it alone, so a Latin
// name in a Persian sentence keeps its place and a Persian title its shape
// in an English one.
QString isolated(const QString& text);

// The language the interface is shown in now: the first language a catalog
// lookup tries ("fa", "en", ...). Main thread.
std::string currentLanguage();

// Qt::RightToLeft while the interface language is written right to left
// (Persian), else Qt::LeftToRight. Main thread.
Qt::LayoutDirection layoutDirection();

}  // namespace tessarine::UiText
