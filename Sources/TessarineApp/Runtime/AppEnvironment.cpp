/*
 * Holds a single process-wide pointer to the platform in an atomic. install stores it, uninstall
 * clears it, and platform() aborts with a message when nothing is installed.
 */
#include "TessarineApp/Runtime/AppEnvironment.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tessarine {

namespace {
std::atomic<Platform*> installedPlatform{nullptr};
}

void AppEnvironment::install(Platform& platform) {
    installedPlatform.store(&platform);
}

Platform& AppEnvironment::platform() {
    Platform* platform = installedPlatform.load();
    // Fails loudly instead of dereferencing null.
    if (platform == nullptr) {
        std::fputs("tessarine: the platform was used before it was installed\n", stderr);
        std::abort();
    }
    return *platform;
}

void AppEnvironment::uninstall() {
    // The platform is not owned here, so it is never deleted.
    installedPlatform.store(nullptr);
}

bool AppEnvironment::isInstalled() {
    return installedPlatform.load() != nullptr;
}

}  // namespace tessarine
