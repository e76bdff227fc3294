// One restore: look up, filter, observe, match, fit, set frames and Spaces.
#include "TessarineCore/Restore/ApplyEngine.h"

#include "TessarineCore/Matching/FrameFitter.h"
#include "TessarineCore/Matching/SpaceTarget.h"
#include "TessarineCore/Matching/WindowMatcher.h"
#include "TessarineCore/Model/WindowKey.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

namespace {

// Below this a window would be unusable (or the screen is degenerate), so the
// frame is not sent and the window counts as not placed.
constexpr double kMinimumRestoredSide = 100;

}  // namespace

ApplyEngine::ApplyEngine(SQLiteStore& store, WindowSystemProviding& windowSystem,
                         SpaceProviding* spaceProvider)
    : store_(store), windowSystem_(windowSystem), spaceProvider_(spaceProvider) {}

ApplyResult ApplyEngine::applyProfile(const std::string& fingerprint,
                                      const BundleIdSet& skippingBundleIds,
                                      const std::optional<BundleIdSet>& onlyKeys,
                                      const std::vector<ScreenArea>& screens) {
    ApplyResult result;
    const std::optional<Profile> profile = store_.profile(fingerprint);
    if (!profile) {
        return result;
    }

    std::vector<WindowState> considered;
    for (WindowState& saved : store_.windowStates(profile->id)) {
        if (!CaptureFilter::shouldCapture(saved.bundleId)) {
            continue;
        }
        if (onlyKeys && !onlyKeys->contains(windowKey(saved.bundleId, saved.windowIndex))) {
            continue;
        }
        considered.push_back(std::move(saved));
    }
    result.savedCount = static_cast<std::int64_t>(considered.size());

    Observation observation = observeWindows(considered);
    result.runningNeededCount = observation.runningNeededCount;
    result.observedCount = static_cast<std::int64_t>(observation.windows.size());
    result.observedByApp = std::move(observation.observedByApp);

    const std::vector<WindowMatcher::Match> pairs =
        WindowMatcher::match(considered, observation.windows);
    result.matched = static_cast<std::int64_t>(pairs.size());

    BundleIdSet pairedKeys;
    for (const WindowMatcher::Match& pair : pairs) {
        pairedKeys.insert(windowKey(pair.savedState.bundleId, pair.savedState.windowIndex));
    }
    for (const WindowState& saved : considered) {
        std::string key = windowKey(saved.bundleId, saved.windowIndex);
        if (!pairedKeys.contains(key)) {
            result.unmatchedSaved.push_back(std::move(key));
        }
    }

    // Frames are sent back to back; the window manager carries them out
    // meanwhile, and the restore waits for all of them once, below.
    struct Attempt {
        const WindowMatcher::Match* pair;
        // setFrame took the frame...
        bool sent;
        // ...and the wait saw it carried out.
        bool landed;
    };
    std::vector<Attempt> attempts;
    bool anySent = false;
    for (const WindowMatcher::Match& pair : pairs) {
        const WindowState& saved = pair.savedState;
        const ObservedWindow& live = pair.observedWindow;
        if (skippingBundleIds.contains(live.bundleId)) {
            continue;
        }
        result.attemptedSaved.push_back(windowKey(saved.bundleId, saved.windowIndex));

        const Rect fitted = FrameFitter::fit(saved.frame(), screens);
        bool frameSet = false;
        if (fitted.width >= kMinimumRestoredSide && fitted.height >= kMinimumRestoredSide) {
            frameSet = windowSystem_.setFrame(fitted, live);
            anySent = true;
        }

        // The Space is restored whether or not the frame took; a refused move
        // is counted apart and does not make the window a failure.
        if (!restoreSpace(saved, live)) {
            ++result.spaceFailures;
        }
        attempts.push_back(Attempt{&pair, frameSet, frameSet});
    }

    // A window whose set the window manager never carried out (or that
    // vanished meanwhile) is not placed.
    if (anySent) {
        for (const ObservedWindow& unapplied : windowSystem_.awaitFrameSets()) {
            for (Attempt& attempt : attempts) {
                if (attempt.landed && attempt.pair->observedWindow == unapplied) {
                    attempt.landed = false;
                    break;
                }
            }
        }
    }
    for (const Attempt& attempt : attempts) {
        if (attempt.landed) {
            ++result.applied;
            continue;
        }
        const ObservedWindow& live = attempt.pair->observedWindow;
        if (attempt.sent) {
            result.unlandedWindows.push_back(windowKey(live.bundleId, live.windowIndex));
        }
        result.failedWindows.push_back(FailedWindow{
            live.bundleId, live.title ? live.title : attempt.pair->savedState.titleHint});
    }
    result.failed = static_cast<std::int64_t>(result.failedWindows.size());
    return result;
}

ApplyEngine::Observation ApplyEngine::observeWindows(const std::vector<WindowState>& savedStates) {
    BundleIdSet neededBundleIds;
    for (const WindowState& saved : savedStates) {
        neededBundleIds.insert(saved.bundleId);
    }

    Observation observation;
    // Asked even when nothing is considered, so the provider sees one call per restore.
    for (const RunningAppInfo& app : windowSystem_.runningApplications()) {
        if (!neededBundleIds.contains(app.bundleId)) {
            continue;
        }
        ++observation.runningNeededCount;
        std::vector<ObservedWindow> windows = windowSystem_.observedWindows(app);
        observation.observedByApp.push_back(app.bundleId + ":" + std::to_string(windows.size()));
        observation.windows.insert(observation.windows.end(),
                                   std::make_move_iterator(windows.begin()),
                                   std::make_move_iterator(windows.end()));
    }
    return observation;
}

bool ApplyEngine::restoreSpace(const WindowState& saved, const ObservedWindow& live) {
    if (!saved.spaceIndex || spaceProvider_ == nullptr) {
        return true;
    }
    const std::optional<std::int64_t> target =
        SpaceTarget::resolve(saved.spaceIndex, spaceProvider_->spaceCount(live));
    if (!target) {
        return true;
    }
    const std::optional<std::int64_t> current = spaceProvider_->currentSpaceIndex(live);
    if (current == target) {
        return true;
    }
    return spaceProvider_->moveWindow(live, *target);
}

}  // namespace tessarine
