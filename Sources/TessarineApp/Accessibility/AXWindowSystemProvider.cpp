// AXWindowSystemProvider: running applications, observed windows and frame
// changes over the accessibility interface.
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"

#include <algorithm>

#include "TessarineApp/Accessibility/AXWindowLookup.h"

namespace tessarine {

// Keeps references to both facilities; nothing is read from them until a method is called.
AXWindowSystemProvider::AXWindowSystemProvider(Accessibility& accessibility, Workspace& workspace)
    : accessibility_(accessibility), workspace_(workspace) {}

std::vector<RunningAppInfo> AXWindowSystemProvider::runningApplications() {
    std::vector<RunningAppInfo> apps;
    for (const RunningApplication& app : workspace_.runningApplications()) {
        // Applications with a prohibited activation policy or no bundle identifier are skipped, so
        // they never reach window lookup or capture.
        if (app.activationPolicy == ActivationPolicy::prohibited || !app.bundleIdentifier) {
            continue;
        }
        apps.push_back(RunningAppInfo{*app.bundleIdentifier, app.processIdentifier});
    }
    return apps;
}

std::vector<ObservedWindow> AXWindowSystemProvider::observedWindows(const RunningAppInfo& app) {
    // An empty optional means the window list could not be read, and the application then reports
    // no windows at all.
    const auto elements = AXWindowLookup::axWindowList(accessibility_, app.processId);
    if (!elements) {
        return {};
    }
    std::vector<ObservedWindow> windows;
    windows.reserve(elements->size());
    // The index is the slot's position in the list, counted even over empty slots: slots [A,
    // empty, C] report indexes 0 and 2.
    for (std::size_t index = 0; index < elements->size(); ++index) {
        if (!(*elements)[index]) {
            continue;  // the place of a closed window
        }
        const AXUIElement& element = *(*elements)[index];
        std::optional<std::string> title;
        const AXAttributeResult titleResult =
            accessibility_.AXUIElementCopyAttributeValue(element, kAXTitleAttribute);
        // The title stays empty when reading fails or yields no value; the window is still
        // reported.
        if (titleResult.error == AXError::success && titleResult.value) {
            title = titleResult.value->stringValue();
        }
        windows.push_back(ObservedWindow{app.bundleId, static_cast<std::int64_t>(index),
                                         std::move(title), frame(element)});
    }
    return windows;
}

// Returns a frame only when both attributes read successfully, are accessibility values, and
// decode to a point and a size; any failed step gives nullopt.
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
    // The window is matched against the applications running now, so a window or application that
    // has gone makes this return false without setting anything.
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
    // Only a window whose position and size were both accepted is queued for the next
    // awaitFrameSets.
    const bool sent = positionResult == AXError::success && sizeResult == AXError::success;
    if (sent) {
        const std::lock_guard lock(setsMutex_);
        // Guarded because setFrame may run on several threads, concurrently with awaitFrameSets.
        unawaitedSets_.emplace_back(window, *element);
    }
    return sent;
}

// For example, 5 windows wait 1000 + 5 × 10 = 1050 ms.
std::chrono::milliseconds AXWindowSystemProvider::awaitTimeout(std::size_t windows) {
    // The window manager needs well under a millisecond per window; the
    // margin is for a busy desktop, not for the common case, which ends as
    // soon as the last window has been placed.
    return std::chrono::milliseconds(1000) +
           std::chrono::milliseconds(10) * static_cast<std::int64_t>(windows);
}

std::vector<ObservedWindow> AXWindowSystemProvider::awaitFrameSets() {
    std::vector<std::pair<ObservedWindow, AXUIElement>> sets;
    {
        const std::lock_guard lock(setsMutex_);
        // The swap takes every pending set under the lock and leaves the list empty, so sets made
        // during the wait are left for the next call.
        sets.swap(unawaitedSets_);
    }
    if (sets.empty()) {
        return {};
    }
    std::vector<AXUIElement> elements;
    elements.reserve(sets.size());
    for (const auto& [window, element] : sets) {
        elements.push_back(element);
    }
    // awaitAttributeSets returns the elements that did not answer within the timeout.
    const std::vector<AXUIElement> unanswered =
        accessibility_.awaitAttributeSets(elements, awaitTimeout(elements.size()));
    std::vector<ObservedWindow> unapplied;
    for (const auto& [window, element] : sets) {
        // A window counts as unapplied when its element is among the unanswered; the result keeps
        // the order in which the windows were set.
        if (std::find(unanswered.begin(), unanswered.end(), element) != unanswered.end()) {
            unapplied.push_back(window);
        }
    }
    return unapplied;
}

}  // namespace tessarine
