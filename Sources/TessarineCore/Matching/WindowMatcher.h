// Pairs a profile's saved windows with the live windows of their applications:
// first by title, then by window index. Among windows of one title, one still
// at a saved window's corner is that window's; the others go by their own
// index, then by the nearest top-left corner. Used by the restore engine to
// restore pairs and by capture to find the live windows a profile does not
// hold yet.
#pragma once

#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine::WindowMatcher {

struct Match {
    WindowState savedState;
    ObservedWindow observedWindow;
    friend bool operator==(const Match&, const Match&) = default;
};

// How far (points, in x and in y) a live window's corner may lie from a saved
// corner and still sit at it: a window manager may round a frame it was given
// by a point.
inline constexpr double cornerTolerance = 2.0;

// Every saved and every live window takes part in at most one pair. The title
// pass first pairs each saved window, in saved order, with a same-title window
// at its corner, then each one left with a same-title window of its own index,
// else the nearest. The title-pass pairs come first, in saved order, then the
// index-pass pairs in saved order. Greedy within each step: a live window
// taken by an earlier saved window is not offered to a later one. Stateless.
std::vector<Match> match(const std::vector<WindowState>& savedStates,
                         const std::vector<ObservedWindow>& observedWindows);

// The live windows, in input order, that are not paired by `match` and whose
// window key no saved window has.
std::vector<ObservedWindow> unsaved(const std::vector<ObservedWindow>& observedWindows,
                                    const std::vector<WindowState>& savedStates);

}  // namespace tessarine::WindowMatcher
