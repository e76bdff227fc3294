// Resource bundle, languages and data folder lookups.
#include "Platform/X11/XdgResources.h"

#include <QLocale>
#include <cstdlib>

#include "Platform/ResourceBundleLocator.h"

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
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    return languages;
}

std::optional<std::filesystem::path> XdgResources::applicationSupportDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') {
        return std::filesystem::path(data);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace tessarine
