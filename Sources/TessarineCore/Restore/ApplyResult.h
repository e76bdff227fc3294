// What one restore did: counts, the windows it could not place and the window
// keys it attempted or left unmatched, for the runtime to log, publish and
// keep as the pending restore.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine {

// A paired window whose frame was not set.
struct FailedWindow {
    std::string bundleId;              // the live window's application
    std::optional<std::string> title;  // live title, else the saved title hint

    friend bool operator==(const FailedWindow& a, const FailedWindow& b) {
        return sameText(a.bundleId, b.bundleId) && sameOptionalText(a.title, b.title);
    }
};

struct ApplyResult {
    std::int64_t matched = 0;                 // pairs the matcher found
    std::int64_t applied = 0;                 // pairs whose frame was set
    std::int64_t spaceFailures = 0;           // Space moves the provider refused
    std::int64_t failed = 0;                  // == failedWindows.size()
    std::vector<FailedWindow> failedWindows;  // in pair order
    std::int64_t savedCount = 0;              // saved windows considered (after filters)
    std::int64_t runningNeededCount = 0;      // running applications owning a considered window
    std::int64_t observedCount = 0;           // live windows reported for those applications
    std::vector<std::string> unmatchedSaved;  // window keys without a pair, in saved order
    std::vector<std::string> attemptedSaved;  // window keys of pairs not skipped, in pair order
    std::vector<std::string> observedByApp;   // "bundleId:count" per needed application
    // Window keys of the live windows whose frame was sent but not seen
    // carried out within the restore's wait, in pair order: their window
    // manager may still carry it out, or place them its own way, later.
    std::vector<std::string> unlandedWindows;

    friend bool operator==(const ApplyResult& a, const ApplyResult& b) {
        const auto sameTexts = [](const std::vector<std::string>& x,
                                  const std::vector<std::string>& y) {
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!sameText(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        };
        return a.matched == b.matched && a.applied == b.applied &&
               a.spaceFailures == b.spaceFailures && a.failed == b.failed &&
               a.failedWindows == b.failedWindows && a.savedCount == b.savedCount &&
               a.runningNeededCount == b.runningNeededCount && a.observedCount == b.observedCount &&
               sameTexts(a.unmatchedSaved, b.unmatchedSaved) &&
               sameTexts(a.attemptedSaved, b.attemptedSaved) &&
               sameTexts(a.observedByApp, b.observedByApp) &&
               sameTexts(a.unlandedWindows, b.unlandedWindows);
    }
};

}  // namespace tessarine
