// Judges, once per watchdog tick, whether capture still sees the windows on
// the screen: an application with an on-screen window at a place and size
// capture never saw is missed; several missed applications make a bad cycle,
// and several bad cycles in a row make capture blind.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine {

// One on-screen window as the window server lists it.
struct LiveWindow {
    std::string bundleId;
    Rect frame;  // window coordinates

    friend bool operator==(const LiveWindow& a, const LiveWindow& b) {
        return sameText(a.bundleId, b.bundleId) && a.frame == b.frame;
    }
};

// One tick's evidence.
struct CaptureHealthInput {
    std::vector<LiveWindow> liveWindows;
    // The frame capture last saw for each window of an application.
    std::unordered_map<std::string, std::vector<Rect>, CanonicalTextHash, CanonicalTextEqual>
        lastSeenFrames;
    // Exempt this tick: capture recorded moves for them recently.
    std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual> recentlyActiveBundleIds;
};

struct CaptureHealthVerdict {
    enum class Kind { suspect, healthy, blind };

    Kind kind = Kind::healthy;
    std::vector<std::string> missedApps;  // only for `suspect`: ascending byte order

    static CaptureHealthVerdict healthy() { return {Kind::healthy, {}}; }
    static CaptureHealthVerdict blind() { return {Kind::blind, {}}; }
    static CaptureHealthVerdict suspect(std::vector<std::string> missedApps) {
        return {Kind::suspect, std::move(missedApps)};
    }

    friend bool operator==(const CaptureHealthVerdict& a, const CaptureHealthVerdict& b) {
        if (a.kind != b.kind) {
            return false;
        }
        if (a.kind != Kind::suspect) {
            return true;
        }
        if (a.missedApps.size() != b.missedApps.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.missedApps.size(); ++i) {
            if (!sameText(a.missedApps[i], b.missedApps[i])) {
                return false;
            }
        }
        return true;
    }
};

// Holds one counter of state and is not synchronized: its one owner (the
// watchdog, on its queue) makes every call.
class CaptureHealthEvaluator {
  public:
    // The system uses 2, 2 and 5.0 points.
    CaptureHealthEvaluator(std::int64_t consecutiveCyclesToBlind, std::int64_t distinctAppsToBlind,
                           double frameTolerance);

    // Judges one tick and counts it as a bad cycle or not. `blind` once the
    // run of bad cycles reaches `consecutiveCyclesToBlind`; else `healthy`
    // when nothing was missed; else `suspect` with the missed applications.
    CaptureHealthVerdict evaluate(const CaptureHealthInput& input);

    // Starts a fresh run of bad cycles (after capture's observers were rebuilt).
    void reset();

    std::int64_t consecutiveCyclesToBlind() const { return consecutiveCyclesToBlind_; }
    std::int64_t distinctAppsToBlind() const { return distinctAppsToBlind_; }
    double frameTolerance() const { return frameTolerance_; }

  private:
    std::int64_t consecutiveCyclesToBlind_;
    std::int64_t distinctAppsToBlind_;
    double frameTolerance_;
    std::int64_t consecutiveBadCycles_ = 0;
};

}  // namespace tessarine
