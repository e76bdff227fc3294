#include "TessarineApp/Localization/Localized.h"

#include <QString>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "Platform/RegularFile.h"
#include "Platform/Resources.h"
#include "TessarineApp/Localization/XCStringsCatalog.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine::Localized {

namespace {

constexpr std::string_view kLanguageOverrideKey = "settings.languageOverride";
constexpr std::string_view kCatalogFileName = "Localizable.xcstrings";
// About a hundred times the shipped catalog.
constexpr std::uint64_t kMaxCatalogBytes = 8 * 1024 * 1024;
// A key that has no text in any earlier language falls back to this one.
constexpr std::string_view kLastResortLanguage = "ru";

// What the first lookup found: a catalog, or none for the rest of the process.
struct LoadedCatalog {
    std::optional<XCStringsCatalog> catalog;
};

std::mutex loadMutex;
// Published once under loadMutex, then read without locks. Never freed while
// the process runs (lookups on other threads may hold a reference).
std::atomic<const LoadedCatalog*> loadedCatalog{nullptr};

std::optional<XCStringsCatalog> loadCatalog() {
    const auto bundle = AppEnvironment::platform().resources.resourceBundle(kResourceBundleName);
    if (!bundle) {
        // A broken installation still runs: every text shows as its key, as
        // with a missing catalog, instead of the process stopping.
        TessarineLog::app().error(
            "unable to find bundle named Tessarine_TessarineApp - all strings will show as raw "
            "keys");
        return std::nullopt;
    }
    const std::filesystem::path file = *bundle / kCatalogFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        TessarineLog::app().error(
            "Localizable.xcstrings not found in the resource bundle - all strings will show as "
            "raw keys");
        return std::nullopt;
    }
    // A FIFO or a device in its place fails here instead of stalling the
    // first lookup (at launch, on the main thread) or filling the memory.
    const RegularFile::Contents contents = RegularFile::read(file, kMaxCatalogBytes);
    if (contents.problem) {
        TessarineLog::app().error("Failed to read Localizable.xcstrings at %{public}s",
                                  {file.string()});
        return std::nullopt;
    }
    auto catalog = XCStringsCatalog::decode(contents.bytes);
    if (!catalog) {
        TessarineLog::app().error(
            "Failed to decode Localizable.xcstrings JSON - all strings will show as raw keys");
    }
    return catalog;
}

const LoadedCatalog& catalog() {
    if (const LoadedCatalog* loaded = loadedCatalog.load(std::memory_order_acquire)) {
        return *loaded;
    }
    std::lock_guard lock(loadMutex);
    if (const LoadedCatalog* loaded = loadedCatalog.load(std::memory_order_acquire)) {
        return *loaded;
    }
    const auto* loaded = new LoadedCatalog{loadCatalog()};
    loadedCatalog.store(loaded, std::memory_order_release);
    return *loaded;
}

// The integer conversion at text[at] ('%'), as the catalog writes it:
// optional "N$", optional length, then d, i or u. Returns its length, or 0.
std::size_t integerPlaceholderLength(std::string_view text, std::size_t at) {
    std::size_t pos = at + 1;
    std::size_t digits = pos;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits > pos && digits < text.size() && text[digits] == '$') {
        pos = digits + 1;
    }
    for (std::string_view length : {"hh", "ll", "h", "l", "q", "j", "z", "t"}) {
        if (text.substr(pos, length.size()) == length) {
            pos += length.size();
            break;
        }
    }
    if (pos < text.size() && (text[pos] == 'd' || text[pos] == 'i' || text[pos] == 'u')) {
        return pos + 1 - at;
    }
    return 0;
}

}  // namespace

std::string string(std::string_view key) {
    const LoadedCatalog& loaded = catalog();
    if (!loaded.catalog) {
        return std::string(key);
    }
    const auto entry = loaded.catalog->strings.find(key);
    if (entry == loaded.catalog->strings.end()) {
        return std::string(key);
    }
    for (const std::string& language : preferredLanguages()) {
        const auto localization = entry->second.localizations.find(language);
        if (localization != entry->second.localizations.end()) {
            return localization->second.stringUnit.value;
        }
    }
    return std::string(key);
}

std::string format(std::string_view key, std::int64_t value) {
    const std::string text = string(key);
    std::string out;
    out.reserve(text.size() + 20);
    bool substituted = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = text.find('%', pos);
        if (at == std::string::npos) {
            out.append(text, pos);
            break;
        }
        out.append(text, pos, at - pos);
        if (at + 1 < text.size() && text[at + 1] == '%') {
            out.push_back('%');
            pos = at + 2;
            continue;
        }
        const std::size_t length = substituted ? 0 : integerPlaceholderLength(text, at);
        if (length == 0) {
            out.push_back('%');
            pos = at + 1;
            continue;
        }
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, static_cast<std::size_t>(result.ptr - digits));
        substituted = true;
        pos = at + length;
    }
    return out;
}

AppLanguage languageOverride() {
    const auto stored = AppEnvironment::platform().userDefaults.stringForKey(kLanguageOverrideKey);
    if (!stored) {
        return AppLanguage::system;
    }
    return AppLanguage::fromRawValue(*stored).value_or(AppLanguage::system);
}

void setLanguageOverride(AppLanguage language) {
    AppEnvironment::platform().userDefaults.setString(kLanguageOverrideKey,
                                                      std::string(language.rawValue()));
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    const AppLanguage chosen = languageOverride();
    if (chosen != AppLanguage::system) {
        languages.emplace_back(chosen.rawValue());
    }
    for (const std::string& tag : AppEnvironment::platform().resources.preferredLanguages()) {
        const std::string_view code = std::string_view(tag).substr(0, 2);
        for (std::string_view supported : supportedLanguages) {
            if (code == supported) {
                languages.emplace_back(code);
                break;
            }
        }
    }
    languages.emplace_back(kLastResortLanguage);
    return languages;
}

void resetCatalogForTesting() {
    std::lock_guard lock(loadMutex);
    delete loadedCatalog.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace tessarine::Localized
