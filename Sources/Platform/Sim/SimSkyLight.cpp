// SimSkyLight: the managed display Spaces structure built from the desktop's
// displays, window Space lookups and moves.
#include "Platform/Sim/SimSkyLight.h"

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

namespace {

// An error status for calls on a connection that is not the process's.
constexpr std::int32_t kInvalidConnectionStatus = 1001;

// Keeps, in order, each entry of the array for which uint32Value gives a value and skips the rest;
// anything that is not an array yields an empty list.
std::vector<std::uint32_t> windowIdsOf(const PlatformValue& windowIds) {
    std::vector<std::uint32_t> ids;
    if (const auto* entries = windowIds.arrayValue()) {
        for (const PlatformValue& entry : *entries) {
            if (const auto id = entry.uint32Value()) {
                ids.push_back(*id);
            }
        }
    }
    return ids;
}

}  // namespace

// Gives none while frameworkPresent is false. Otherwise it fills each member only if its name is
// absent from missingFunctions, so a test can leave any subset empty. The lambdas capture this, so
// they work only while this SimSkyLight lives.
std::optional<SkyLightFunctions> SimSkyLight::open() {
    if (!frameworkPresent) {
        return std::nullopt;
    }
    const auto available = [this](const char* name) { return !missingFunctions.contains(name); };
    SkyLightFunctions functions;
    if (available("SLSMainConnectionID")) {
        functions.SLSMainConnectionID = [this] { return connectionId; };
    }
    if (available("SLSCopyManagedDisplaySpaces")) {
        functions.SLSCopyManagedDisplaySpaces = [this](SLSConnectionID connection) {
            return copyManagedDisplaySpaces(connection);
        };
    }
    if (available("SLSCopySpacesForWindows")) {
        functions.SLSCopySpacesForWindows = [this](SLSConnectionID connection, std::int32_t mask,
                                                   const PlatformValue& windowIds) {
            return copySpacesForWindows(connection, mask, windowIds);
        };
    }
    if (available("SLSMoveWindowsToManagedSpace")) {
        functions.SLSMoveWindowsToManagedSpace = [this](SLSConnectionID connection,
                                                        const PlatformValue& windowIds,
                                                        std::uint64_t spaceId) {
            return moveWindowsToManagedSpace(connection, windowIds, spaceId);
        };
    }
    return functions;
}

std::optional<PlatformValue> SimSkyLight::copyManagedDisplaySpaces(SLSConnectionID connection) {
    // Counted before the override check, so calls answered by an override still count.
    ++managedDisplaySpacesCalls_;
    // An override is returned whatever the connection, including an inner none.
    if (managedDisplaySpacesOverride) {
        return *managedDisplaySpacesOverride;
    }
    if (connection != connectionId) {
        return std::nullopt;
    }
    // One dictionary per display, in the desktop's order. Each holds "Spaces" as a list of
    // {"id64": id} and "Display Identifier" as the display id in decimal text.
    PlatformValue::Array displays;
    for (const SimDisplay& display : desktop_.displays()) {
        PlatformValue::Array spaces;
        for (const std::uint64_t id : display.spaces) {
            spaces.push_back(PlatformValue::dictionary(
                {{std::string(kSLSSpaceId64Key), PlatformValue::unsignedInteger(id)}}));
        }
        displays.push_back(PlatformValue::dictionary(
            {{std::string(kSLSSpacesKey), PlatformValue::array(std::move(spaces))},
             {"Display Identifier", PlatformValue::string(std::to_string(display.id))}}));
    }
    return PlatformValue::array(std::move(displays));
}

std::optional<PlatformValue> SimSkyLight::copySpacesForWindows(SLSConnectionID connection,
                                                               std::int32_t mask,
                                                               const PlatformValue& windowIds) {
    // Counted before the override check, as above.
    ++spacesForWindowsCalls_;
    if (spacesForWindowsOverride) {
        return *spacesForWindowsOverride;
    }
    // Any non-zero mask is treated the same way; only zero and a foreign connection give none.
    if (connection != connectionId || mask == 0) {
        return std::nullopt;
    }
    // Flattens the Spaces of each known window in request order, without removing duplicates. A
    // window on Spaces 2 and 4, asked twice, gives [2, 4, 2, 4]; unknown ids add nothing.
    PlatformValue::Array spaces;
    for (const std::uint32_t id : windowIdsOf(windowIds)) {
        if (const SimWindow* window = desktop_.window(id)) {
            for (const std::uint64_t space : window->spaces) {
                spaces.push_back(PlatformValue::unsignedInteger(space));
            }
        }
    }
    return PlatformValue::array(std::move(spaces));
}

std::int32_t SimSkyLight::moveWindowsToManagedSpace(SLSConnectionID connection,
                                                    const PlatformValue& windowIds,
                                                    std::uint64_t spaceId) {
    const std::vector<std::uint32_t> ids = windowIdsOf(windowIds);
    // A foreign connection returns 1001 even when moveStatus is 0.
    const std::int32_t status = connection != connectionId ? kInvalidConnectionStatus : moveStatus;
    // Every call is recorded with the status it returns, refused moves included, and unknown
    // window ids are kept in the record.
    moves_.push_back({ids, spaceId, status});
    if (status != 0) {
        return status;
    }
    for (const std::uint32_t id : ids) {
        if (SimWindow* window = desktop_.window(id)) {
            // On success a known window ends up on exactly this one Space, leaving every Space it
            // had before.
            window->spaces = {spaceId};
        }
    }
    return status;
}

}  // namespace tessarine
