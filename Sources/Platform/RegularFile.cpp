// Non-blocking opens checked with fstat, and bounded whole-file reads.
#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tessarine {

// Leaves other at -1 so that its destructor closes nothing.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

// Swapping hands this object's old descriptor to other, which closes it when other goes. A
// self-move changes nothing.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace RegularFile {

Opened open(const std::filesystem::path& path, int flags, Links links) {
    Opened opened;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_CLOEXEC keeps the
    // descriptor out of spawned programs. O_NOFOLLOW makes a link in the last path component fail
    // with ELOOP. Mode 0600 matters only when flags include O_CREAT.
    const int fd =
        ::open(path.c_str(),
               flags | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0), 0600);
    if (fd < 0) {
        opened.error = errno;
        switch (opened.error) {
            case ENOENT:
                opened.problem = Problem::missing;
                break;
            // A FIFO opened for writing without a reader answers ENXIO, a
            // refused link ELOOP.
            case ENXIO:
            case EISDIR:
            case ELOOP:
                opened.problem = Problem::notRegular;
                break;
            default:
                opened.problem = Problem::unreadable;
                break;
        }
        return opened;
    }
    // Wrapping the descriptor at once means every early return below closes it.
    FileDescriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        opened.error = errno;
        opened.problem = Problem::unreadable;
        return opened;
    }
    // Here the problem is notRegular while error stays 0. The descriptor is closed on return.
    if (!S_ISREG(info.st_mode)) {
        opened.problem = Problem::notRegular;
        return opened;
    }
    // Back to blocking reads and writes: on a regular file the flag means
    // nothing, but nothing should depend on that.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.descriptor = std::move(descriptor);
    opened.size = static_cast<std::uint64_t>(info.st_size);
    return opened;
}

Contents read(const std::filesystem::path& path, std::uint64_t maxBytes, Links links) {
    Contents contents;
    Opened opened = open(path, O_RDONLY, links);
    // Clearing the bytes ensures a failed read never hands back part of a file.
    const auto fail = [&](Problem problem, int error) {
        contents.bytes.clear();
        contents.problem = problem;
        switch (problem) {
            case Problem::missing:
                contents.reason = "does not exist";
                break;
            case Problem::notRegular:
                contents.reason = "is not a regular file";
                break;
            case Problem::tooLarge:
                contents.reason = "is larger than " + std::to_string(maxBytes) + " bytes";
                break;
            case Problem::unreadable:
                contents.reason = std::string("cannot be read: ") + std::strerror(error);
                break;
        }
        return contents;
    };
    if (opened.problem) {
        return fail(*opened.problem, opened.error);
    }
    // Checking the size before allocating means a huge file costs no memory.
    if (opened.size > maxBytes) {
        return fail(Problem::tooLarge, 0);
    }
    // One byte beyond the bound tells a file that grew past it.
    contents.bytes.resize(static_cast<std::size_t>(opened.size + 1));
    std::size_t got = 0;
    while (true) {
        // The buffer is full. For example, with maxBytes 100 and a 100-byte file, the buffer holds
        // 101 bytes. If the file grew and all 101 bytes filled, got is 101, which exceeds 100, so
        // the file is tooLarge. A file that reported size 0 at open fills its 1 byte and grows to
        // min(4098, maxBytes + 1).
        if (got == contents.bytes.size()) {
            if (got > maxBytes) {
                return fail(Problem::tooLarge, 0);
            }
            contents.bytes.resize(std::min<std::size_t>(2 * got + 4096, maxBytes + 1));
        }
        const ssize_t count = ::read(opened.descriptor.get(), contents.bytes.data() + got,
                                     contents.bytes.size() - got);
        // A read interrupted by a signal is retried rather than reported.
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Problem::unreadable, errno);
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    // Trims the spare byte, and also any shortfall if the file shrank after it was opened.
    contents.bytes.resize(got);
    return contents;
}

}  // namespace RegularFile
}  // namespace tessarine
