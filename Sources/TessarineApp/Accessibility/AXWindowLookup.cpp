// AXWindowLookup: window list filtering by role and subrole, element lookup.
#include "TessarineApp/Accessibility/AXWindowLookup.h"

namespace tessarine {

namespace {

// The attribute's text, or none when the read failed or gave no text.
std::optional<std::string> copyText(Accessibility& accessibility, const AXUIElement& element,
                                    std::string_view attribute) {
    const AXAttributeResult result =
        accessibility.AXUIElementCopyAttributeValue(element, attribute);
    if (result.error != AXError::success || !result.value) {
        return std::nullopt;
    }
    return result.value->stringValue();
}

bool isArrangeable(Accessibility& accessibility, const AXUIElement& element) {
    const auto role = copyText(accessibility, element, kAXRoleAttribute);
    if (!role || *role != kAXWindowRole) {
        return false;
    }
    // Read only for windows: a sheet or a drawer never needs its subrole.
    const auto subrole = copyText(accessibility, element, kAXSubroleAttribute);
    return subrole && AXWindowLookup::arrangeableSubroles().contains(*subrole);
}

}  // namespace

const std::set<std::string, std::less<>>& AXWindowLookup::arrangeableSubroles() {
    // Never destroyed: capture reads it on its own threads, which may still
    // run while the process exits.
    static const auto& subroles = *new std::set<std::string, std::less<>>{
        std::string(kAXStandardWindowSubrole), std::string(kAXDialogSubrole)};
    return subroles;
}

std::optional<std::vector<AXWindowLookup::WindowSlot>> AXWindowLookup::axWindowList(
    Accessibility& accessibility, std::int32_t pid) {
    const AXUIElement application = accessibility.AXUIElementCreateApplication(pid);
    const AXAttributeResult windows =
        accessibility.AXUIElementCopyAttributeValue(application, kAXWindowsAttribute);
    if (windows.error != AXError::success || !windows.value) {
        return std::nullopt;
    }
    const PlatformValue::Array* entries = windows.value->arrayValue();
    if (entries == nullptr) {
        return std::nullopt;
    }
    std::vector<WindowSlot> arrangeable;
    arrangeable.reserve(entries->size());
    for (const PlatformValue& entry : *entries) {
        if (entry.isNull()) {
            arrangeable.emplace_back(std::nullopt);
            continue;
        }
        const std::optional<AXUIElement> element = entry.elementValue();
        if (!element) {
            return std::nullopt;
        }
        if (isArrangeable(accessibility, *element)) {
            arrangeable.emplace_back(*element);
        }
    }
    return arrangeable;
}

std::optional<AXUIElement> AXWindowLookup::axElement(
    Accessibility& accessibility, const ObservedWindow& window,
    const std::vector<RunningAppInfo>& runningApplications) {
    for (const RunningAppInfo& app : runningApplications) {
        if (!sameText(app.bundleId, window.bundleId)) {
            continue;
        }
        // Only the first application with the bundle identifier is searched:
        // a second instance's windows would otherwise be addressed by the
        // first one's index.
        const auto windows = axWindowList(accessibility, app.processId);
        if (!windows || window.windowIndex < 0 ||
            window.windowIndex >= static_cast<std::int64_t>(windows->size())) {
            return std::nullopt;
        }
        // A kept place gives none: its window has closed.
        return (*windows)[static_cast<std::size_t>(window.windowIndex)];
    }
    return std::nullopt;
}

}  // namespace tessarine
