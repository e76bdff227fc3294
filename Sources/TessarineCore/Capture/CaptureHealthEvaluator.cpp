// Compares on-screen frames with the frames capture last saw, per application.
#include "TessarineCore/Capture/CaptureHealthEvaluator.h"

#include <algorithm>
#include <cmath>

namespace tessarine {

namespace {

// Compared in standardized form, whichever corner a frame was built from;
// `<=` so that a NaN difference counts as no match.
bool sameFrame(const Rect& seenFrame, const Rect& liveFrame, double tolerance) {
    const Rect seen = seenFrame.standardized();
    const Rect live = liveFrame.standardized();
    return std::abs(seen.minX() - live.minX()) <= tolerance &&
           std::abs(seen.minY() - live.minY()) <= tolerance &&
           std::abs(seen.width - live.width) <= tolerance &&
           std::abs(seen.height - live.height) <= tolerance;
}

}  // namespace

CaptureHealthEvaluator::CaptureHealthEvaluator(std::int64_t consecutiveCyclesToBlind,
                                               std::int64_t distinctAppsToBlind,
                                               double frameTolerance)
    : consecutiveCyclesToBlind_(consecutiveCyclesToBlind),
      distinctAppsToBlind_(distinctAppsToBlind),
      frameTolerance_(frameTolerance) {}

// A live window counts as seen when its frame matches any of the app's seen frames within the
// tolerance; frames are not paired off, so two windows stacked at one place both match a single
// seen frame.
CaptureHealthVerdict CaptureHealthEvaluator::evaluate(const CaptureHealthInput& input) {
    std::unordered_map<std::string, std::vector<Rect>, CanonicalTextHash, CanonicalTextEqual>
        liveByApp;
    for (const LiveWindow& window : input.liveWindows) {
        liveByApp[window.bundleId].push_back(window.frame);
    }

    std::vector<std::string> missed;
    // The map's iteration order is unspecified, which is why the missed list is sorted afterwards.
    for (const auto& [bundleId, liveFrames] : liveByApp) {
        if (input.recentlyActiveBundleIds.contains(bundleId)) {
            continue;
        }
        const auto seen = input.lastSeenFrames.find(bundleId);
        // An application capture has never seen is not judged.
        if (seen == input.lastSeenFrames.end() || seen->second.empty()) {
            continue;
        }
        // An app is missed as soon as one of its live frames matches none of the seen ones.
        const bool everyFrameSeen =
            std::all_of(liveFrames.begin(), liveFrames.end(), [&](const Rect& live) {
                return std::any_of(seen->second.begin(), seen->second.end(), [&](const Rect& s) {
                    return sameFrame(s, live, frameTolerance_);
                });
            });
        if (!everyFrameSeen) {
            missed.push_back(bundleId);
        }
    }
    std::sort(missed.begin(), missed.end());

    // With the system's 2 and 2, ticks missing {a,b} and then {a,b} again give counts 1 then 2, so
    // the second tick is blind. A tick missing only {a} resets the count to 0 yet still returns
    // suspect {a}.
    if (static_cast<std::int64_t>(missed.size()) >= distinctAppsToBlind_) {
        ++consecutiveBadCycles_;
    } else {
        consecutiveBadCycles_ = 0;
    }

    // Checked before the empty test, so blind wins even over a tick that also names missed apps.
    if (consecutiveBadCycles_ >= consecutiveCyclesToBlind_) {
        return CaptureHealthVerdict::blind();
    }
    if (missed.empty()) {
        return CaptureHealthVerdict::healthy();
    }
    return CaptureHealthVerdict::suspect(std::move(missed));
}

// Only the run counter is cleared; the thresholds and tolerance stay as constructed.
void CaptureHealthEvaluator::reset() {
    consecutiveBadCycles_ = 0;
}

}  // namespace tessarine
