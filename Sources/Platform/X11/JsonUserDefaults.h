// User defaults kept in a typed JSON file (by default
// $XDG_CONFIG_HOME/tessarine/defaults.json), replaced atomically with mode
// 0600 on every change.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "Platform/RegularFile.h"
#include "Platform/UserDefaults.h"

namespace tessarine {

// Loads the file once at construction and keeps the values in memory; each
// change writes the whole file again. A file that cannot be parsed or read
// (not a regular file, such as a FIFO or a link to a device; larger than
// 4 MiB) is moved aside to "<name>.corrupt" (".corrupt.1" and on when one is
// there already; never deleted), reported, and the defaults start empty.
// Nothing is written below a folder of another user (UserFolders::prepare):
// the values then live in memory only, reported once.
// Booleans, integers, reals, texts, dates, arrays and dictionaries persist;
// other values live in memory only. Any thread.
class JsonUserDefaults : public UserDefaults {
  public:
    // `report` receives the log lines about the file; may be empty.
    explicit JsonUserDefaults(std::filesystem::path file, RegularFile::Report report = {});

    // $XDG_CONFIG_HOME (or ~/.config) / tessarine / defaults.json; empty
    // without a home folder (nothing is then read or written).
    static std::filesystem::path defaultPath();

    std::optional<PlatformValue> object(std::string_view key) override;
    void set(std::string_view key, const PlatformValue& value) override;
    void removeObject(std::string_view key) override;

  private:
    void load();
    void saveLocked();

    const std::filesystem::path file_;
    const RegularFile::Report report_;
    std::mutex mutex_;
    // Whether the refusal to write has been reported.
    bool refusalReported_ = false;
    std::map<std::string, PlatformValue, std::less<>> values_;
};

}  // namespace tessarine
