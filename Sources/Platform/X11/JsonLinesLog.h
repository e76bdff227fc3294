// The unified log on Linux: one JSON object per line in
// $XDG_STATE_HOME/tessarine/log.jsonl, with the previous generation kept in
// log.1.jsonl, so the store never grows beyond about `maxBytes`. Lines are
// also mirrored into the systemd journal when it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "Platform/UnifiedLog.h"

namespace tessarine {

// Any thread. A line that cannot be written is dropped (logging never fails
// visibly); lines that cannot be parsed when reading back are skipped. A log
// path that is not a regular file (a FIFO, a device, a folder, a symbolic
// link) is never opened for writing: its lines reach only the journal, and
// reading it back is an error. Reading takes only the newest `maxBytes / 2` of each
// generation (what the store holds when it writes itself) and skips any line
// longer than the longest the writer makes, so an old or foreign huge file
// costs neither time nor memory.
class JsonLinesLog : public UnifiedLog {
  public:
    explicit JsonLinesLog(std::filesystem::path directory,
                          std::uint64_t maxBytes = 8 * 1024 * 1024);

    // $XDG_STATE_HOME (or ~/.local/state) / tessarine; empty without a home
    // folder. A folder below one of another user's (UserFolders::prepare) is
    // never written to: the lines then reach only the journal.
    static std::filesystem::path defaultDirectory();

    void write(std::string_view subsystem, std::string_view category, OSLogType type,
               std::string_view message) override;
    // This process's entries (same pid, same boot) of the subsystem. Writers
    // wait for it only while it opens the two files, never while it reads.
    OSLogReadResult entriesSinceBoot(std::string_view subsystem) override;
    // The file being written, which the log window opens.
    std::optional<std::filesystem::path> storeLocation() override { return currentFile(); }

    std::filesystem::path currentFile() const { return directory_ / "log.jsonl"; }
    std::filesystem::path previousFile() const { return directory_ / "log.1.jsonl"; }

    // The longest line, newline included, that write() produces and that a
    // read accepts.
    std::uint64_t lineLimit() const;

  private:
    const std::filesystem::path directory_;
    const std::uint64_t maxBytes_;
    const std::string bootId_;
    // When this process started, in clock ticks since boot: with the pid and
    // the boot it tells this process's lines from those of an earlier process
    // that had the same pid.
    const std::string processStart_;
    // Guards rotation against writes and the reader's opening of both files.
    std::mutex mutex_;
    // Set once a write found the log path not a regular file or its folder
    // unusable; said once.
    std::atomic<bool> refusalReported_{false};
};

}  // namespace tessarine
