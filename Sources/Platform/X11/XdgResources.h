// Resources on Linux: the resource bundle beside the executable, in the
// installation or in $XDG_DATA_DIRS; the user's languages from Qt; the data
// folder $XDG_DATA_HOME.
#pragma once

#include <QStringList>

#include "Platform/Resources.h"

namespace tessarine {

// Stateless; any thread.
class XdgResources : public Resources {
  public:
    std::optional<std::filesystem::path> resourceBundle(std::string_view name) override;
    // Qt's UI languages, with the C locale (LANG=C or POSIX) read as "en".
    std::vector<std::string> preferredLanguages() override;
    static std::vector<std::string> preferredLanguagesFrom(const QStringList& uiLanguages);
    // $XDG_DATA_HOME, or ~/.local/share (UserFolders::base).
    std::optional<std::filesystem::path> applicationSupportDirectory() override;
};

}  // namespace tessarine
