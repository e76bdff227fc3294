// The platform the runtime's stateless helpers (localization, loggers, login
// item, taskbar switch, retention setting, catalogs) reach. Installed once at
// start-up by the entry point, or by a test fixture before it builds anything.
#pragma once

#include "Platform/Platform.h"

namespace tessarine {

class AppEnvironment {
  public:
    // Installs the platform for the rest of the process (tests may install
    // another one between tests). The platform must outlive every use.
    static void install(Platform& platform);

    // The installed platform. Calling it before install() is a programming
    // error and terminates the process.
    static Platform& platform();

    // Forgets the installed platform, so that a use after its owner is gone
    // fails loudly instead of touching freed memory (tests call it on tear-down).
    static void uninstall();

    static bool isInstalled();
};

}  // namespace tessarine
