// The user's folders: the home folder (from $HOME, else the password
// database), the XDG base folders below it, and making a folder to write in
// only where no other user can reach in first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessarine::UserFolders {

// `homeVariable` ($HOME) when it is an absolute path, else `passwordHome`
// (the password database's home of this user) when that is; none without
// either. A relative home would put the files below the working folder.
std::optional<std::filesystem::path> homeFrom(const char* homeVariable, const char* passwordHome);

// homeFrom($HOME, the password database's entry of the real user). Any thread.
std::optional<std::filesystem::path> home();

// $`variable` when it is an absolute path (the XDG rules ignore any other
// value), else home() / `belowHome`; none without a home.
std::optional<std::filesystem::path> base(const char* variable,
                                          const std::filesystem::path& belowHome);

// The first existing folder on the way down to `folder` (itself included)
// that belongs neither to `user` nor to root, following links; none when
// there is no such folder. Another user can replace, read or pre-create what
// lies below a folder of theirs.
std::optional<std::filesystem::path> foreignFolder(const std::filesystem::path& folder, uid_t user);

// Creates `folder` and its missing parents (new ones with mode 0700), one
// at a time, checking each folder on the way as foreignFolder() does for
// this process's user, so one that another user made first is never
// written below. Returns why it cannot be used (a relative path, a folder
// of another user, a file in the way, a failed creation), or none.
std::optional<std::string> prepare(const std::filesystem::path& folder);

}  // namespace tessarine::UserFolders
