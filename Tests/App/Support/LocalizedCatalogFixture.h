// A simulated desktop whose string catalog the test chooses: the catalog the
// process loaded is forgotten before and after each test, so every test (and
// the ones that follow it) loads the catalog it expects.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Support/SimDesktopFixture.h"
#include "TessarineApp/Localization/Localized.h"

namespace tessarine {

class LocalizedCatalogFixture : public SimDesktopFixture {
  protected:
    LocalizedCatalogFixture() { Localized::resetCatalogForTesting(); }
    ~LocalizedCatalogFixture() override { Localized::resetCatalogForTesting(); }

    // A resource bundle of the desktop's data folder, holding nothing yet, is
    // the one the application finds. Returns its folder.
    std::filesystem::path useEmptyBundle() {
        const auto bundle = desktop.dataFolder() / "Tessarine_TessarineApp.bundle";
        std::filesystem::create_directories(bundle);
        desktop.resources().bundleOverride = bundle;
        return bundle;
    }

    // The same bundle holding "Localizable.xcstrings" with exactly `json`.
    void useCatalog(std::string_view json) {
        std::ofstream(useEmptyBundle() / "Localizable.xcstrings", std::ios::binary) << json;
    }

    // The application's preferred-language and override settings.
    void setSystemLanguages(std::vector<std::string> languages) {
        desktop.resources().languages = std::move(languages);
    }
    void storeLanguageOverride(std::string rawValue) {
        desktop.userDefaults().setString("settings.languageOverride", std::move(rawValue));
    }
};

}  // namespace tessarine
