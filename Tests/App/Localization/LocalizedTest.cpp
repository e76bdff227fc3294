// Looking texts up in the string catalog: the language order, the catalog's
// all-or-nothing loading, and the one number substitution.
#include "TessarineApp/Localization/Localized.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/LocalizedCatalogFixture.h"

namespace tessarine {
namespace {

using Languages = std::vector<std::string>;

// One key, "greeting", in the given localizations (code -> text).
std::string catalogWith(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string localizations;
    for (const auto& [code, text] : texts) {
        // A comma goes only between localizations so the object stays valid JSON; codes and texts
        // are spliced in verbatim, so each must already be valid inside a JSON string.
        if (!localizations.empty()) {
            localizations += ",";
        }
        localizations += "\"" + code + "\":{\"stringUnit\":{\"state\":\"translated\",\"value\":\"" +
                         text + "\"}}";
    }
    // The raw string's line break sits between members, where JSON allows whitespace.
    return R"({"sourceLanguage":"en","version":"1.0","strings":{"greeting":{"comment":"c",
        "extractionState":"manual","localizations":{)" +
           localizations + "}}}}";
}

class LocalizedTest : public LocalizedCatalogFixture {
  protected:
    // The error lines of the "app" category written since entry `from`.
    std::vector<std::string> appErrors(std::size_t from = 0) {
        // `from` lets a loop count only the entries written after a mark, since the simulated log
        // keeps every entry written during the test.
        std::vector<std::string> lines;
        const auto& entries = desktop.log().entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const OSLogEntry& entry = entries[i];
            if (entry.category == "app" &&
                entry.level == static_cast<int>(OSLogEntryLevel::error)) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
};

TEST_F(LocalizedTest, LanguageOrderFollowsOverrideThenSystemThenRussian) {
    struct Case {
        std::optional<std::string> storedOverride;
        Languages system;
        Languages expected;
    };
    // The result is the override if it names a supported language, then the language part of each
    // supported system tag with duplicates kept ("en-US", "en-GB" give "en", "en"), and "ru" last
    // in every case. "de-DE", "zh-Hans", "e", "system", "de" and "EN" add nothing, while a "ru-RU"
    // system tag still gives "ru" before the final one.
    const Case cases[] = {
        {std::nullopt, {"de-DE", "en-US"}, {"en", "ru"}},
        {"fa", {"en-US", "en-GB"}, {"fa", "en", "en", "ru"}},
        {std::nullopt, {"zh-Hans"}, {"ru"}},
        {"system", {"es-MX", "fa-IR", "e"}, {"es", "fa", "ru"}},
        // Unrecognised overrides read as "system".
        {"de", {"ru-RU"}, {"ru", "ru"}},
        {"EN", {}, {"ru"}},
        // Codes compare exactly: a capitalised system tag selects nothing.
        {"es", {"EN-us", "e"}, {"es", "ru"}},
    };
    for (const Case& c : cases) {
        // Every case sets or clears the stored override, because all cases share one defaults
        // store and the previous case's value would otherwise carry over.
        if (c.storedOverride) {
            storeLanguageOverride(*c.storedOverride);
        } else {
            desktop.userDefaults().removeObject("settings.languageOverride");
        }
        setSystemLanguages(c.system);
        EXPECT_EQ(Localized::preferredLanguages(), c.expected)
            << c.storedOverride.value_or("(none)") << " / " << ::testing::PrintToString(c.system);
    }
}

// The override round-trips through its raw string, "system" included; a stored string that matches
// no language reads as system and is left as stored rather than rewritten.
TEST_F(LocalizedTest, OverrideIsStoredAsItsRawValueAndUnknownValuesAreLeftInPlace) {
    EXPECT_EQ(Localized::languageOverride(), AppLanguage::system);
    Localized::setLanguageOverride(AppLanguage::ru);
    EXPECT_EQ(Localized::languageOverride(), AppLanguage::ru);
    Localized::setLanguageOverride(AppLanguage::system);
    EXPECT_EQ(desktop.userDefaults().stringForKey("settings.languageOverride"), "system");

    storeLanguageOverride("EN");
    EXPECT_EQ(Localized::languageOverride(), AppLanguage::system);
    EXPECT_EQ(desktop.userDefaults().stringForKey("settings.languageOverride"), "EN");
}

// string walks preferredLanguages and takes the first language whose entry exists, even when its
// value is empty. With override fa the order is fa, en, ru, so the missing fa falls through to
// "Hello". With system tags pt-BR and de-DE the order is only ru, and the pt-BR entry is never
// reached because tags are cut to their language part.
TEST_F(LocalizedTest, LookupReturnsTheFirstLanguageThatHasATextElseTheKey) {
    useCatalog(catalogWith({{"en", "Hello"}, {"ru", "Privet"}, {"es", ""}, {"pt-BR", "Ola"}}));
    setSystemLanguages({"en-US"});
    EXPECT_EQ(Localized::string("greeting"), "Hello");
    // A change of the choice applies to the next lookup.
    Localized::setLanguageOverride(AppLanguage::ru);
    EXPECT_EQ(Localized::string("greeting"), "Privet");
    // An empty text is a text.
    Localized::setLanguageOverride(AppLanguage::es);
    EXPECT_EQ(Localized::string("greeting"), "");
    // Persian is missing: the system's English comes next.
    Localized::setLanguageOverride(AppLanguage::fa);
    EXPECT_EQ(Localized::string("greeting"), "Hello");
    // No supported system language: Russian is the last resort.
    Localized::setLanguageOverride(AppLanguage::system);
    setSystemLanguages({"pt-BR", "de-DE"});
    EXPECT_EQ(Localized::string("greeting"), "Privet");

    // Keys match exactly, case included, and an unknown key comes back as itself without writing
    // an error line.
    EXPECT_EQ(Localized::string("no.such.key"), "no.such.key");
    EXPECT_EQ(Localized::string("Greeting"), "Greeting");
    EXPECT_TRUE(appErrors().empty());
}

TEST_F(LocalizedTest, KeyWithoutTextInAnyTriedLanguageShowsAsItself) {
    // Regional codes are never tried, and an entry may have no text at all.
    useCatalog(R"({"strings":{"greeting":{"localizations":{"pt-BR":{"stringUnit":{"value":"Ola"}}}},
                             "empty":{"localizations":{}}}})");
    // The tags pt-BR and en-US give en then ru, and "greeting" has neither. The catalog still
    // loads without sourceLanguage, version or state, and an empty localizations object is
    // accepted.
    setSystemLanguages({"pt-BR", "en-US"});
    EXPECT_EQ(Localized::string("greeting"), "greeting");
    EXPECT_EQ(Localized::string("empty"), "empty");
    EXPECT_TRUE(appErrors().empty());
}

TEST_F(LocalizedTest, MalformedCatalogLogsOneErrorAndEveryKeyShowsAsItself) {
    const std::string decodeError =
        "Failed to decode Localizable.xcstrings JSON - all strings will show as raw keys";
    // Every entry must make the whole file fail. The entries are a plural-only localization,
    // missing or wrongly typed "strings", entries or localizations of the wrong type, a non-string
    // value, a non-object top level, text that is not JSON, a document one closing brace short,
    // and an empty file.
    const char* const malformed[] = {
        // One localization made only of plural variations rejects the file.
        R"({"strings":{"greeting":{"localizations":{"en":{"stringUnit":{"value":"Hi"}}}},
            "count":{"localizations":{"en":{"variations":{"plural":{"one":{}}}}}}}})",
        R"({"sourceLanguage":"en"})",
        R"({"strings":null})",
        R"({"strings":[]})",
        R"({"strings":{"greeting":{"localizations":null}}})",
        R"({"strings":{"greeting":{"comment":"no localizations"}}})",
        R"({"strings":{"greeting":{"localizations":{"en":{"stringUnit":{"value":42}}}}}})",
        R"({"strings":{"greeting":{"localizations":{"en":{"stringUnit":"Hi"}}}}})",
        R"({"strings":{"greeting":{"localizations":{"en":"Hi"}}}})",
        R"({"strings":{"greeting":"Hi"}})",
        R"(["strings"])",
        "not JSON at all",
        R"({"strings":{"greeting":{"localizations":{"en":{"stringUnit":{"value":"Hi"}}}}})",
        "",
        "\xff\xfe{}",
    };
    for (const char* json : malformed) {
        SCOPED_TRACE(json);
        const std::size_t mark = desktop.log().entries().size();
        // The catalog loads once per process, so each pass resets it; the mark is taken first so
        // that only this pass's error is counted.
        Localized::resetCatalogForTesting();
        useCatalog(json);
        EXPECT_EQ(Localized::string("greeting"), "greeting");
        EXPECT_EQ(Localized::format("greeting", 3), "greeting");
        // format on a rejected catalog gives the key too, and the pass still leaves exactly one
        // error line.
        EXPECT_EQ(appErrors(mark), std::vector<std::string>{decodeError});
    }
}

