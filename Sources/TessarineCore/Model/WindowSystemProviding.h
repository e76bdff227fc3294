// The core's view of the window layer. Implemented by the runtime over the
// platform's accessibility interface; called from the apply queue, the capture
// queues and the watchdog queue, possibly at once, so implementations guard
// whatever state they keep. No operation throws: failure shows as an empty
// list or false.
#pragma once

#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine {

class WindowSystemProviding {
  public:
    virtual ~WindowSystemProviding() = default;

    // The running applications whose windows may be captured or restored.
    virtual std::vector<RunningAppInfo> runningApplications() = 0;

    // The application's arrangeable windows now, in window-index order.
    virtual std::vector<ObservedWindow> observedWindows(const RunningAppInfo& app) = 0;

    // Moves and resizes the live window; true when it took both position and
    // size, or, where the window manager carries sets out asynchronously,
    // when both requests are on their way.
    virtual bool setFrame(const Rect& frame, const ObservedWindow& window) = 0;

    // Waits once, bounded by a deadline that grows with their number, until
    // every frame set through this provider that nothing has waited for yet
    // has been carried out, and answers the windows (as given to setFrame)
    // whose set was not: the window vanished or its window manager never
    // answered. A provider whose sets take effect within setFrame answers none.
    virtual std::vector<ObservedWindow> awaitFrameSets() { return {}; }
};

}  // namespace tessarine
