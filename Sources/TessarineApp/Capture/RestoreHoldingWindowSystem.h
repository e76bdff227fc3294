// The window provider as the restore engine sees it: before a window's frame
// goes out, capture holds the window, so that the frames the restore causes
// (carried out while it waits, or later) are not taken for the user's moves.
// Capture runs during a top-up; after a display change it is suspended until
// the restore has ended, and only the later frames matter.
#pragma once

#include <memory>
#include <vector>

#include "TessarineCore/Model/WindowSystemProviding.h"

namespace tessarine {

class CaptureEngine;

// Forwards every call to `windows`, which must outlive it. Holds capture
// weakly: without it, frames are set all the same.
class RestoreHoldingWindowSystem final : public WindowSystemProviding {
  public:
    RestoreHoldingWindowSystem(WindowSystemProviding& windows, std::weak_ptr<CaptureEngine> capture)
        : windows_(windows), capture_(std::move(capture)) {}

    std::vector<RunningAppInfo> runningApplications() override {
        return windows_.runningApplications();
    }
    std::vector<ObservedWindow> observedWindows(const RunningAppInfo& app) override {
        return windows_.observedWindows(app);
    }
    bool setFrame(const Rect& frame, const ObservedWindow& window) override;
    std::vector<ObservedWindow> awaitFrameSets() override { return windows_.awaitFrameSets(); }

  private:
    WindowSystemProviding& windows_;
    std::weak_ptr<CaptureEngine> capture_;
};

}  // namespace tessarine
