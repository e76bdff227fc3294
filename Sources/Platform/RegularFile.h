// Opening and reading the files the program keeps or is handed (settings,
// the autostart entry, the string catalog, desktop entries, the log) so that
// whatever sits at their path cannot stall or swamp it: opening a FIFO waits
// for its other end for good, a device such as /dev/zero never ends, and a
// folder or a socket is no file at all. Only a regular file is ever read, and
// only up to a bound that fits its kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessarine {

// An open file descriptor, closed when it goes. Move-only.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

namespace RegularFile {

// Why a path gave no file to read or write.
enum class Problem {
    missing,     // nothing at the path
    notRegular,  // a FIFO, a device, a socket, a folder (or a link, where links are refused)
    tooLarge,    // larger than the reader's bound
    unreadable,  // there, but the system refused it (permissions, I/O)
};

// Whether a symbolic link at the path is followed. Refuse it for files only
// the program itself writes into a private folder: a link there was planted.
enum class Links { follow, refuse };

struct Opened {
    // Open (blocking again, as regular files always are) when `problem` is none.
    FileDescriptor descriptor;
    // The size when it was opened.
    std::uint64_t size = 0;
    std::optional<Problem> problem;
    // The system's error for `unreadable`.
    int error = 0;
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, ...;
// created files get mode 0600) without ever blocking: O_NONBLOCK keeps a FIFO
// from waiting for its other end, and anything but a regular file is closed
// again at once. Any thread.
Opened open(const std::filesystem::path& path, int flags, Links links = Links::follow);

struct Contents {
    // The whole file when `problem` is none.
    std::string bytes;
    std::optional<Problem> problem;
    // What went wrong, in words for a log line ("is not a regular file");
    // empty when nothing did.
    std::string reason;
};

// The whole of the regular file at `path` when it holds at most `maxBytes`
// (also when it grows past them while being read). Any thread.
Contents read(const std::filesystem::path& path, std::uint64_t maxBytes,
              Links links = Links::follow);

// Where a reader without a log of its own hands its one-line reports
// ("The settings file ... is not a regular file ..."); may be empty.
using Report = std::function<void(const std::string& line)>;

}  // namespace RegularFile
}  // namespace tessarine
