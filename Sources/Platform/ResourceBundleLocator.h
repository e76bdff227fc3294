// The search for a resource bundle folder, shared by every backend: beside
// the executable (the build tree), then the installation's data folder, then
// each folder of $XDG_DATA_DIRS.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessarine::ResourceBundleLocator {

// The candidate folders for `bundleName`, in search order: executableDir /
// bundleName, executableDir/../share/tessarine / bundleName, then for each
// entry D of xdgDataDirs (a colon-separated list; empty entries skipped;
// "/usr/local/share:/usr/share" when unset or empty) D/tessarine / bundleName.
// A bundle name holding a path separator or ".." gives no candidate.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& executableDir,
                                              std::optional<std::string_view> xdgDataDirs,
                                              std::string_view bundleName);

// The first candidate that is a directory.
std::optional<std::filesystem::path> locate(const std::filesystem::path& executableDir,
                                            std::optional<std::string_view> xdgDataDirs,
                                            std::string_view bundleName);

// The folder of the running executable (/proc/self/exe); none when unreadable.
std::optional<std::filesystem::path> executableDirectory();

}  // namespace tessarine::ResourceBundleLocator
