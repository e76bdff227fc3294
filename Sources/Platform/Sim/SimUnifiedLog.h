// An in-memory log store: lines written now carry the virtual wall clock;
// tests may add entries of other subsystems, odd levels or the previous boot,
// and make reading fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/UnifiedLog.h"

namespace tessarine {

class Clock;

class SimUnifiedLog final : public UnifiedLog {
  public:
    explicit SimUnifiedLog(Clock& clock);

    void write(std::string_view subsystem, std::string_view category, OSLogType type,
               std::string_view message) override;
    OSLogReadResult entriesSinceBoot(std::string_view subsystem) override;
    std::optional<std::filesystem::path> storeLocation() override { return location; }

    // Scripting and inspection.
    // Entries dated before it are from an earlier boot and are not read back.
    Date bootDate;
    // Set: reading fails with this text.
    std::optional<std::string> readError;
    // What storeLocation() answers.
    std::optional<std::filesystem::path> location;
    void append(OSLogEntry entry) { entries_.push_back(std::move(entry)); }
    // Every entry stored, in order of writing.
    const std::vector<OSLogEntry>& entries() const { return entries_; }
    // The messages of one category, in order.
    std::vector<std::string> messages(std::string_view category) const;

  private:
    Clock& clock_;
    std::vector<OSLogEntry> entries_;
};

}  // namespace tessarine
