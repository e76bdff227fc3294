// The runtime's Spaces: on which Space of its display a window is, how many
// Spaces that display has, and moving a window to another of them, over the
// window server's Space functions resolved at run time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/SkyLight.h"
#include "TessarineCore/Model/SpaceProviding.h"

namespace tessarine {

// Created once during set-up (or not at all, when the desktop lacks a Space
// function) and kept for the life of the process; the engines hold it by
// plain pointer. The facilities must outlive it. Windows are found by bundle
// identifier and window index through AXWindowLookup, in the applications
// that `runningApplications` reports on every lookup; that callback must be
// safe on any thread.
//
// Threads: the index and count reads keep no state and may run on any
// thread. Moves are made by the restore engine on its serial apply queue; the
// first move the window server refuses disables moves for the rest of the
// process (reads keep working).
class SkyLightSpaceProvider final : public SpaceProviding {
  public:
    using RunningApplications = std::function<std::vector<RunningAppInfo>()>;

    // None when the framework or any of its four functions, or the
    // element-to-window-number lookup, cannot be resolved: a provider that
    // could read but not move would be worse than none.
    static std::unique_ptr<SkyLightSpaceProvider> create(SkyLight& skyLight,
                                                         Accessibility& accessibility,
                                                         RunningApplications runningApplications);

    // 1-based position of the window's (first) Space among its display's Spaces.
    std::optional<std::int64_t> currentSpaceIndex(const ObservedWindow& window) override;
    // The running applications and the displays' Spaces are read once for
    // all the windows.
    std::vector<std::optional<std::int64_t>> currentSpaceIndexes(
        const std::vector<ObservedWindow>& windows) override;
    // The number of Spaces of the window's display; 0 when unknown.
    std::int64_t spaceCount(const ObservedWindow& window) override;
    // Moves the window to the Space at the 1-based index on its display; logs
    // every call to the window server on the "space" log.
    bool moveWindow(const ObservedWindow& window, std::int64_t spaceIndex) override;

  private:
    SkyLightSpaceProvider(SLSConnectionID connectionId, SkyLightFunctions functions,
                          AXUIElementGetWindowFunction axUIElementGetWindow,
                          Accessibility& accessibility, RunningApplications runningApplications);

    std::optional<std::uint32_t> cgWindowId(const ObservedWindow& window);
    std::optional<std::uint32_t> cgWindowId(const ObservedWindow& window,
                                            const std::vector<RunningAppInfo>& applications);
    std::vector<std::uint64_t> spaceIds(const std::vector<std::uint32_t>& windowIds);
    std::vector<std::vector<std::uint64_t>> managedDisplaySpaceIds();
    std::optional<std::vector<std::uint64_t>> displaySpaceIds(std::uint32_t windowId);

    SLSConnectionID connectionId_;
    SkyLightFunctions functions_;
    AXUIElementGetWindowFunction axUIElementGetWindow_;
    Accessibility& accessibility_;
    RunningApplications runningApplications_;
    std::atomic<bool> moveDisabled_{false};
};

}  // namespace tessarine
