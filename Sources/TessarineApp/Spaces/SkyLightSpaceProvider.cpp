// SkyLightSpaceProvider: window numbers, the display Space tables and Space
// moves, with every malformed window-server answer read as "unknown".
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"

#include <algorithm>
#include <cmath>

#include "TessarineApp/Accessibility/AXWindowLookup.h"
#include "TessarineApp/Logging/TessarineLog.h"

namespace tessarine {

namespace {

// A Space id from a number of the window server. Ids are unsigned 64-bit
// integers; a real is taken only when it holds a whole, non-negative value.
std::optional<std::uint64_t> spaceIdValue(const PlatformValue& value) {
    // Integer numbers are taken as they are.
    if (value.isInteger()) {
        return value.uint64Value();
    }
    const auto real = value.doubleValue();
    // 18446744073709551616.0 is 2^64, the first value that no longer fits. Examples: 3.0 gives 3,
    // while 3.5, -1 and NaN give none.
    if (!real || !std::isfinite(*real) || *real < 0 || *real >= 18446744073709551616.0 ||
        std::trunc(*real) != *real) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*real);
}

// The window numbers as an array of integers, the form every window-server call here takes.
PlatformValue windowIdArray(const std::vector<std::uint32_t>& windowIds) {
    PlatformValue::Array numbers;
    numbers.reserve(windowIds.size());
    for (const std::uint32_t windowId : windowIds) {
        numbers.push_back(PlatformValue::integer(windowId));
    }
    return PlatformValue::array(std::move(numbers));
}

}  // namespace

std::unique_ptr<SkyLightSpaceProvider> SkyLightSpaceProvider::create(
    SkyLight& skyLight, Accessibility& accessibility, RunningApplications runningApplications) {
    std::optional<SkyLightFunctions> functions = skyLight.open();
    if (!functions || !functions->SLSMainConnectionID || !functions->SLSCopyManagedDisplaySpaces ||
        !functions->SLSCopySpacesForWindows || !functions->SLSMoveWindowsToManagedSpace) {
        return nullptr;
    }
    AXUIElementGetWindowFunction getWindow = accessibility.resolveAXUIElementGetWindow();
    if (!getWindow) {
        return nullptr;
    }
    // One connection, opened here, is used for every later call.
    const SLSConnectionID connectionId = functions->SLSMainConnectionID();
    return std::unique_ptr<SkyLightSpaceProvider>(
        new SkyLightSpaceProvider(connectionId, std::move(*functions), std::move(getWindow),
                                  accessibility, std::move(runningApplications)));
}

SkyLightSpaceProvider::SkyLightSpaceProvider(SLSConnectionID connectionId,
                                             SkyLightFunctions functions,
                                             AXUIElementGetWindowFunction axUIElementGetWindow,
                                             Accessibility& accessibility,
                                             RunningApplications runningApplications)
    : connectionId_(connectionId),
      functions_(std::move(functions)),
      axUIElementGetWindow_(std::move(axUIElementGetWindow)),
      accessibility_(accessibility),
      runningApplications_(std::move(runningApplications)) {}

std::optional<std::uint32_t> SkyLightSpaceProvider::cgWindowId(const ObservedWindow& window) {
    return cgWindowId(window, runningApplications_());
}

std::optional<std::uint32_t> SkyLightSpaceProvider::cgWindowId(
    const ObservedWindow& window, const std::vector<RunningAppInfo>& applications) {
    // Two steps: the accessibility element of the window, then its window-server number; either
    // failing gives none.
    const auto element = AXWindowLookup::axElement(accessibility_, window, applications);
    if (!element) {
        return std::nullopt;
    }
    std::uint32_t windowId = 0;
    if (axUIElementGetWindow_(*element, windowId) != AXError::success) {
        return std::nullopt;
    }
    return windowId;
}

std::vector<std::uint64_t> SkyLightSpaceProvider::spaceIds(
    const std::vector<std::uint32_t>& windowIds) {
    // An empty list is answered without calling the window server.
    if (windowIds.empty()) {
        return {};
    }
    const std::optional<PlatformValue> result = functions_.SLSCopySpacesForWindows(
        connectionId_, kSLSAllSpacesMask, windowIdArray(windowIds));
    if (!result || !result->isArrayOfNumbers()) {
        return {};
    }
    std::vector<std::uint64_t> ids;
    for (const PlatformValue& entry : *result->arrayValue()) {
        const auto id = spaceIdValue(entry);
        // A single entry that is not a valid id drops the whole answer, so callers never see a
        // partial list.
        if (!id) {
            return {};
        }
        ids.push_back(*id);
    }
    return ids;
}

