// Where the application finds its resources and keeps its data, and the
// languages the user prefers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

inline constexpr std::string_view kResourceBundleName = "Tessarine_TessarineApp.bundle";

// Any thread; nothing throws.
class Resources {
  public:
    virtual ~Resources() = default;

    // The folder of the named resource bundle, none when no candidate holds
    // it (see ResourceBundleLocator for the search order).
    virtual std::optional<std::filesystem::path> resourceBundle(std::string_view name) = 0;

    // The user's languages, most preferred first, as tags such as "en-US".
    virtual std::vector<std::string> preferredLanguages() = 0;

    // The per-user folder for application data (the application appends its
    // own folder name); none when it cannot be told.
    virtual std::optional<std::filesystem::path> applicationSupportDirectory() = 0;
};

}  // namespace tessarine
