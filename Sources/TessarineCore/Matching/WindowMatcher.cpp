// The two greedy matching passes over a pool of live windows.
#include "TessarineCore/Matching/WindowMatcher.h"

#include <cmath>
#include <optional>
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

bool atSavedCorner(const ObservedWindow& candidate, const WindowState& saved) {
    return candidate.frame && std::abs(candidate.frame->x - saved.x) <= cornerTolerance &&
           std::abs(candidate.frame->y - saved.y) <= cornerTolerance;
}

bool sameTitle(const ObservedWindow& candidate, const WindowState& saved) {
    return sameText(candidate.bundleId, saved.bundleId) && candidate.title &&
           sameText(*candidate.title, *saved.titleHint);
}

// The pool's best same-title candidate for `saved`, only among those at its
// saved corner when `atCornerOnly`: the one with the saved window's own index,
// else the nearest, else the first in pool order. pool.end() when none.
std::vector<ObservedWindow>::iterator bestCandidate(std::vector<ObservedWindow>& pool,
                                                    const WindowState& saved, bool atCornerOnly) {
    auto chosen = pool.end();
    bool chosenOwnIndex = false;
    double chosenDistance = 0;
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (!sameTitle(*it, saved) || (atCornerOnly && !atSavedCorner(*it, saved))) {
            continue;
        }
        const bool ownIndex = it->windowIndex == saved.windowIndex;
        const double d = distance(*it, saved);
        // Strictly better only: the first of equally good candidates wins.
        if (chosen == pool.end() || (ownIndex && !chosenOwnIndex) ||
            (ownIndex == chosenOwnIndex && d < chosenDistance)) {
            chosen = it;
            chosenOwnIndex = ownIndex;
            chosenDistance = d;
        }
    }
    return chosen;
}

}  // namespace

std::vector<Match> match(const std::vector<WindowState>& savedStates,
                         const std::vector<ObservedWindow>& observedWindows) {
    std::vector<ObservedWindow> pool = observedWindows;
    // The title pass's choice for each saved window, by position.
    std::vector<std::optional<ObservedWindow>> byTitle(savedStates.size());
    // Once the window manager has moved windows of one title about, only a
    // window still at a saved corner tells for sure whose it is: those pair
    // first, so that no other saved window takes one of them as its nearest.
    for (const bool atCornerOnly : {true, false}) {
        for (std::size_t i = 0; i < savedStates.size(); ++i) {
            if (!savedStates[i].titleHint || byTitle[i]) {
                continue;
            }
            const auto chosen = bestCandidate(pool, savedStates[i], atCornerOnly);
            if (chosen != pool.end()) {
                byTitle[i] = std::move(*chosen);
                pool.erase(chosen);
            }
        }
    }

    std::vector<Match> pairs;
    std::vector<const WindowState*> deferred;
    for (std::size_t i = 0; i < savedStates.size(); ++i) {
        if (byTitle[i]) {
            pairs.push_back(Match{savedStates[i], std::move(*byTitle[i])});
        } else {
            deferred.push_back(&savedStates[i]);
        }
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
