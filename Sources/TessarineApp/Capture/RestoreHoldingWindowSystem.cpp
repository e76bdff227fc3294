// RestoreHoldingWindowSystem: capture holds a window before its frame is set.
#include "TessarineApp/Capture/RestoreHoldingWindowSystem.h"

#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineCore/Model/WindowKey.h"

namespace tessarine {

bool RestoreHoldingWindowSystem::setFrame(const Rect& frame, const ObservedWindow& window) {
    // Held first: the window manager may answer before the set returns.
    if (const auto capture = capture_.lock()) {
        capture->holdForRestore(windowKey(window.bundleId, window.windowIndex));
    }
    return windows_.setFrame(frame, window);
}

}  // namespace tessarine
