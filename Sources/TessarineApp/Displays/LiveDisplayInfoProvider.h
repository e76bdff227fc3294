// The displays connected now, as the core's records: one DisplayInfo per
// screen for fingerprints and stored configurations, one ScreenArea per screen
// (in window coordinates) for fitting restored frames.
#pragma once

#include <vector>

#include "Platform/Displays.h"
#include "TessarineCore/Model/Records.h"

namespace tessarine {

// Stateless; main thread only, as the screen list requires. `displays` is
// read on every call and must outlive the call only.
namespace LiveDisplayInfoProvider {

// One entry per screen that carries a display number, in the screen list's
// order (the primary first). Identity: "builtin" for a built-in panel;
// vendor-model-serial when the serial is not 0; vendor-model when the serial
// is 0 and vendor or model is not; the empty text when all three are 0.
// Origins are the screen frame's bottom-left-system origin, truncated toward 0.
std::vector<DisplayInfo> currentDisplays(Displays& displays);

// One entry per screen, in the screen list's order (screens without a display
// number included, so the list may be longer than currentDisplays()). Frames
// are flipped against the first screen's height into the top-left-origin
// window coordinates, without rounding.
std::vector<ScreenArea> currentScreenAreas(Displays& displays);

}  // namespace LiveDisplayInfoProvider

}  // namespace tessarine
