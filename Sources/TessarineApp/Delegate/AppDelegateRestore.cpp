// Restore orchestration of the application delegate: when a restore runs
// (display settle, launch, Space and activation top-ups), whether it is
// skipped, and what follows it (pending windows, capture, recorded displays,
// pruning, the log, AppState and the incomplete-restore notification).
#include <chrono>
#include <exception>
#include <utility>

#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"
#include "TessarineCore/Fingerprint/DisplayRecords.h"
#include "TessarineCore/Fingerprint/MonitorFingerprint.h"
#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

namespace {

// A top-up leaves alone the applications whose windows the user moved this recently.
constexpr Duration kRecentlyMovedWindow = std::chrono::seconds(3);
// The least spacing of two incomplete-restore notifications.
constexpr Duration kIncompleteNotificationSpacing = std::chrono::seconds(10);

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            text += separator;
        }
        text += parts[index];
    }
    return text;
}

}  // namespace

std::string_view toString(AppDelegate::ApplyTrigger trigger) {
    switch (trigger) {
        case AppDelegate::ApplyTrigger::launch:
            return "launch";
        case AppDelegate::ApplyTrigger::displayChange:
            return "displayChange";
        case AppDelegate::ApplyTrigger::topUp:
            return "topUp";
    }
    return "launch";
}

void AppDelegate::screenParametersChanged() {
    if (terminated_) {
        return;
    }
    TessarineLog::app().log("Display configuration changed - waiting for it to settle");
    if (captureEngine_) {
        captureEngine_->suspend();
    }
    if (screenSettleWorkItem_) {
        screenSettleWorkItem_->cancel();
    }
    // The new settle decides for the displays as they will be.
    deferredDecision_.reset();
    std::weak_ptr<AppDelegate*> weak = self_;
    auto item = std::make_shared<DispatchWorkItem>([weak] {
        TessarineLog::app().log("Display configuration settled, reapplying profile");
        if (const auto self = weak.lock()) {
            AppDelegate& delegate = **self;
            // From here the desktop counts as settled again.
            delegate.screenSettleWorkItem_.reset();
            delegate.applyCurrentProfile(ApplyTrigger::displayChange, false);
        }
    });
    screenSettleWorkItem_ = item;
    platform_.dispatch.mainQueue()->asyncAfter(screenSettleDelay_, std::move(item));
}

void AppDelegate::activeSpaceChanged() {
    spaceChangedSinceSnapshot_ = true;
    spaceOrActivationChanged();
}

void AppDelegate::spaceOrActivationChanged() {
    if (terminated_) {
        return;
    }
    if (topUpWorkItem_) {
        topUpWorkItem_->cancel();
    }
    std::weak_ptr<AppDelegate*> weak = self_;
    auto item = std::make_shared<DispatchWorkItem>([weak] {
        if (const auto self = weak.lock()) {
            (*self)->runTopUpIfDue();
        }
    });
    topUpWorkItem_ = item;
    platform_.dispatch.mainQueue()->asyncAfter(topUpDebounce_, std::move(item));
}

void AppDelegate::runTopUpIfDue() {
    const MonotonicTime now = platform_.clock.now();
    if (lastTopUpAt_ && now - *lastTopUpAt_ < topUpMinInterval_) {
        return;
    }
    lastTopUpAt_ = now;
    applyCurrentProfile(ApplyTrigger::topUp, false);
}

