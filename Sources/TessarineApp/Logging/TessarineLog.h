// The application's four loggers, one per category, all under the
// application's bundle identifier as subsystem (the log window reads back
// exactly that subsystem).
#pragma once

#include "TessarineApp/Logging/Logger.h"

namespace tessarine::TessarineLog {

// Each logger is created on its first use (safely when several threads use it
// first at once) and lives for the process. Use from any thread:
//
//     TessarineLog::capture().info("Rebuilt %{public}ld window observers", {count});
//     TessarineLog::app().error("Failed to read Localizable.xcstrings at %{public}s",
//                               {path.string()});
//     TessarineLog::apply().log("...");   // default level; notice() is the same
//
// Lines are written with the placeholders substituted by our own code (see
// Logger and LogFormat). The loggers never look anything up in the string
// catalog, so the catalog loader may log through them.

// "capture": the capture engine.
const Logger& capture();
// "apply": restore orchestration.
const Logger& apply();
// "app": the application delegate, display changes and pruning, the capture
// watchdog, the string catalog loader, the settings tabs.
const Logger& app();
// "space": the Space provider.
const Logger& space();

}  // namespace tessarine::TessarineLog
