/*
 * Composes the message once, then sends it with the subsystem and category to the platform log, or
 * to standard error while no platform is installed.
 */
#include "TessarineApp/Logging/Logger.h"

#include <cstdio>
#include <utility>

#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(OSLogType type, LogFormat::FormatString format, Arguments arguments) const {
    const std::string message = LogFormat::format(format.text(), arguments);
    // Checked on every call, so lines written before installation go to standard error and later
    // ones to the platform log.
    if (!AppEnvironment::isInstalled()) {
        // Logging must never be the thing that stops the program.
        std::fprintf(stderr, "%s [%s] %s\n", subsystem_.c_str(), category_.c_str(),
                     message.c_str());
        return;
    }
    AppEnvironment::platform().log.write(subsystem_, category_, type, message);
}

}  // namespace tessarine