void AppDelegate::applyCurrentProfile(ApplyTrigger trigger, bool thenTidyHistory) {
    if (!applyEngine_ || terminated_) {
        return;
    }
    if (trigger != ApplyTrigger::topUp && restoresRunning_ > 0) {
        // Deciding now would judge the displays against the last applied
        // arrangement while a restore for another one is still moving
        // windows: "unchanged" would start capture into this profile and
        // keep the other restore's layout.
        TessarineLog::app().log(
            "A restore is still running - deciding for the displays once it has finished");
        deferredDecision_ = DeferredDecision{trigger, thenTidyHistory};
        return;
    }
    const std::vector<DisplayInfo> displays =
        LiveDisplayInfoProvider::currentDisplays(platform_.displays);
    const bool headless = DisplayInfo::isHeadless(displays);
    if (trigger != ApplyTrigger::topUp || headless) {
        ++captureDecisions_;
    }
    if (headless) {
        TessarineLog::apply().log("No real display attached - not restoring or recording");
        pendingRestore_.reset();
        if (captureEngine_) {
            captureEngine_->suspend();
        }
        return;
    }
    const std::string fingerprint = MonitorFingerprint::compute(displays);
    std::vector<ScreenArea> screens =
        LiveDisplayInfoProvider::currentScreenAreas(platform_.displays);
    const bool forceApply = platform_.userDefaults.boolForKey(kForceApplyKey);
    DisplayConfigurationStamp stamp;
    if (trigger != ApplyTrigger::topUp) {
        stamp = platform_.displays.configurationStamp();
    }

    // A top-up skips the applications whose windows capture recorded since.
    std::optional<MonotonicTime> skipRecordedSince;
    std::optional<BundleIdSet> onlyKeys;
    if (trigger == ApplyTrigger::topUp) {
        if (!pendingRestore_ || pendingRestore_->fingerprint != fingerprint ||
            pendingRestore_->keys.empty()) {
            snapshotIfSpaceChanged(fingerprint);
            return;
        }
        skipRecordedSince = platform_.clock.now() - kRecentlyMovedWindow;
        onlyKeys = pendingRestore_->keys;
    } else if (!forceApply &&
               platform_.userDefaults.stringForKey(kLastAppliedFingerprintKey) == fingerprint) {
        // The window manager moves the windows off a display that goes, and
        // nothing moves them back when it returns, however briefly it was
        // gone; a new session starts with the windows wherever its programs
        // put them. Only where nothing happened is the layout still ours.
        if (displaysUntouchedSinceLastRestore(stamp)) {
            TessarineLog::apply().log(
                "Displays unchanged since last restore (%{public}s) - skipping", {fingerprint});
            displaysCameOrWent_ = false;
            pendingRestore_.reset();
            startCapturing(fingerprint);
            if (thenTidyHistory) {
                pruneStaleProfiles();
            }
            return;
        }
        TessarineLog::apply().log(
            "Same displays as at last restore (%{public}s), but they changed in between or the "
            "session is new - restoring",
            {fingerprint});
    }
    if (trigger != ApplyTrigger::topUp) {
        displaysCameOrWent_ = false;
    }

    // The queued restore keeps the engine and everything it refers to alive;
    // the delegate itself is only reached back on the main queue.
    ++restoresRunning_;
    std::weak_ptr<AppDelegate*> weak = self_;
    applyQueue_->async([engine = applyEngine_, store = store_, windowSystem = windowSystem_,
                        restoreWindowSystem = restoreWindowSystem_, spaceProvider = spaceProvider_,
                        captureEngine = captureEngine_, mainQueue = platform_.dispatch.mainQueue(),
                        weak, fingerprint, skipRecordedSince, onlyKeys = std::move(onlyKeys),
                        screens = std::move(screens), trigger, thenTidyHistory,
                        decision = captureDecisions_, stamp = std::move(stamp)] {
        // Read here, not on the main thread: the capture queue may be busy
        // with a flush that waits for a locked store.
        BundleIdSet skip;
        if (skipRecordedSince && captureEngine) {
            skip = captureEngine->bundleIdsWithRecords(*skipRecordedSince);
        }
        std::optional<ApplyResult> result;
        try {
            result = engine->applyProfile(fingerprint, skip, onlyKeys, screens);
        } catch (...) {
            // Reported by the summary line with every count at 0.
        }
        // From here, not from the completion on the main queue: a late frame
        // can arrive as soon as the wait has ended.
        if (captureEngine) {
            captureEngine->restoreEnded(result ? result->unlandedWindows
                                               : std::vector<std::string>{});
        }
        mainQueue->async([weak, result = std::move(result), fingerprint, trigger, thenTidyHistory,
                          decision, stamp] {
            if (const auto self = weak.lock()) {
                (*self)->completeRestore(result, fingerprint, trigger, thenTidyHistory, decision,
                                         stamp);
            }
        });
    });
}

