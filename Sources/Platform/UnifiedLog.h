// The unified log: lines written by subsystem and category, and read back
// (this process's entries since boot) for the log window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TessarineCore/Model/Date.h"

namespace tessarine {

// The level a line is written at.
enum class OSLogType { debug, info, defaultLevel, error, fault };

// The level of an entry read back, as the log store numbers it. Values
// outside 0...5 may occur and are the reader's to interpret.
enum class OSLogEntryLevel : std::int32_t {
    undefined = 0,
    debug = 1,
    info = 2,
    notice = 3,
    error = 4,
    fault = 5,
};

struct OSLogEntry {
    Date date;
    std::string subsystem;
    std::string category;
    // The raw level (see OSLogEntryLevel).
    std::int32_t level = 0;
    // The composed message.
    std::string message;

    friend bool operator==(const OSLogEntry&, const OSLogEntry&) = default;
};

// Either the entries or the store's error text.
struct OSLogReadResult {
    std::vector<OSLogEntry> entries;
    std::optional<std::string> error;
};

class UnifiedLog {
  public:
    virtual ~UnifiedLog() = default;

    // Writes one composed line. Any thread, never blocks on the main thread,
    // never fails visibly.
    virtual void write(std::string_view subsystem, std::string_view category, OSLogType type,
                       std::string_view message) = 0;

    // This process's entries of the subsystem since the latest boot, oldest
    // first; an error text when the store cannot be opened or read. Any thread
    // (it may take a while: not for the main thread).
    virtual OSLogReadResult entriesSinceBoot(std::string_view subsystem) = 0;

    // The file (or folder) where the store keeps its entries, for the user
    // to open with the default application; none when the store has no
    // place of its own. Any thread.
    virtual std::optional<std::filesystem::path> storeLocation() { return std::nullopt; }
};

}  // namespace tessarine
