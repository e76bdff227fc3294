// Every text the application shows, looked up by a dotted key in the string
// catalog "Localizable.xcstrings" of the resource bundle, in the language the
// user chose or the system prefers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TessarineApp/Localization/AppLanguage.h"

namespace tessarine::Localized {

// The catalog languages a system language may select, in this order.
inline constexpr std::array<std::string_view, 4> supportedLanguages = {"en", "ru", "es", "fa"};

// The text for `key`. The catalog is loaded on the first call of the process
// (on the calling thread; concurrent first callers wait for that one load) and
// kept as it is for the rest of the process, present or absent. A catalog
// that is missing or malformed logs one error line and every key shows as
// itself. A key without an entry, or without a text in any tried language,
// shows as itself. Any thread; never fails.
//
// The resource bundle itself is part of the installation: when it cannot be
// found the program stops with "unable to find bundle named
// Tessarine_TessarineApp".
std::string string(std::string_view key);

// The text for `key` with its one integer placeholder ("%lld", also "%ld",
// "%d", "%i", "%u" and the positional "%1$lld" forms) replaced by `value`.
// Only the first such placeholder is replaced and "%%" reads as "%"; any
// other '%' sequence of the text is shown as it stands. The catalog text is
// never handed to printf. Any thread.
std::string format(std::string_view key, std::int64_t value);

// The stored choice ("settings.languageOverride"): an absent or unrecognised
// value reads as `AppLanguage::system` and is left in place. Any thread.
AppLanguage languageOverride();
// Stores the raw value ("system" included: the key is never removed). Main
// thread; the next lookup uses it.
void setLanguageOverride(AppLanguage language);

// The language codes a lookup tries, in order: the override (unless system),
// then the supported languages among the system's preferred languages (first
// two characters of each, duplicates kept), then "ru". Computed afresh on every
// call.
std::vector<std::string> preferredLanguages();

// Forgets the loaded catalog, so that the next lookup loads it again. For
// tests only: callers must make sure no other thread is looking up a text.
void resetCatalogForTesting();

}  // namespace tessarine::Localized