void AppDelegate::completeRestore(const std::optional<ApplyResult>& result,
                                  const std::string& fingerprint, ApplyTrigger trigger,
                                  bool thenTidyHistory, std::uint64_t decision,
                                  const DisplayConfigurationStamp& stamp) {
    // A later request has decided for the displays as they are now (a stop
    // for want of a display that a top-up found; display decisions wait for
    // running restores): what the desktop shows may be mid-rearrangement.
    const bool overtaken = decision != captureDecisions_;
    --restoresRunning_;
    logApplyResult(result, fingerprint, trigger);
    updatePendingRestore(result, fingerprint, trigger, overtaken);
    if (trigger != ApplyTrigger::topUp) {
        // The restore ran: its layout is what the windows show, whatever was
        // decided meanwhile, so a return to the displays applied before it
        // must restore them rather than find them unchanged.
        platform_.userDefaults.setString(kLastAppliedFingerprintKey, fingerprint);
        // The stamp of the moment it was decided: a change after that is
        // still ahead of the restore, and its settle decides for it.
        platform_.userDefaults.setString(kLastAppliedDisplaySessionKey, stamp.session);
        platform_.userDefaults.setString(kLastAppliedDisplayConfigurationKey, stamp.configuration);
        // A display change that began while this restore ran is still
        // settling: capture stays suspended and the rearranged desktop is
        // not recorded into this profile; the settle's own restore does both.
        // Likewise when overtaken: this restore's displays are gone and
        // capture must not go back to its profile.
        if (!isSettlePending() && !overtaken) {
            startCapturing(fingerprint);
        }
        if (thenTidyHistory) {
            pruneStaleProfiles();
        }
    }
    if (result && (trigger != ApplyTrigger::topUp || result->applied > 0)) {
        appState_->setTrackedWindowCount(result->matched);
        appState_->setLastApplyResult(result);
        notifyIfRestoreIncomplete(result);
        refreshStatusBadge();
    }
    if (restoresRunning_ == 0 && deferredDecision_) {
        const DeferredDecision deferred = *deferredDecision_;
        deferredDecision_.reset();
        applyCurrentProfile(deferred.trigger, deferred.thenTidyHistory);
    }
}

bool AppDelegate::displaysUntouchedSinceLastRestore(const DisplayConfigurationStamp& stamp) {
    return !displaysCameOrWent_ && stamp.isKnown() &&
           platform_.userDefaults.stringForKey(kLastAppliedDisplaySessionKey) == stamp.session &&
           platform_.userDefaults.stringForKey(kLastAppliedDisplayConfigurationKey) ==
               stamp.configuration;
}

void AppDelegate::updatePendingRestore(const std::optional<ApplyResult>& result,
                                       const std::string& fingerprint, ApplyTrigger trigger,
                                       bool overtaken) {
    if (trigger != ApplyTrigger::topUp) {
        PendingRestore pending{fingerprint, {}};
        if (result) {
            pending.keys.insert(result->unmatchedSaved.begin(), result->unmatchedSaved.end());
        }
        pendingRestore_ = std::move(pending);
        return;
    }
    if (!pendingRestore_ || pendingRestore_->fingerprint != fingerprint) {
        return;
    }
    if (result) {
        for (const std::string& key : result->attemptedSaved) {
            pendingRestore_->keys.erase(key);
        }
    }
    // Overtaken, the snapshot could write windows the system is still
    // moving into this profile; the mark stays, and the newer restore starts
    // capture, which takes a snapshot of its own.
    if (!overtaken) {
        snapshotIfSpaceChanged(fingerprint);
    }
}

void AppDelegate::snapshotIfSpaceChanged(const std::string& fingerprint) {
    // While a display change settles the snapshot would record windows the
    // system is still moving; the mark stays for the next top-up, and the
    // settle's restore starts capture, which takes a snapshot of its own.
    if (!spaceChangedSinceSnapshot_ || isSettlePending()) {
        return;
    }
    spaceChangedSinceSnapshot_ = false;
    if (captureEngine_) {
        captureEngine_->snapshotUnsavedWindows(fingerprint);
    }
}

