// Opening the X11 backend on the test desktop and tearing it down in order.
#include "BackendDesktopTest.h"

#include <QCoreApplication>

#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine::test {

// Returns early when the base set up no desktop, as when it skipped, and then leaves `backend`
// null; the Qt application and the exported XDG folders must both be in place before the backend
// opens.
void BackendDesktopTest::SetUp() {
    DesktopTest::SetUp();
    if (!desktop) {
        return;
    }
    ensureQtApplication();
    desktop->exportXdgFolders();
    backend = X11Desktop::open(desktop->display(), kAppBundleId);
    ASSERT_NE(backend, nullptr);
}

void BackendDesktopTest::TearDown() {
    // The installed platform may refer to the backend, so it goes first; the backend then goes
    // before the queued events are processed and before the desktop closes.
    uninstallPlatform();
    backend.reset();
    // Blocks posted by the backend die with its main-queue context.
    QCoreApplication::processEvents();
    DesktopTest::TearDown();
}

void BackendDesktopTest::installPlatform(const Platform& facilities) {
    // The runtime gets the fixture's own copy, which stays alive until uninstallPlatform() resets
    // it.
    platform = std::make_unique<Platform>(facilities);
    AppEnvironment::install(*platform);
}

void BackendDesktopTest::uninstallPlatform() {
    // Checks first so that this may run with no platform installed, as TearDown always calls it.
    if (AppEnvironment::isInstalled()) {
        AppEnvironment::uninstall();
    }
    platform.reset();
}

std::optional<Rect> BackendDesktopTest::axFrame(const AXUIElement& window) {
    Accessibility& ax = backend->accessibility();
    const auto position = ax.AXUIElementCopyAttributeValue(window, kAXPositionAttribute);
    const auto size = ax.AXUIElementCopyAttributeValue(window, kAXSizeAttribute);
    // Both attributes must read without error and carry a value; otherwise there is no frame.
    if (position.error != AXError::success || size.error != AXError::success || !position.value ||
        !size.value) {
        return std::nullopt;
    }
    const auto point = position.value->axPointValue();
    const auto extent = size.value->axSizeValue();
    // A value that is no point or no size also gives none.
    if (!point || !extent) {
        return std::nullopt;
    }
    return Rect{point->x, point->y, extent->width, extent->height};
}

std::vector<std::optional<AXUIElement>> BackendDesktopTest::windowSlotsOf(
    std::int32_t application) {
    Accessibility& ax = backend->accessibility();
    const AXAttributeResult result = ax.AXUIElementCopyAttributeValue(
        ax.AXUIElementCreateApplication(application), kAXWindowsAttribute);
    if (result.error != AXError::success || !result.value || !result.value->arrayValue()) {
        return {};
    }
    std::vector<std::optional<AXUIElement>> places;
    // Each entry keeps its position; one that holds no element becomes an empty slot.
    for (const PlatformValue& entry : *result.value->arrayValue()) {
        places.push_back(entry.elementValue());
    }
    return places;
}

std::vector<AXUIElement> BackendDesktopTest::windowsOf(std::int32_t application) {
    std::vector<AXUIElement> windows;
    // Empty slots are dropped and the order of the rest is kept.
    for (const std::optional<AXUIElement>& slot : windowSlotsOf(application)) {
        if (slot) {
            windows.push_back(*slot);
        }
    }
    return windows;
}

const PlatformValue* listedWindow(const PlatformValue& list, std::int64_t window) {
    if (!list.arrayValue()) {
        return nullptr;
    }
    for (const PlatformValue& entry : *list.arrayValue()) {
        // Entries without a window number are passed over; the first entry whose number matches is
        // returned.
        const PlatformValue* number = entry.find(kCGWindowNumber);
        if (number != nullptr && number->int64Value() == window) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace tessarine::test
