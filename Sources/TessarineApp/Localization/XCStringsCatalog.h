// The part of a string catalog (".xcstrings" JSON) that the application reads:
// per key, per language code, one text. Plain values, immutable once decoded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessarine {

struct XCStringsStringUnit {
    std::string value;

    friend bool operator==(const XCStringsStringUnit&, const XCStringsStringUnit&) = default;
};

struct XCStringsLocalization {
    XCStringsStringUnit stringUnit;

    friend bool operator==(const XCStringsLocalization&, const XCStringsLocalization&) = default;
};

struct XCStringsEntry {
    // By language code ("en", "ru", ...), compared exactly.
    std::map<std::string, XCStringsLocalization, std::less<>> localizations;

    friend bool operator==(const XCStringsEntry&, const XCStringsEntry&) = default;
};

struct XCStringsCatalog {
    // By key ("menu.quit", ...), compared exactly.
    std::map<std::string, XCStringsEntry, std::less<>> strings;

    friend bool operator==(const XCStringsCatalog&, const XCStringsCatalog&) = default;

    // Decodes a catalog document. All or nothing: a required member ("strings",
    // "localizations", "stringUnit", "value") that is missing, null or of
    // another JSON type anywhere, or bytes that are not a JSON object, give
    // none. Members the application does not read are ignored.
    static std::optional<XCStringsCatalog> decode(std::string_view json);
};

}  // namespace tessarine
