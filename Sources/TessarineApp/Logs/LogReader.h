// Reads this process's own log entries back from the platform's log store for
// the log window: every entry written under the application's subsystem since
// the machine last started.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QUuid>

#include "TessarineCore/Model/Date.h"

namespace tessarine::LogReader {

// The level of a line as the log window shows it; the numbers are the raw values.
enum class Level : std::int32_t { debug = 0, info = 1, notice = 2, error = 3, fault = 4 };

inline constexpr std::array<Level, 5> allLevels = {Level::debug, Level::info, Level::notice,
                                                   Level::error, Level::fault};

// The level with that raw value; none for any other integer.
std::optional<Level> levelFromRawValue(std::int32_t raw);

// The log store's numbering (0 undefined, 1 debug ... 5 fault) mapped onto
// Level; undefined and every unknown value count as notice.
Level levelFromStoreLevel(std::int32_t storeLevel);

// One entry as shown. `id` is new for every line read, so two reads never
// share ids.
struct Line {
    QUuid id;
    Date date;
    std::string category;
    Level level = Level::notice;
    std::string message;

    friend bool operator==(const Line&, const Line&) = default;
};

// The log store could not be opened or read; what() is the store's text.
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every entry of this process under the application's subsystem since boot,
// oldest first, with no limit on their number. Throws ReadError when the store
// fails. Any thread except the main one (the read may be slow); needs the
// platform installed in AppEnvironment.
std::vector<Line> recentLines();

}  // namespace tessarine::LogReader
