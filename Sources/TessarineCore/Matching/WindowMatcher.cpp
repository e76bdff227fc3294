// The two greedy matching passes over a pool of live windows.
#include "TessarineCore/Matching/WindowMatcher.h"

#include <cmath>
#include <unordered_set>

#include "TessarineCore/Model/CanonicalText.h"
#include "TessarineCore/Model/WindowKey.h"

namespace tessarine::WindowMatcher {

namespace {

// Candidates without a frame fall back to how far apart the indexes are; the
// two kinds of distance are compared as plain numbers.
double distance(const ObservedWindow& candidate, const WindowState& saved) {
    if (candidate.frame) {
        return std::hypot(candidate.frame->x - saved.x, candidate.frame->y - saved.y);
    }
    // In floating point: indexes read from a damaged store may be far enough
    // apart to overflow an integer subtraction.
    return std::abs(static_cast<double>(candidate.windowIndex) -
                    static_cast<double>(saved.windowIndex));
}

}  // namespace

std::vector<Match> match(const std::vector<WindowState>& savedStates,
                         const std::vector<ObservedWindow>& observedWindows) {
    std::vector<ObservedWindow> pool = observedWindows;
    std::vector<Match> pairs;
    std::vector<const WindowState*> deferred;

    for (const WindowState& saved : savedStates) {
        if (!saved.titleHint) {
            deferred.push_back(&saved);
            continue;
        }
        auto chosen = pool.end();
        double chosenDistance = 0;
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (!sameText(it->bundleId, saved.bundleId) || !it->title ||
                !sameText(*it->title, *saved.titleHint)) {
                continue;
            }
            const double d = distance(*it, saved);
            // Strictly smaller only: the first of equally near candidates wins.
            if (chosen == pool.end() || d < chosenDistance) {
                chosen = it;
                chosenDistance = d;
            }
        }
        if (chosen == pool.end()) {
            deferred.push_back(&saved);
            continue;
        }
        pairs.push_back(Match{saved, std::move(*chosen)});
        pool.erase(chosen);
    }

    for (const WindowState* saved : deferred) {
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (sameText(it->bundleId, saved->bundleId) && it->windowIndex == saved->windowIndex) {
                pairs.push_back(Match{*saved, std::move(*it)});
                pool.erase(it);
                break;
            }
        }
    }
    return pairs;
}

std::vector<ObservedWindow> unsaved(const std::vector<ObservedWindow>& observedWindows,
                                    const std::vector<WindowState>& savedStates) {
    const std::vector<Match> pairs = match(savedStates, observedWindows);
    std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual> savedKeys;
    for (const WindowState& saved : savedStates) {
        savedKeys.insert(windowKey(saved.bundleId, saved.windowIndex));
    }

    std::vector<ObservedWindow> result;
    for (const ObservedWindow& window : observedWindows) {
        bool paired = false;
        for (const Match& pair : pairs) {
            if (pair.observedWindow == window) {
                paired = true;
                break;
            }
        }
        if (!paired && !savedKeys.contains(windowKey(window.bundleId, window.windowIndex))) {
            result.push_back(window);
        }
    }
    return result;
}

}  // namespace tessarine::WindowMatcher
