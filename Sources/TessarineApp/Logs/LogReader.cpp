// Reading the log back through the platform's UnifiedLog.
#include "TessarineApp/Logs/LogReader.h"

#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine::LogReader {

// A linear search over allLevels. For example, 3 gives error and 7 gives none.
std::optional<Level> levelFromRawValue(std::int32_t raw) {
    for (const Level level : allLevels) {
        if (static_cast<std::int32_t>(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}

// The store counts one higher than Level: store 4 (error) becomes Level::error, whose raw value is
// 3.
Level levelFromStoreLevel(std::int32_t storeLevel) {
    switch (storeLevel) {
        case 1:
            return Level::debug;
        case 2:
            return Level::info;
        case 4:
            return Level::error;
        case 5:
            return Level::fault;
        default:
            // 0 (undefined), 3 (notice) and anything the store may add later.
            return Level::notice;
    }
}

// Category and message are moved out of each entry, so result must not be used after the loop.
// Every line gets a fresh UUID.
std::vector<Line> recentLines() {
    OSLogReadResult result = AppEnvironment::platform().log.entriesSinceBoot(kAppBundleId);
    // A read error discards any entries and surfaces as ReadError carrying the store's text.
    if (result.error) {
        throw ReadError(*result.error);
    }
    std::vector<Line> lines;
    lines.reserve(result.entries.size());
    for (OSLogEntry& entry : result.entries) {
        lines.push_back(Line{.id = QUuid::createUuid(),
                             .date = entry.date,
                             .category = std::move(entry.category),
                             .level = levelFromStoreLevel(entry.level),
                             .message = std::move(entry.message)});
    }
    return lines;
}

}  // namespace tessarine::LogReader
