// The spine of the running application: builds the state, the settings
// window and the status item at launch, waits for accessibility trust, then
// opens the profile store, creates the engines and the watchdog, runs the
// first restore and drives every later restore from display, Space and
// activation changes.
#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/Dispatch.h"
#include "Platform/Platform.h"
#include "TessarineApp/Capture/CaptureWatchdog.h"
#include "TessarineApp/System/LoginItem.h"
#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Restore/ApplyResult.h"
#include "TessarineCore/Rules/CaptureFilter.h"

namespace tessarine {

class AppState;
class ApplyEngine;
class RestoreHoldingWindowSystem;
class AXWindowSystemProvider;
class CaptureEngine;
class LogWindowController;
class SettingsWindowController;
class SkyLightSpaceProvider;
class SQLiteStore;
class StatusItem;
class StatusItemTray;

// One per process, created by the entry point and stopped by
// applicationWillTerminate() before it goes (tests create and destroy
// several). Main thread only, except
// handleWatchdogHealth(), which any thread may call. The platform must
// outlive the delegate. Deferred work, timers and observers hold the delegate
// weakly and do nothing once it is gone.
class AppDelegate {
  public:
    // Why a restore is requested; see toString() for the logged text.
    enum class ApplyTrigger { launch, displayChange, topUp };

    // Saved windows of one profile that no restore has attempted yet.
    struct PendingRestore {
        std::string fingerprint;
        BundleIdSet keys;
        friend bool operator==(const PendingRestore&, const PendingRestore&) = default;
    };

    // The application shows the status item in the desktop's tray; tests
    // inspect the model alone.
    enum class StatusItemPresentation { modelOnly, systemTray };

    // The user defaults this delegate reads and writes.
    static constexpr std::string_view kForceApplyKey = "diag.forceApply";
    static constexpr std::string_view kLastAppliedFingerprintKey = "apply.lastAppliedFingerprint";
    // With the fingerprint: the display configuration stamp that the last
    // restore was decided on, whose two halves tell whether anything happened
    // to the displays since (see Displays::configurationStamp()).
    static constexpr std::string_view kLastAppliedDisplaySessionKey =
        "apply.lastAppliedDisplaySession";
    static constexpr std::string_view kLastAppliedDisplayConfigurationKey =
        "apply.lastAppliedDisplayConfiguration";
    static constexpr std::string_view kShowInDockKey = "general.showInDock";
    // The identifier of the notification about windows a restore left unplaced.
    static constexpr std::string_view kIncompleteRestoreNotification = "apply.incomplete";

    // Only the window provider and the apply queue are made here.
    explicit AppDelegate(Platform& platform,
                         StatusItemPresentation presentation = StatusItemPresentation::modelOnly);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Regular (a taskbar entry) when "general.showInDock" is true, accessory
    // otherwise. The entry point calls it before the event loop runs.
    static void applyStartupActivationPolicy(Platform& platform);

    // Answers whether a system tray can show the status item now. The
    // default asks Qt with the system-tray presentation and answers yes with
    // the model alone; tests replace it. Set before launching finishes.
    void setTrayProbe(std::function<bool()> isTrayAvailable);

    // Application events.
    void applicationDidFinishLaunching();
    // Opens the settings when no window of ours is visible; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The application quits (the event loop has ended): stops the watchdog,
    // then capture, which saves the moves captured so far, waits for a
    // restore that is running and cancels the pending restore steps and the
    // trust poll. Returns when no queue of the runtime runs a block of this
    // delegate's. From then on display, Space and activation changes and
    // restore requests do nothing; later calls do nothing.
    void applicationWillTerminate();
    // Whether the settings or the log window is on screen (shown and not
    // minimized). Other top-level widgets of the process, such as the
    // XEmbed tray icon's own window, do not count.
    bool hasVisibleWindows() const;

    // The Settings menu entry: the Status tab when a problem is flagged,
    // General otherwise.
    void openSettings();
    void showLogs();
    void refreshStatusBadge();
    void handleLoginItemOutcome(const LoginItem::Outcome& outcome);
    // Any thread: the handling hops to the main queue.
    void handleWatchdogHealth(CaptureWatchdog::Health health);

