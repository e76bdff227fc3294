// Keeps files and folders that hold window titles readable by their owner
// only: new ones are created that way, existing ones lose every group and
// other permission bit (owner bits stay, so a read-only file stays read-only).
#pragma once

#include <filesystem>
#include <system_error>

namespace tessarine::PrivateFileMode {

// Creates `folder` (and missing parents) and makes the folder itself 0700
// when new; an existing one is tightened. Returns the first error met.
std::error_code prepareFolder(const std::filesystem::path& folder);

// Creates an empty `file` with mode 0600 when it does not exist, atomically
// (never a moment of wider access); an existing one is tightened.
std::error_code prepareFile(const std::filesystem::path& file);

// Clears the group and other bits of an existing file or folder; a missing
// one is no error.
std::error_code tighten(const std::filesystem::path& path);

}  // namespace tessarine::PrivateFileMode
