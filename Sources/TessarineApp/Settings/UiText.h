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

// The language the interface is shown in now: the first language a catalog
// lookup tries ("fa", "en", ...). Main thread.
std::string currentLanguage();

// Qt::RightToLeft while the interface language is written right to left
// (Persian), else Qt::LeftToRight. Main thread.
Qt::LayoutDirection layoutDirection();

}  // namespace tessarine::UiText