TEST_F(LocalizedTest, ExtraMembersAnywhereAreIgnored) {
    useCatalog(R"({"sourceLanguage":"en","version":"1.0","other":[1,2],"strings":{
        "greeting":{"comment":"c","extractionState":"manual","shouldTranslate":true,
            "localizations":{"en":{"stringUnit":{"state":"needs_review","value":"Hi"},
                                   "substitutions":{}}}}}})");
    EXPECT_EQ(Localized::string("greeting"), "Hi");
    EXPECT_TRUE(appErrors().empty());
}

TEST_F(LocalizedTest, MissingCatalogIsReportedOnceAndNeverRetried) {
    const auto bundle = useEmptyBundle();
    EXPECT_EQ(Localized::string("greeting"), "greeting");
    ASSERT_EQ(appErrors().size(), 1u);
    EXPECT_NE(appErrors()[0].find("Localizable.xcstrings"), std::string::npos);
    EXPECT_NE(appErrors()[0].find("raw keys"), std::string::npos);

    // The file appearing later changes nothing for this process.
    useCatalog(catalogWith({{"en", "Hello"}}));
    // The failure of the first load is kept, so the catalog written since is never read and no
    // second error line appears.
    EXPECT_EQ(Localized::string("greeting"), "greeting");
    EXPECT_EQ(appErrors().size(), 1u);
}

