// The core's view of Spaces (workspaces). Optional everywhere: without a
// provider, Space handling is skipped. Windows are identified by bundle
// identifier and window index alone (the frame may be absent). Space indices
// are 1-based positions among the Spaces of the window's display.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine {

class SpaceProviding {
  public:
    virtual ~SpaceProviding() = default;

    virtual std::optional<std::int64_t> currentSpaceIndex(const ObservedWindow& window) = 0;

    // currentSpaceIndex of each window, in order. A provider that can look
    // many windows up for less than one at a time each overrides it.
    virtual std::vector<std::optional<std::int64_t>> currentSpaceIndexes(
        const std::vector<ObservedWindow>& windows) {
        std::vector<std::optional<std::int64_t>> indexes;
        indexes.reserve(windows.size());
        for (const ObservedWindow& window : windows) {
            indexes.push_back(currentSpaceIndex(window));
        }
        return indexes;
    }

    // The number of Spaces on the window's display; 0 when unknown.
    virtual std::int64_t spaceCount(const ObservedWindow& window) = 0;

    // False for an index outside 1...spaceCount(window) or a failed move.
    virtual bool moveWindow(const ObservedWindow& window, std::int64_t spaceIndex) = 0;
};

}  // namespace tessarine
