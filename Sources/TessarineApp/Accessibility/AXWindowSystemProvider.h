// The runtime's window system: running applications from the workspace, and
// their windows read and set through the accessibility interface.
#pragma once

#include <optional>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "TessarineCore/Model/WindowSystemProviding.h"

namespace tessarine {

// Created once with the application delegate and shared, for the life of the
// process, by the restore engine, the capture engine, the watchdog and the
// Space provider. Holds only the two facilities (which must outlive it) and
// keeps nothing between calls, so every operation is safe from any thread,
// also concurrently. Nothing is cached, logged or thrown: failures show as an
// empty list, a window without title or frame, or false.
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

  private:
    std::optional<Rect> frame(const AXUIElement& element);

    Accessibility& accessibility_;
    Workspace& workspace_;
};

}  // namespace tessarine
