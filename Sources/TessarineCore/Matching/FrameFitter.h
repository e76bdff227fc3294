// Lays a saved frame onto the screens that exist now, so that a window saved
// on a display that is gone, or at a place no screen covers any more, lands
// fully visible.
#pragma once

#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine::FrameFitter {

// The frame unchanged when there are no screens or the bounding rectangle of
// all screens holds it (gaps between screens included). Otherwise the frame
// shrunk to and moved into the visible frame of the screen it overlaps most
// (the earliest listed on ties, the first screen when it overlaps none).
// Stateless.
Rect fit(const Rect& frame, const std::vector<ScreenArea>& screens);

}  // namespace tessarine::FrameFitter