void AppDelegate::notifyIfRestoreIncomplete(const std::optional<ApplyResult>& result) {
    if (!result || result->failed < 1) {
        return;
    }
    const MonotonicTime now = platform_.clock.now();
    if (lastIncompleteRestoreNotifiedAt_ &&
        now - *lastIncompleteRestoreNotifiedAt_ <= kIncompleteNotificationSpacing) {
        return;
    }
    lastIncompleteRestoreNotifiedAt_ = now;
    UNNotificationRequest request;
    request.identifier = std::string(kIncompleteRestoreNotification);
    request.content.title = Localized::string("apply.incomplete.title");
    // The catalog text carries the count; our own code substitutes it.
    request.content.body = Localized::format("apply.incomplete.body", result->failed);
    request.content.sound = false;
    platform_.notifications.add(request);
}

void AppDelegate::startCapturing(const std::string& fingerprint) {
    if (captureEngine_) {
        captureEngine_->start(fingerprint);
    }
    captureCurrentDisplays(fingerprint);
}

void AppDelegate::captureCurrentDisplays(const std::string& fingerprint) {
    if (!store_) {
        return;
    }
    // Identical displays each get a row of their own.
    std::vector<DisplayConfigInput> inputs =
        DisplayRecords::inputs(LiveDisplayInfoProvider::currentDisplays(platform_.displays));
    storeQueue_->async([store = store_, fingerprint, inputs = std::move(inputs)] {
        Profile profile;
        try {
            profile = store->upsertProfile(fingerprint, "");
        } catch (...) {
            return;
        }
        for (const DisplayConfigInput& input : inputs) {
            try {
                store->saveDisplayConfig(profile.id, input);
            } catch (...) {
                // One display that cannot be saved does not keep the others out.
            }
        }
    });
}

void AppDelegate::pruneStaleProfiles() {
    if (!store_) {
        return;
    }
    const auto cutoff =
        appState_->retentionPeriod().cutoff(platform_.clock.dateNow(), previousRunLastActiveAt_);
    if (!cutoff) {
        return;
    }
    storeQueue_->async([store = store_, cutoff = *cutoff] {
        std::int64_t pruned = 0;
        try {
            pruned = store->pruneProfiles(cutoff);
        } catch (...) {
            return;
        }
        if (pruned > 0) {
            TessarineLog::app().log("Pruned %{public}ld stale profile(s) from history", {pruned});
        }
    });
}

void AppDelegate::profileDeleted() {
    const std::vector<DisplayInfo> displays =
        LiveDisplayInfoProvider::currentDisplays(platform_.displays);
    if (DisplayInfo::isHeadless(displays)) {
        return;
    }
    const std::string fingerprint = MonitorFingerprint::compute(displays);
    pendingRestore_.reset();
    // Mid-rearrangement: the settle's restore starts capture and records.
    if (isSettlePending()) {
        return;
    }
    startCapturing(fingerprint);
}

void AppDelegate::logApplyResult(const std::optional<ApplyResult>& result,
                                 const std::string& fingerprint, ApplyTrigger trigger) {
    if (trigger == ApplyTrigger::topUp && !(result && result->applied > 0)) {
        return;
    }
    std::string suffix;
    if (result && !result->failedWindows.empty()) {
        std::vector<std::string> bundleIds;
        for (const FailedWindow& window : result->failedWindows) {
            bundleIds.push_back(window.bundleId);
        }
        suffix = " [" + joined(bundleIds, ", ") + "]";
    }
    const ApplyResult counts = result.value_or(ApplyResult{});
    TessarineLog::apply().log(
        "Applied profile %{public}s (%{public}s): saved=%{public}ld runningApps=%{public}ld "
        "observed=%{public}ld matched=%{public}ld applied=%{public}ld spaceFailures=%{public}ld "
        "failed=%{public}ld%{public}s",
        {fingerprint, toString(trigger), counts.savedCount, counts.runningNeededCount,
         counts.observedCount, counts.matched, counts.applied, counts.spaceFailures, counts.failed,
         suffix});
    if (!counts.unmatchedSaved.empty()) {
        TessarineLog::apply().log("  unmatched saved windows: %{public}s",
                                  {joined(counts.unmatchedSaved, ", ")});
    }
    if (!counts.observedByApp.empty()) {
        TessarineLog::apply().log("  observed per running app: %{public}s",
                                  {joined(counts.observedByApp, " ")});
    }
}

}  // namespace tessarine
