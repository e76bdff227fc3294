#include "TessarineApp/Logging/TessarineLog.h"

#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine::TessarineLog {

// Function-local statics: initialised once, thread-safe, never destroyed
// before a late line from another thread (they are leaked on purpose).
const Logger& capture() {
    static const Logger* logger = new Logger(kAppBundleId, "capture");
    return *logger;
}

const Logger& apply() {
    static const Logger* logger = new Logger(kAppBundleId, "apply");
    return *logger;
}

const Logger& app() {
    static const Logger* logger = new Logger(kAppBundleId, "app");
    return *logger;
}

const Logger& space() {
    static const Logger* logger = new Logger(kAppBundleId, "space");
    return *logger;
}

}  // namespace tessarine::TessarineLog
