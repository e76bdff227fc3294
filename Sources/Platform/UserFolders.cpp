// Home folder look-up and the checked creation of the folders below it.
#include "Platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessarine::UserFolders {

namespace {

// A null pointer, an empty string (its first byte is the terminator) and a relative value all read
// as not absolute, so an unset or empty variable falls through to the next source.
bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Every folder from the root down to `folder`, itself last.
std::vector<std::filesystem::path> foldersDownTo(const std::filesystem::path& folder) {
    // The path is normalized first, and an absolute path's first part is the root, so "/home/a/b/"
    // yields "/", "/home", "/home/a", "/home/a/b".
    std::vector<std::filesystem::path> folders;
    std::filesystem::path current;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        if (part.empty()) {
            continue;  // the empty name after a trailing separator
        }
        current /= part;
        folders.push_back(current);
    }
    return folders;
}

// Folders owned by root count as not foreign, so "/" and "/home" pass for every user.
bool foreign(const struct stat& info, uid_t user) {
    return info.st_uid != user && info.st_uid != 0;
}

}  // namespace

std::optional<std::filesystem::path> homeFrom(const char* homeVariable, const char* passwordHome) {
    if (isAbsolute(homeVariable)) {
        return std::filesystem::path(homeVariable);
    }
    if (isAbsolute(passwordHome)) {
        return std::filesystem::path(passwordHome);
    }
    return std::nullopt;
}

// The password database is consulted only when $HOME is not absolute. Passing `variable` on to
// homeFrom then cannot win; it only keeps the order of precedence in one place.
std::optional<std::filesystem::path> home() {
    const char* variable = std::getenv("HOME");
    if (isAbsolute(variable)) {
        return homeFrom(variable, nullptr);
    }
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // On any failure, including an entry too large for the 16 KiB buffer, `found` is forced to
    // null and the result is none.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) {
        found = nullptr;
    }
    return homeFrom(variable, found != nullptr ? found->pw_dir : nullptr);
}

std::optional<std::filesystem::path> base(const char* variable,
                                          const std::filesystem::path& belowHome) {
    // An empty or relative value falls back to home() / `belowHome`, e.g. "~/.local/state" for
    // XDG_STATE_HOME.
    const char* value = std::getenv(variable);
    if (isAbsolute(value)) {
        return std::filesystem::path(value);
    }
    const auto folder = home();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / belowHome;
}

std::optional<std::filesystem::path> foreignFolder(const std::filesystem::path& folder,
                                                   uid_t user) {
    // stat() follows links, so a link is judged by the folder it leads to.
    for (const std::filesystem::path& step : foldersDownTo(folder)) {
        struct stat info {};
        if (::stat(step.c_str(), &info) != 0) {
            break;  // nothing exists below a missing folder
        }
        if (foreign(info, user)) {
            return step;
        }
    }
    return std::nullopt;
}

std::optional<std::string> prepare(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) {
        return '"' + folder.string() + "\" is not an absolute path";
    }
    // The effective user is checked here, while home() looks up the real user.
    const uid_t user = ::geteuid();
    for (const std::filesystem::path& step : foldersDownTo(folder)) {
        struct stat info {};
        if (::stat(step.c_str(), &info) != 0) {
            // Only a missing folder is created; any other stat failure ends the walk with its
            // reason.
            if (errno != ENOENT) {
                return step.string() + " cannot be examined: " + std::strerror(errno);
            }
            // Made private; one made by someone else in the meantime fails
            // the owner check below.
            if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
                // EEXIST is tolerated because another process may have made the folder since the
                // stat above; the fresh stat and the owner check then decide.
                return "cannot create " + step.string() + ": " + std::strerror(errno);
            }
            if (::stat(step.c_str(), &info) != 0) {
                return step.string() + " cannot be examined: " + std::strerror(errno);
            }
        }
        // Both checks run on existing and newly made folders alike, so a file, or a folder made by
        // another user, stops the walk before anything below it.
        if (!S_ISDIR(info.st_mode)) {
            return step.string() + " is not a folder";
        }
        if (foreign(info, user)) {
            return step.string() + " belongs to another user";
        }
    }
    return std::nullopt;
}

}  // namespace tessarine::UserFolders
