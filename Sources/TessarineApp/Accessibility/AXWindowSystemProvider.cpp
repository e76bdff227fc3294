// AXWindowSystemProvider: running applications, observed windows and frame
// changes over the accessibility interface.
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"

#include "TessarineApp/Accessibility/AXWindowLookup.h"

namespace tessarine {

AXWindowSystemProvider::AXWindowSystemProvider(Accessibility& accessibility, Workspace& workspace)
    : accessibility_(accessibility), workspace_(workspace) {}

std::vector<RunningAppInfo> AXWindowSystemProvider::runningApplications() {
    std::vector<RunningAppInfo> apps;
    for (const RunningApplication& app : workspace_.runningApplications()) {
        if (app.activationPolicy == ActivationPolicy::prohibited || !app.bundleIdentifier) {
            continue;
        }
        apps.push_back(RunningAppInfo{*app.bundleIdentifier, app.processIdentifier});
    }
    return apps;
}

std::vector<ObservedWindow> AXWindowSystemProvider::observedWindows(const RunningAppInfo& app) {
    const auto elements = AXWindowLookup::axWindowList(accessibility_, app.processId);
    if (!elements) {
        return {};
    }
    std::vector<ObservedWindow> windows;
    windows.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index) {
        const AXUIElement& element = (*elements)[index];
        std::optional<std::string> title;
        const AXAttributeResult titleResult =
            accessibility_.AXUIElementCopyAttributeValue(element, kAXTitleAttribute);
        if (titleResult.error == AXError::success && titleResult.value) {
            title = titleResult.value->stringValue();
        }
        windows.push_back(ObservedWindow{app.bundleId, static_cast<std::int64_t>(index),
                                         std::move(title), frame(element)});
    }
    return windows;
}

std::optional<Rect> AXWindowSystemProvider::frame(const AXUIElement& element) {
    const AXAttributeResult position =
        accessibility_.AXUIElementCopyAttributeValue(element, kAXPositionAttribute);
    if (position.error != AXError::success) {
        return std::nullopt;
    }
    const AXAttributeResult size =
        accessibility_.AXUIElementCopyAttributeValue(element, kAXSizeAttribute);
    if (size.error != AXError::success) {
        return std::nullopt;
    }
    if (!position.value || !size.value || !position.value->isAXValue() ||
        !size.value->isAXValue()) {
        return std::nullopt;
    }
    const auto origin = position.value->axPointValue();
    if (!origin) {
        return std::nullopt;
    }
    const auto extent = size.value->axSizeValue();
    if (!extent) {
        return std::nullopt;
    }
    return Rect{origin->x, origin->y, extent->width, extent->height};
}

bool AXWindowSystemProvider::setFrame(const Rect& frame, const ObservedWindow& window) {
    const auto element = AXWindowLookup::axElement(accessibility_, window, runningApplications());
    if (!element) {
        return false;
    }
    const auto position = PlatformValue::AXValueCreate(frame.origin());
    const auto size = PlatformValue::AXValueCreate(frame.size());
    if (!position || !size) {
        return false;
    }
    // The size is set even when the position was refused: a window that
    // cannot move may still take its saved size.
    const AXError positionResult =
        accessibility_.AXUIElementSetAttributeValue(*element, kAXPositionAttribute, *position);
    const AXError sizeResult =
        accessibility_.AXUIElementSetAttributeValue(*element, kAXSizeAttribute, *size);
    return positionResult == AXError::success && sizeResult == AXError::success;
}

}  // namespace tessarine
