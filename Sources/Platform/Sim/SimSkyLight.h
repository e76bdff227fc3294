// The simulated Space functions: the desktop's displays and their Spaces,
// with a missing framework, missing functions, malformed answers and refused
// moves all scriptable.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/SkyLight.h"

namespace tessarine {

class SimDesktop;

struct SimSpaceMove {
    std::vector<std::uint32_t> windowIds;
    std::uint64_t spaceId = 0;
    std::int32_t status = 0;

    friend bool operator==(const SimSpaceMove&, const SimSpaceMove&) = default;
};

class SimSkyLight final : public SkyLight {
  public:
    explicit SimSkyLight(SimDesktop& desktop) : desktop_(desktop) {}

    std::optional<SkyLightFunctions> open() override;

    // Scripting.
    bool frameworkPresent = true;
    // Names of functions that do not resolve, e.g. "SLSMoveWindowsToManagedSpace".
    std::set<std::string> missingFunctions;
    SLSConnectionID connectionId = 0x5a17;
    // The status every move returns; non-zero refuses the move.
    std::int32_t moveStatus = 0;
    // Replace the answers (an inner none: the server gives nothing).
    std::optional<std::optional<PlatformValue>> managedDisplaySpacesOverride;
    std::optional<std::optional<PlatformValue>> spacesForWindowsOverride;

    const std::vector<SimSpaceMove>& moves() const { return moves_; }
    int managedDisplaySpacesCalls() const { return managedDisplaySpacesCalls_; }
    int spacesForWindowsCalls() const { return spacesForWindowsCalls_; }

  private:
    std::optional<PlatformValue> copyManagedDisplaySpaces(SLSConnectionID connection);
    std::optional<PlatformValue> copySpacesForWindows(SLSConnectionID connection, std::int32_t mask,
                                                      const PlatformValue& windowIds);
    std::int32_t moveWindowsToManagedSpace(SLSConnectionID connection,
                                           const PlatformValue& windowIds, std::uint64_t spaceId);

    SimDesktop& desktop_;
    std::vector<SimSpaceMove> moves_;
    int managedDisplaySpacesCalls_ = 0;
    int spacesForWindowsCalls_ = 0;
};

}  // namespace tessarine
