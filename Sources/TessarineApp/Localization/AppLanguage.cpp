/*
 * Converts an AppLanguage case to and from its stored text; parsing walks allCases() and compares
 * each rawValue(), so the two lists cannot drift apart.
 */
#include "TessarineApp/Localization/AppLanguage.h"

namespace tessarine {

std::optional<AppLanguage> AppLanguage::fromRawValue(std::string_view text) {
    for (const AppLanguage language : allCases()) {
        if (language.rawValue() == text) {
            return language;
        }
    }
    return std::nullopt;
}

std::string_view AppLanguage::rawValue() const {
    switch (value_) {
        case system:
            return "system";
        case en:
            return "en";
        case ru:
            return "ru";
        case es:
            return "es";
        case fa:
            return "fa";
    }
    // Reached only when value_ holds a number outside the enum's cases, which then reads as
    // system.
    return "system";
}

}  // namespace tessarine
