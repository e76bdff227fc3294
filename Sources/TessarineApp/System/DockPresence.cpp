#include "TessarineApp/System/DockPresence.h"

#include <string_view>

#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine::DockPresence {

namespace {

constexpr std::string_view kShowInDockKey = "general.showInDock";

bool& trayMissingFlag() {
    static bool missing = false;
    return missing;
}

}  // namespace

bool showInDock() {
    return AppEnvironment::platform().userDefaults.boolForKey(kShowInDockKey);
}

void setShowInDock(bool show) {
    Platform& platform = AppEnvironment::platform();
    platform.userDefaults.setBool(kShowInDockKey, show);
    applyPolicy();
    // After the policy change has been handled, so the window manager sees
    // the new taskbar state when the application comes to the front.
    Workspace& workspace = platform.workspace;
    platform.dispatch.mainQueue()->async([&workspace] { workspace.activate(); });
}

void setTrayMissing(bool missing) {
    trayMissingFlag() = missing;
}

bool isTrayMissing() {
    return trayMissingFlag();
}

void applyPolicy() {
    AppEnvironment::platform().workspace.setActivationPolicy(
        showInDock() || isTrayMissing() ? ActivationPolicy::regular : ActivationPolicy::accessory);
}

}  // namespace tessarine::DockPresence
