// The window server's Space (workspace) functions, resolved at run time. A
// desktop may offer none of them, or only some: callers treat any missing
// function as "no Spaces on this system".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/PlatformValue.h"

namespace tessarine {

// The process's connection to the window server.
using SLSConnectionID = std::int32_t;

// The selector mask that asks for every Space a window is on.
inline constexpr std::int32_t kSLSAllSpacesMask = 7;

// Keys of the managed display Spaces structure.
inline constexpr std::string_view kSLSSpacesKey = "Spaces";
inline constexpr std::string_view kSLSSpaceId64Key = "id64";

// The four functions. Each member is empty when it could not be resolved.
// Once resolved, a function is safe from any thread and lives as long as the
// SkyLight object that gave it.
struct SkyLightFunctions {
    std::function<SLSConnectionID()> SLSMainConnectionID;

    // An array with one dictionary per display, in the window server's order;
    // each has "Spaces": an array of dictionaries, each with "id64", the Space
    // id as a number (unsigned 64-bit, see PlatformValue::uint64Value). None
    // when the server gives nothing.
    std::function<std::optional<PlatformValue>(SLSConnectionID connection)>
        SLSCopyManagedDisplaySpaces;

    // The Space ids (numbers) of the given window ids (an array of numbers).
    std::function<std::optional<PlatformValue>(SLSConnectionID connection, std::int32_t mask,
                                               const PlatformValue& windowIds)>
        SLSCopySpacesForWindows;

    // Moves the windows to the Space; 0 is success, any other status an error.
    std::function<std::int32_t(SLSConnectionID connection, const PlatformValue& windowIds,
                               std::uint64_t spaceId)>
        SLSMoveWindowsToManagedSpace;
};

class SkyLight {
  public:
    virtual ~SkyLight() = default;

    // Opens the framework: none when it is absent altogether; otherwise the
    // functions, any of which may be empty. Any thread.
    virtual std::optional<SkyLightFunctions> open() = 0;
};

}  // namespace tessarine
