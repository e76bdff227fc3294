// SimUnifiedLog: entries in a vector, levels stored as the log store numbers them.
#include "Platform/Sim/SimUnifiedLog.h"

#include <algorithm>

#include "Platform/Clock.h"

namespace tessarine {

namespace {

// Turns a write type into the level the store keeps; defaultLevel is stored as notice. The
// trailing return covers values outside the listed enumerators.
OSLogEntryLevel entryLevel(OSLogType type) {
    switch (type) {
        case OSLogType::debug:
            return OSLogEntryLevel::debug;
        case OSLogType::info:
            return OSLogEntryLevel::info;
        case OSLogType::defaultLevel:
            return OSLogEntryLevel::notice;
        case OSLogType::error:
            return OSLogEntryLevel::error;
        case OSLogType::fault:
            return OSLogEntryLevel::fault;
    }
    return OSLogEntryLevel::notice;
}

}  // namespace

SimUnifiedLog::SimUnifiedLog(Clock& clock)
    : bootDate(clock.dateNow() - std::chrono::hours(1)), clock_(clock) {}

void SimUnifiedLog::write(std::string_view subsystem, std::string_view category, OSLogType type,
                          std::string_view message) {
    // Dated by the clock's wall time at the moment of writing, and stored with the level number
    // from entryLevel.
    entries_.push_back(OSLogEntry{clock_.dateNow(), std::string(subsystem), std::string(category),
                                  static_cast<std::int32_t>(entryLevel(type)),
                                  std::string(message)});
}

OSLogReadResult SimUnifiedLog::entriesSinceBoot(std::string_view subsystem) {
    // A set readError wins: no entries, only the error.
    if (readError) {
        return {{}, readError};
    }
    OSLogReadResult result;
    for (const OSLogEntry& entry : entries_) {
        // The subsystem must match exactly; entries dated before bootDate belong to an earlier
        // boot and are skipped.
        if (entry.subsystem == subsystem && entry.date >= bootDate) {
            result.entries.push_back(entry);
        }
    }
    // Oldest first, also for entries a test appended out of order.
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const OSLogEntry& a, const OSLogEntry& b) { return a.date < b.date; });
    return result;
}

// Matches on category alone, across every subsystem and date, in stored order with no sorting.
std::vector<std::string> SimUnifiedLog::messages(std::string_view category) const {
    std::vector<std::string> result;
    for (const OSLogEntry& entry : entries_) {
        if (entry.category == category) {
            result.push_back(entry.message);
        }
    }
    return result;
}

}  // namespace tessarine
