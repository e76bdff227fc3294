// Pairs a profile's saved windows with the live windows of their applications:
// first by title (nearest top-left corner among equal titles), then by window
// index. Used by the restore engine to restore pairs and by capture to find the
// live windows a profile does not hold yet.
#pragma once

#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine::WindowMatcher {

struct Match {
    WindowState savedState;
    ObservedWindow observedWindow;
    friend bool operator==(const Match&, const Match&) = default;
};

// Every saved and every live window takes part in at most one pair. The
// title-pass pairs come first, in saved order, then the index-pass pairs in
// the order their saved windows were deferred. Greedy: a live window taken by
// an earlier saved window is not offered to a later one. Stateless.
std::vector<Match> match(const std::vector<WindowState>& savedStates,
                         const std::vector<ObservedWindow>& observedWindows);

// The live windows, in input order, that are not paired by `match` and whose
// window key no saved window has.
std::vector<ObservedWindow> unsaved(const std::vector<ObservedWindow>& observedWindows,
                                    const std::vector<WindowState>& savedStates);

}  // namespace tessarine::WindowMatcher
