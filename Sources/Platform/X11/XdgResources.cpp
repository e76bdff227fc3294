// Resource bundle, languages and data folder lookups.
#include "Platform/X11/XdgResources.h"

#include <QLocale>
#include <cstdlib>

#include "Platform/ResourceBundleLocator.h"
#include "Platform/UserFolders.h"

namespace tessarine {

std::optional<std::filesystem::path> XdgResources::resourceBundle(std::string_view name) {
    const auto executableDir = ResourceBundleLocator::executableDirectory();
    if (!executableDir) {
        return std::nullopt;
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    return ResourceBundleLocator::locate(
        *executableDir,
        dataDirs != nullptr ? std::optional<std::string_view>(dataDirs) : std::nullopt, name);
}

std::vector<std::string> XdgResources::preferredLanguages() {
    return preferredLanguagesFrom(QLocale::system().uiLanguages());
}

std::vector<std::string> XdgResources::preferredLanguagesFrom(const QStringList& uiLanguages) {
    std::vector<std::string> languages;
    for (const QString& language : uiLanguages) {
        // The C (or POSIX) locale of a minimal system means untranslated
        // text, which is English here; Qt names it "C".
        if (language == QLatin1String("C") || language == QLatin1String("POSIX")) {
            languages.emplace_back("en");
        } else {
            languages.push_back(language.toStdString());
        }
    }
    return languages;
}

std::optional<std::filesystem::path> XdgResources::applicationSupportDirectory() {
    return UserFolders::base("XDG_DATA_HOME", ".local/share");
}

}  // namespace tessarine
