// ResourceBundleLocator: candidate folders and the first that exists.
#include "Platform/ResourceBundleLocator.h"

#include <system_error>

namespace tessarine::ResourceBundleLocator {

namespace {

// The XDG default used when XDG_DATA_DIRS is unset or empty.
constexpr std::string_view kDefaultXdgDataDirs = "/usr/local/share:/usr/share";

// Rejects any name that could leave the folder it is joined to, or cut a C path short.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

// Candidates come in search order. For example, with executableDir /opt/t/bin and xdgDataDirs
// "/a::rel:/b", the list is /opt/t/bin/name, /opt/t/bin/../share/tessarine/name, /a/tessarine/name
// and /b/tessarine/name. The empty entry and "rel" are skipped.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& executableDir,
                                              std::optional<std::string_view> xdgDataDirs,
                                              std::string_view bundleName) {
    std::vector<std::filesystem::path> result;
    if (!isPlainName(bundleName)) {
        return result;
    }
    const std::filesystem::path name(bundleName);
    if (!executableDir.empty()) {
        result.push_back(executableDir / name);
        result.push_back(executableDir / ".." / "share" / "tessarine" / name);
    }
    std::string_view dirs =
        xdgDataDirs && !xdgDataDirs->empty() ? *xdgDataDirs : kDefaultXdgDataDirs;
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view entry = dirs.substr(0, colon);
        // Relative entries are invalid per the XDG base directory rules.
        if (!entry.empty() && entry.front() == '/') {
            result.push_back(std::filesystem::path(entry) / "tessarine" / name);
        }
        // Without a colon this entry was the last one. A trailing colon leaves dirs empty, which
        // ends the loop.
        if (colon == std::string_view::npos) {
            break;
        }
        dirs.remove_prefix(colon + 1);
    }
    return result;
}

std::optional<std::filesystem::path> locate(const std::filesystem::path& executableDir,
                                            std::optional<std::string_view> xdgDataDirs,
                                            std::string_view bundleName) {
    // The first existing folder wins. An error such as a denied permission counts as "not a
    // folder", and the search moves on. Normalising turns /opt/t/bin/../share/tessarine/name into
    // /opt/t/share/tessarine/name.
    for (const auto& candidate : candidates(executableDir, xdgDataDirs, bundleName)) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate.lexically_normal();
        }
    }
    return std::nullopt;
}

// Reads the Linux /proc/self/exe link. A failed or empty read gives none, so the caller falls back
// to the data folders alone.
std::optional<std::filesystem::path> executableDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

}  // namespace tessarine::ResourceBundleLocator
