// Owner-only modes through POSIX calls: open(2) with O_EXCL creates a file
// with its final mode, and chmod(2) tightens what exists.

#include "TessarineCore/Store/PrivateFileMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessarine::PrivateFileMode {
namespace {

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code tighten(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? std::error_code{} : lastError();
    }
    const mode_t mode = status.st_mode & 07777;
    if ((mode & kGroupAndOther) == 0) {
        return {};
    }
    if (::chmod(path.c_str(), mode & ~kGroupAndOther) != 0) {
        return lastError();
    }
    return {};
}

std::error_code prepareFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return {};
    }
    if (errno == ENOENT) {
        // The parents are the user's own folders: made with default modes.
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            return error;
        }
        if (::mkdir(folder.c_str(), 0700) == 0) {
            return {};
        }
    }
    if (errno != EEXIST) {
        return lastError();
    }
    return tighten(folder);
}

std::error_code prepareFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        // The umask may have taken bits away, never added any: the owner
        // still needs to read and write.
        if (::chmod(file.c_str(), 0600) != 0) {
            return lastError();
        }
        return {};
    }
    if (errno != EEXIST) {
        return lastError();
    }
    return tighten(file);
}

}  // namespace tessarine::PrivateFileMode
