// One unified-log logger: a subsystem and a category under which lines are
// written at default, info or error level through the installed platform's log.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/UnifiedLog.h"
#include "TessarineApp/Logging/LogFormat.h"

namespace tessarine {

// Immutable after construction; every method may be called from any thread.
// Each line goes to `AppEnvironment::platform().log` as it is at the moment of
// the call (before the platform is installed, lines go to standard error).
//
//     logger.info("Rebuilt %{public}ld window observers", {count});
//     logger.error("Failed to delete profile %{public}lld: %{public}s", {id, e.what()});
//
// The format must be a string literal (see LogFormat::FormatString); each
// placeholder takes the next argument of the list (see LogFormat::format).
class Logger {
  public:
    using Arguments = std::initializer_list<LogFormat::Argument>;

    Logger(std::string subsystem, std::string category);

    // Default level (what `log` and `notice` write in the unified log).
    void log(LogFormat::FormatString format, Arguments arguments = {}) const {
        write(OSLogType::defaultLevel, format, arguments);
    }
    void notice(LogFormat::FormatString format, Arguments arguments = {}) const {
        write(OSLogType::defaultLevel, format, arguments);
    }
    void info(LogFormat::FormatString format, Arguments arguments = {}) const {
        write(OSLogType::info, format, arguments);
    }
    void error(LogFormat::FormatString format, Arguments arguments = {}) const {
        write(OSLogType::error, format, arguments);
    }

    void write(OSLogType type, LogFormat::FormatString format, Arguments arguments) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

  private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace tessarine