    // Restore orchestration, driven by the observers installed at set-up.
    void screenParametersChanged();
    void activeSpaceChanged();
    void spaceOrActivationChanged();
    // Returns once the restore is queued (or skipped); it completes later on
    // the main queue. Does nothing before set-up has completed.
    void applyCurrentProfile(ApplyTrigger trigger, bool thenTidyHistory);
    // The Profiles tab deleted a profile: capture goes back into a profile of
    // the current displays.
    void profileDeleted();

    // Inspection (tests, the entry point).
    AppState* appState() const { return appState_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    SettingsWindowController* settingsWindowController() const {
        return settingsWindowController_.get();
    }
    LogWindowController* logWindowController() const { return logWindowController_.get(); }
    SQLiteStore* store() const { return store_.get(); }
    CaptureEngine* captureEngine() const { return captureEngine_.get(); }
    CaptureWatchdog* captureWatchdog() const { return captureWatchdog_.get(); }
    bool isWaitingForTrust() const { return permissionPollTimer_ != nullptr; }
    // No system tray appeared within the wait after launch: the taskbar
    // entry, the settings window and its row of menu entries stand in.
    bool isTrayMissing() const { return trayMissing_; }
    const std::optional<PendingRestore>& pendingRestore() const { return pendingRestore_; }
    std::optional<Date> previousRunLastActiveAt() const { return previousRunLastActiveAt_; }

  private:
    // Stops the polls and drops the delayed steps still queued, so that none
    // runs after quitting or on a desktop that outlives this delegate.
    void cancelTimersAndDelayedSteps();
    // Start-up.
    void setupStatusItem();
    void rebuildStatusItemMenu();
    // The menu's keys in the settings and log windows (the menu shows them,
    // and only a menu that is open would hear them otherwise).
    void installMenuShortcuts();
    void watchForTray();
    void continueWithoutTray();
    void startPermissionPolling();
    // Publishes what keeps trust away and logs each missing part once.
    void noteTrustShortfall();
    // Opens the store on the store queue, so that a lock another program
    // holds never makes the main thread wait; storeOpened() goes on.
    void completeSetup();
    // Takes the store that opening `path` gave, or the error it met: on
    // failure logs it (once per cause), publishes the critical failure and
    // tries again later; otherwise completes set-up.
    void storeOpened(const std::optional<std::string>& path, std::shared_ptr<SQLiteStore> store,
                     const std::string& error);
    // Opens the store again on the store queue, after a growing delay;
    // storeOpened() takes the outcome.
    void scheduleStoreRetry();
    void openStoreOnStoreQueue();
    // Set-up from the Space provider on, once the store is open.
    void completeSetupWithStore();
    std::optional<std::string> profileStorePath();
    void handleCaptureSaveFailureOnMain(bool failing);
    void observeDisplayAndSpaceChanges();
    // The problems the warning mark stands for, in the mark's order, each
    // with its text ("" for a message without one); empty when none is flagged.
    std::vector<std::string> flaggedProblems() const;
    bool isProblemFlagged() const { return !flaggedProblems().empty(); }
    void handleWatchdogHealthOnMain(CaptureWatchdog::Health health);

    // Restore orchestration.
    void runTopUpIfDue();
    // `decision` is the value of captureDecisions_ when the restore was
    // requested, `stamp` the display configuration stamp it was decided on.
    void completeRestore(const std::optional<ApplyResult>& result, const std::string& fingerprint,
                         ApplyTrigger trigger, bool thenTidyHistory, std::uint64_t decision,
                         const DisplayConfigurationStamp& stamp);
    // Whether nothing happened to the displays since the last restore: the
    // same session, no change of the configuration since (`stamp` is now's),
    // and no display come or gone in this run since the last decision.
    bool displaysUntouchedSinceLastRestore(const DisplayConfigurationStamp& stamp);
    // `overtaken`: a later capture decision was taken since the restore was
    // requested; a top-up then takes no snapshot.
    void updatePendingRestore(const std::optional<ApplyResult>& result,
                              const std::string& fingerprint, ApplyTrigger trigger, bool overtaken);
    void snapshotIfSpaceChanged(const std::string& fingerprint);
    void notifyIfRestoreIncomplete(const std::optional<ApplyResult>& result);
    // Capture goes on into the profile of `fingerprint`, whose displays are
    // recorded as they are now.
    void startCapturing(const std::string& fingerprint);
    void captureCurrentDisplays(const std::string& fingerprint);
    void pruneStaleProfiles();
    void logApplyResult(const std::optional<ApplyResult>& result, const std::string& fingerprint,
                        ApplyTrigger trigger);
    // A display change has begun and no decision has been taken for it yet
    // (its settle delay has not run, or it waits for a running restore):
    // what the desktop shows now is mid-rearrangement.
    bool isSettlePending() const {
        return screenSettleWorkItem_ != nullptr || deferredDecision_.has_value();
    }

    Platform& platform_;
    StatusItemPresentation presentation_;
    // Closures capture a weak reference to this token instead of `this`.
    std::shared_ptr<AppDelegate*> self_;

    // The bundled application icon (null when it could not be loaded): the
    // windows' icon and the tray mark's base.
    QIcon appIcon_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<StatusItemTray> statusItemTray_;
    // Shared with the engines and the queued restores, which may outlive a
    // step of this delegate but never the process.
    std::shared_ptr<SQLiteStore> store_;
    std::shared_ptr<CaptureEngine> captureEngine_;
    std::shared_ptr<ApplyEngine> applyEngine_;
    std::shared_ptr<CaptureWatchdog> captureWatchdog_;
    std::shared_ptr<AXWindowSystemProvider> windowSystem_;
    // The restore engine's provider: windowSystem_ with capture told of each set.
    std::shared_ptr<RestoreHoldingWindowSystem> restoreWindowSystem_;
    // The engines hold it by plain pointer; kept alive here.
    std::shared_ptr<SkyLightSpaceProvider> spaceProvider_;
    std::shared_ptr<RunLoopTimer> permissionPollTimer_;
    // The missing parts of the window manager's protocol already logged.
    std::set<AXTrustShortfall> loggedTrustShortfalls_;
    // While the store cannot be opened: the error last logged, and the next
    // attempt (each waits twice as long as the one before, up to a limit).
    std::optional<std::string> storeOpenError_;
    std::shared_ptr<DispatchWorkItem> storeRetryWorkItem_;
    Duration storeRetryDelay_{};
    std::function<bool()> isTrayAvailable_;
    // Present while waiting for a system tray after launch.
    std::shared_ptr<RunLoopTimer> trayWaitTimer_;
    bool trayMissing_ = false;
    std::shared_ptr<DispatchWorkItem> screenSettleWorkItem_;
    Duration screenSettleDelay_ = durationFromSeconds(1.5);
    std::shared_ptr<DispatchWorkItem> topUpWorkItem_;
    // Monotonic; none stands for the distant past.
    std::optional<MonotonicTime> lastTopUpAt_;
    std::optional<PendingRestore> pendingRestore_;
    // Restores handed to the apply queue whose completion has not run yet.
    int restoresRunning_ = 0;
    // A launch or display-change request that came while a restore was
    // running: taken once the last running restore has completed, so that
    // it sees the arrangement that restore left (and never skips it as
    // unchanged while windows are still being moved).
    struct DeferredDecision {
        ApplyTrigger trigger;
        bool thenTidyHistory;
    };
    std::optional<DeferredDecision> deferredDecision_;
    // Counts the requests that decide what capture does for the displays of
    // their moment: every launch and display-change request, and every stop
    // for want of a real display. A full restore completing after a newer
    // such request leaves capture and the recorded displays to that one, and
    // a top-up completing after one takes no snapshot.
    std::uint64_t captureDecisions_ = 0;
    bool spaceChangedSinceSnapshot_ = false;
    // A display came or went since the last launch or display-change
    // decision that restored or skipped: its return to the same arrangement
    // is restored (the window manager has moved the windows off it), also
    // where the backend's configuration stamp does not move.
    bool displaysCameOrWent_ = false;
    Duration topUpDebounce_ = durationFromSeconds(0.6);
    Duration topUpMinInterval_ = durationFromSeconds(3.0);
    std::shared_ptr<DispatchQueue> applyQueue_;
    // Where the delegate's own store work runs (opening the store,
    // recording the displays, pruning): a locked store holds it for its busy
    // timeout, and the main thread never waits for it.
    std::shared_ptr<DispatchQueue> storeQueue_;
    bool terminated_ = false;
    std::optional<MonotonicTime> lastIncompleteRestoreNotifiedAt_;
    std::optional<Date> previousRunLastActiveAt_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    std::unique_ptr<LogWindowController> logWindowController_;
};

// "launch", "displayChange", "topUp".
std::string_view toString(AppDelegate::ApplyTrigger trigger);

}  // namespace tessarine
