// User defaults kept in a typed JSON file (by default
// $XDG_CONFIG_HOME/tessarine/defaults.json), replaced atomically with mode
// 0600 on every change.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "Platform/UserDefaults.h"

namespace tessarine {

// Loads the file once at construction and keeps the values in memory; each
// change writes the whole file again. A file that cannot be parsed is moved
// aside to "<name>.corrupt" (".corrupt.1" and on when one is there already;
// never deleted) and the defaults start empty.
// Booleans, integers, reals, texts, dates, arrays and dictionaries persist;
// other values live in memory only. Any thread.
class JsonUserDefaults : public UserDefaults {
  public:
    explicit JsonUserDefaults(std::filesystem::path file);

    // $XDG_CONFIG_HOME (or ~/.config) / tessarine / defaults.json.
    static std::filesystem::path defaultPath();

    std::optional<PlatformValue> object(std::string_view key) override;
    void set(std::string_view key, const PlatformValue& value) override;
    void removeObject(std::string_view key) override;

  private:
    void load();
    void saveLocked();

    const std::filesystem::path file_;
    std::mutex mutex_;
    std::map<std::string, PlatformValue, std::less<>> values_;
};

}  // namespace tessarine