TEST_F(LocalizedTest, UnreadableCatalogNamesItsPath) {
    // Regression: a FIFO in the catalog's place stalled the first lookup (at
    // launch, on the main thread) for good, and a link to /dev/zero filled
    // the memory.
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path&);
    } kinds[] = {
        {"folder", [](const auto& file) { std::filesystem::create_directory(file); }},
        {"fifo", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"device", [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }},
    };
    // Each kind puts something other than a regular file at the catalog's path. The one expected
    // line names that path and differs from the decode failure text.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Localized::resetCatalogForTesting();
        const std::size_t before = desktop.log().entries().size();
        const auto file = useEmptyBundle() / "Localizable.xcstrings";
        // Clears the path first, since create_directory, mkfifo and create_symlink do not replace
        // an existing entry.
        std::filesystem::remove_all(file);
        kind.make(file);
        EXPECT_EQ(Localized::string("greeting"), "greeting");
        EXPECT_EQ(
            appErrors(before),
            std::vector<std::string>{"Failed to read Localizable.xcstrings at " + file.string()});
    }
}

// Eight threads make a first lookup at once against a bundle without a catalog; a single error
// line shows the load ran once.
TEST_F(LocalizedTest, ConcurrentFirstLookupsLoadTheCatalogOnce) {
    useEmptyBundle();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] { Localized::string("greeting"); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(appErrors().size(), 1u);
}

TEST_F(LocalizedTest, ShippedCatalogHasTextsInEveryLanguage) {
    // No scripted bundle: the one laid out beside the test executable.
    std::vector<std::string> quit;
    // The real catalog must translate menu.quit in all four languages and put the number into
    // apply.incomplete.body with no '%' left; English and Russian must differ.
    for (const AppLanguage language :
         {AppLanguage::en, AppLanguage::ru, AppLanguage::es, AppLanguage::fa}) {
        Localized::setLanguageOverride(language);
        quit.push_back(Localized::string("menu.quit"));
        EXPECT_NE(quit.back(), "menu.quit") << language.rawValue();
        EXPECT_NE(Localized::format("apply.incomplete.body", 2).find('2'), std::string::npos);
        EXPECT_EQ(Localized::format("apply.incomplete.body", 2).find('%'), std::string::npos);
    }
    EXPECT_NE(quit[0], quit[1]);
    EXPECT_TRUE(appErrors().empty());
}

TEST_F(LocalizedTest, FormatReplacesOnlyTheOneIntegerPlaceholder) {
    struct Case {
        const char* text;
        std::int64_t value;
        const char* expected;
    };
    // Only the first "%lld" or "%1$lld" takes the value. "%d", "%ld" and any later "%lld" stay as
    // written. "%%" becomes "%", so "%%lld" ends as the literal "%lld", and a trailing "%" or a
    // lone "%l" is kept. The minimum is written as -9223372036854775807 - 1 because
    // 9223372036854775808 does not fit in int64_t.
    const Case cases[] = {
        {"Windows not restored: %lld.", 3, "Windows not restored: 3."},
        {"%lld", -9'223'372'036'854'775'807 - 1, "-9223372036854775808"},
        {"%1$lld windows", 12, "12 windows"},
        {"%d and %ld", 5, "5 and %ld"},
        {"%lld of %lld", 1, "1 of %lld"},
        // Nothing but the integer placeholder is interpreted.
        {"%@ %s %n %p %lld", 7, "%@ %s %n %p 7"},
        {"%s first, then %lld", 4, "%s first, then 4"},
        {"100%% sure: %lld", 2, "100% sure: 2"},
        {"%%lld stays", 2, "%lld stays"},
        {"trailing %", 1, "trailing %"},
        {"%l", 1, "%l"},
        {"no placeholder", 1, "no placeholder"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh catalog, since without a reset the first loaded text would be
        // reused.
        Localized::resetCatalogForTesting();
        useCatalog(catalogWith({{"en", c.text}}));
        EXPECT_EQ(Localized::format("greeting", c.value), c.expected) << c.text;
    }
    // A missing key formats to itself, and the value goes unused.
    EXPECT_EQ(Localized::format("no.such.key", 1), "no.such.key");
}

// With no resource bundle to be found, lookup still returns the key and writes the reason to the
// log.
TEST_F(LocalizedTest, MissingResourceBundleShowsKeysAndLogsInsteadOfStopping) {
    desktop.resources().bundleOverride = std::optional<std::filesystem::path>{};
    EXPECT_EQ(Localized::string("greeting"), "greeting");
    bool logged = false;
    for (const auto& entry : desktop.log().entries()) {
        logged = logged || entry.message.find("unable to find bundle named") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace tessarine