// One list per display dictionary, in the order of the answer. A display with no Space array still
// gets an (empty) list, and Spaces without a numeric id are skipped.
std::vector<std::vector<std::uint64_t>> SkyLightSpaceProvider::managedDisplaySpaceIds() {
    const std::optional<PlatformValue> result =
        functions_.SLSCopyManagedDisplaySpaces(connectionId_);
    if (!result || !result->isArrayOf(PlatformValue::Type::dictionary)) {
        return {};
    }
    std::vector<std::vector<std::uint64_t>> displays;
    for (const PlatformValue& display : *result->arrayValue()) {
        std::vector<std::uint64_t> ids;
        const PlatformValue* spaces = display.find(kSLSSpacesKey);
        if (spaces != nullptr && spaces->isArrayOf(PlatformValue::Type::dictionary)) {
            for (const PlatformValue& space : *spaces->arrayValue()) {
                const PlatformValue* id64 = space.find(kSLSSpaceId64Key);
                if (id64 == nullptr || !id64->isNumber()) {
                    continue;
                }
                if (const auto id = spaceIdValue(*id64)) {
                    ids.push_back(*id);
                }
            }
        }
        displays.push_back(std::move(ids));
    }
    return displays;
}

std::optional<std::vector<std::uint64_t>> SkyLightSpaceProvider::displaySpaceIds(
    std::uint32_t windowId) {
    const std::vector<std::uint64_t> ids = spaceIds({windowId});
    if (ids.empty()) {
        return std::nullopt;
    }
    // A window shown on every Space lists several; its first one decides.
    for (std::vector<std::uint64_t>& display : managedDisplaySpaceIds()) {
        // The display whose Spaces include the window's first Space; the list is a temporary, so
        // it is moved out.
        if (std::find(display.begin(), display.end(), ids.front()) != display.end()) {
            return std::move(display);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> SkyLightSpaceProvider::currentSpaceIndex(const ObservedWindow& window) {
    // A one-window call always returns one entry, so front() is valid.
    return currentSpaceIndexes({window}).front();
}

std::vector<std::optional<std::int64_t>> SkyLightSpaceProvider::currentSpaceIndexes(
    const std::vector<ObservedWindow>& windows) {
    // One entry per window, each none until its Space is found.
    std::vector<std::optional<std::int64_t>> indexes(windows.size());
    if (windows.empty()) {
        return indexes;
    }
    const std::vector<RunningAppInfo> applications = runningApplications_();
    // Read at most once, and only when some window actually has a Space.
    std::optional<std::vector<std::vector<std::uint64_t>>> displays;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto windowId = cgWindowId(windows[i], applications);
        if (!windowId) {
            continue;
        }
        const std::vector<std::uint64_t> ids = spaceIds({*windowId});
        if (ids.empty()) {
            continue;
        }
        if (!displays) {
            displays = managedDisplaySpaceIds();
        }
        for (const std::vector<std::uint64_t>& display : *displays) {
            const auto it = std::find(display.begin(), display.end(), ids.front());
            if (it != display.end()) {
                // Position plus one: with display Spaces [11, 42, 57] and first Space 42, the
                // index is 2.
                indexes[i] = static_cast<std::int64_t>(it - display.begin()) + 1;
                break;
            }
        }
    }
    return indexes;
}

std::int64_t SkyLightSpaceProvider::spaceCount(const ObservedWindow& window) {
    const auto windowId = cgWindowId(window);
    if (!windowId) {
        return 0;
    }
    const auto display = displaySpaceIds(*windowId);
    // Both an unknown window and an unknown display give 0.
    return display ? static_cast<std::int64_t>(display->size()) : 0;
}

bool SkyLightSpaceProvider::moveWindow(const ObservedWindow& window, std::int64_t spaceIndex) {
    // Once disabled, no lookup or window-server call is made.
    if (moveDisabled_.load()) {
        return false;
    }
    const auto windowId = cgWindowId(window);
    if (!windowId) {
        return false;
    }
    const auto display = displaySpaceIds(*windowId);
    // Valid indexes run from 1 to the Space count; with 3 Spaces, index 4 or 0 is refused without
    // a call.
    if (!display || spaceIndex < 1 || spaceIndex > static_cast<std::int64_t>(display->size())) {
        return false;
    }
    const std::uint64_t spaceId = (*display)[static_cast<std::size_t>(spaceIndex - 1)];
    const std::int32_t status =
        functions_.SLSMoveWindowsToManagedSpace(connectionId_, windowIdArray({*windowId}), spaceId);
    TessarineLog::space().log(
        "moveWindow to space %{public}ld (id %{public}llu): SLSMoveWindowsToManagedSpace "
        "returned %{public}d",
        {spaceIndex, spaceId, status});
    // Any non-zero status counts as a refusal and switches moves off for good.
    if (status == 0) {
        return true;
    }
    moveDisabled_.store(true);
    TessarineLog::space().error(
        "Space moves disabled for this session - SLSMoveWindowsToManagedSpace errored");
    return false;
}

}  // namespace tessarine
