// The runtime's window system: running applications from the workspace, and
// their windows read and set through the accessibility interface.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "TessarineCore/Model/WindowSystemProviding.h"

namespace tessarine {

// Created once with the application delegate and shared, for the life of the
// process, by the restore engine, the capture engine, the watchdog and the
// Space provider. Holds the two facilities (which must outlive it) and, between
// a set and the wait for it, the windows set; every operation is safe from any
// thread, also concurrently. Nothing is cached, logged or thrown: failures
// show as an empty list, a window without title or frame, or false.
class AXWindowSystemProvider final : public WindowSystemProviding {
  public:
    AXWindowSystemProvider(Accessibility& accessibility, Workspace& workspace);

    // The workspace's applications in its order, without those that may show
    // no user interface and those without a bundle identifier.
    std::vector<RunningAppInfo> runningApplications() override;

    // One entry per arrangeable window (see AXWindowLookup), in window-index
    // order; a window whose title or frame cannot be read is still reported.
    // Empty when the application's window list cannot be read.
    std::vector<ObservedWindow> observedWindows(const RunningAppInfo& app) override;

    // Looks the window up afresh, then sets its position and its size (both
    // always attempted, once each). True only when both were accepted.
    bool setFrame(const Rect& frame, const ObservedWindow& window) override;

    // Waits for the window manager once for every window set since the last
    // wait: one second, and 10 ms more per window.
    std::vector<ObservedWindow> awaitFrameSets() override;

    static std::chrono::milliseconds awaitTimeout(std::size_t windows);

  private:
    std::optional<Rect> frame(const AXUIElement& element);

    Accessibility& accessibility_;
    Workspace& workspace_;
    std::mutex setsMutex_;
    std::vector<std::pair<ObservedWindow, AXUIElement>> unawaitedSets_;
};

}  // namespace tessarine
