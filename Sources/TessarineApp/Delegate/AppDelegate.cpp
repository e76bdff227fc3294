// Launch, trust wait, set-up, the status item, the windows and the health and
// login-item handlers of the application delegate. Restore orchestration is
// in AppDelegateRestore.cpp.
#include "TessarineApp/Delegate/AppDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Platform/UserFolders.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineApp/Capture/RestoreHoldingWindowSystem.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Delegate/StatusBadge.h"
#include "TessarineApp/Delegate/StatusItem.h"
#include "TessarineApp/Delegate/StatusItemTray.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/Settings/TopLevelWindow.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"
#include "TessarineApp/System/AppIcon.h"
#include "TessarineApp/System/DockPresence.h"
#include "TessarineCore/Capture/CaptureHealthEvaluator.h"
#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Store/PrivateFileMode.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

namespace {

// Polled every 2 seconds until trust arrives; each poll that still finds no trust also refreshes
// the shortfall that the settings show.
constexpr Duration kPermissionPollInterval = std::chrono::seconds(2);
// A store that cannot be opened (locked by another program, a folder not yet
// mounted) is tried again after this, twice as long each time up to the limit.
constexpr Duration kFirstStoreRetryDelay = std::chrono::seconds(2);
// The delay doubles on each failed opening and stops at this cap: 2, 4, 8, 16, then 30 (16 × 2 =
// 32 is cut to 30), and 30 from then on.
constexpr Duration kLongestStoreRetryDelay = std::chrono::seconds(30);
// A panel started with the session may bring its tray up after us: look for
// one once a second, this many times, before doing without.
constexpr Duration kTrayWaitInterval = std::chrono::seconds(1);
// The poll counts its failed checks: checks one to four return quietly, and the fifth, about five
// seconds after launch, gives up and shows the taskbar entry instead.
constexpr int kTrayWaitTicks = 5;
// A stored last healthy capture older than this is reported at set-up.
constexpr double kStaleCaptureSeconds = 3600;
// Shown as the status item's title whenever flaggedProblems() is not empty: a space, then the
// warning sign.
constexpr const char* kWarningMark = " \u26A0";
// Restores run on the apply queue and the store's opening and work on the store queue. Both are
// serial, and both are drained at termination.
constexpr const char* kApplyQueueLabel = "org.tessarine.Tessarine.apply";
constexpr const char* kStoreQueueLabel = "org.tessarine.Tessarine.store";

}  // namespace

// self_ is a shared pointer to this delegate's address, and every timer, observer and queued block
// holds it only weakly. Once the delegate is destroyed, their lock() fails and they do nothing.
// When the presentation is not the system tray, the probe always answers true, so watchForTray()
// never starts its poll.
AppDelegate::AppDelegate(Platform& platform, StatusItemPresentation presentation)
    : platform_(platform),
      presentation_(presentation),
      self_(std::make_shared<AppDelegate*>(this)),
      windowSystem_(
          std::make_shared<AXWindowSystemProvider>(platform.accessibility, platform.workspace)),
      isTrayAvailable_(presentation == StatusItemPresentation::systemTray
                           ? std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable)
                           : std::function<bool()>([] { return true; })),
      applyQueue_(
          platform.dispatch.makeSerialQueue(kApplyQueueLabel, QualityOfService::userInitiated)),
      storeQueue_(
          platform.dispatch.makeSerialQueue(kStoreQueueLabel, QualityOfService::userInitiated)) {}

// DockPresence keeps the missing-tray state outside this object, so it is set back here.
AppDelegate::~AppDelegate() {
    // The running application never gets here; tests do, and must not leave
    // the poll or a delayed step behind on a desktop that outlives us.
    cancelTimersAndDelayedSteps();
    if (trayMissing_) {
        DockPresence::setTrayMissing(false);
    }
}

// Cancels the three delayed steps and stops both repeating timers. Timers are also reset, so a
// later call or check finds none. Called from the destructor and at termination.
void AppDelegate::cancelTimersAndDelayedSteps() {
    for (const auto& item : {screenSettleWorkItem_, topUpWorkItem_, storeRetryWorkItem_}) {
        if (item) {
            item->cancel();
        }
    }
    for (auto* timer : {&permissionPollTimer_, &trayWaitTimer_}) {
        if (*timer) {
            (*timer)->invalidate();
            timer->reset();
        }
    }
}

// Reads the show-in-dock default: true gives a regular application with a taskbar entry, false an
// accessory one.
void AppDelegate::applyStartupActivationPolicy(Platform& platform) {
    const bool showInDock = platform.userDefaults.boolForKey(kShowInDockKey);
    platform.workspace.setActivationPolicy(showInDock ? ActivationPolicy::regular
                                                      : ActivationPolicy::accessory);
}

// Takes effect only if set before applicationDidFinishLaunching(), where watchForTray() first asks
// the probe.
void AppDelegate::setTrayProbe(std::function<bool()> isTrayAvailable) {
    isTrayAvailable_ = std::move(isTrayAvailable);
}

// Runs in this order: reconcile the login item, so the status read next reflects any
// re-registration; build the state, icon, settings window and status item; report the login
// outcome, which needs both state and status item for the badge; watch for a tray. After that,
// either finish set-up or wait for trust.
void AppDelegate::applicationDidFinishLaunching() {
    const LoginItem::Outcome outcome = LoginItem::reconcile();
    const bool launchAtLoginEnabled =
        platform_.loginService.status() == SMAppServiceStatus::enabled;

    // The state's callbacks capture only the weak pointer, so the state never keeps the delegate
    // alive.
    std::weak_ptr<AppDelegate*> weak = self_;
    appState_ = std::make_unique<AppState>(
        launchAtLoginEnabled,
        [weak] {
            if (const auto self = weak.lock()) {
                (*self)->showLogs();
            }
        },
        [weak] {
            if (const auto self = weak.lock()) {
                (*self)->profileDeleted();
            }
        });
    // Before any window is built: the windows, the taskbar entry and the
    // General header take the application's icon from here.
    appIcon_ = AppIcon::load(platform_.resources);
    // A missing icon leaves Qt's default window icon in place.
    if (!appIcon_.isNull()) {
        QApplication::setWindowIcon(appIcon_);
    }
    settingsWindowController_ = std::make_unique<SettingsWindowController>(*appState_);
    appState_->setLanguageChanged([weak] {
        if (const auto self = weak.lock()) {
            (*self)->rebuildStatusItemMenu();
            // An open log window follows at once, as the settings panes do.
            if ((*self)->logWindowController_) {
                (*self)->logWindowController_->retranslate();
            }
        }
    });
    setupStatusItem();
    handleLoginItemOutcome(outcome);
    watchForTray();

    // Only this first check passes true; the later polls pass false.
    if (!platform_.accessibility.AXIsProcessTrustedWithOptions(true)) {
        TessarineLog::app().log("Accessibility not yet trusted, polling until granted");
        noteTrustShortfall();
        startPermissionPolling();
        return;
    }
    TessarineLog::app().log("Accessibility already trusted, completing setup");
    appState_->setAccessibilityTrusted(true);
    completeSetup();
}

// A reopen with no visible window brings up the settings. The answer is true either way.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) {
        openSettings();
    }
    return true;
}

// terminated_ makes a second call a no-op, and storeOpened() reads it to drop a store that
// finishes opening after quit. The order matters: the watchdog stops first because its tick reads
// capture, then capture stops, then both queues drain.
void AppDelegate::applicationWillTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    // The watchdog reads capture, and capture's flush must come after the
    // last event it may take; a restore still setting frames ends before the
    // store and the desktop go. Its completion, queued on the main queue,
    // never runs: the event loop has ended.
    if (captureWatchdog_) {
        captureWatchdog_->stop();
    }
    if (captureEngine_) {
        captureEngine_->stop();
    }
    // An empty block run synchronously on a serial queue returns only after every block queued
    // before it has run.
    applyQueue_->sync([] {});
    // Displays being recorded and profiles being pruned: done before the
    // store goes.
    storeQueue_->sync([] {});
    cancelTimersAndDelayedSteps();
    TessarineLog::app().log("Quitting: capture and restores stopped");
}

// A minimised window counts as not visible, so a reopen with only minimised windows opens the
// settings again.
bool AppDelegate::hasVisibleWindows() const {
    const auto onScreen = [](const QWidget* window) {
        return window != nullptr && window->isVisible() && !window->isMinimized();
    };
    return (settingsWindowController_ && onScreen(settingsWindowController_->window())) ||
           (logWindowController_ && onScreen(logWindowController_->window()));
}

// If a tray is there at launch, nothing is scheduled; otherwise the check repeats once a second.
void AppDelegate::watchForTray() {
    if (isTrayAvailable_()) {
        return;
    }
    std::weak_ptr<AppDelegate*> weak = self_;
    trayWaitTimer_ = platform_.dispatch.scheduledTimer(
        kTrayWaitInterval, true, [weak, ticks = 0](RunLoopTimer& timer) mutable {
            const auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            AppDelegate& delegate = **self;
            const bool available = delegate.isTrayAvailable_();
            // A tray found at any check stops the poll without further action; only the fifth
            // failing check continues without one.
            if (!available && ++ticks < kTrayWaitTicks) {
                return;
            }
            timer.invalidate();
            // Cleared so that cancelTimersAndDelayedSteps() does not invalidate a timer that has
            // already ended.
            delegate.trayWaitTimer_.reset();
            if (!available) {
                delegate.continueWithoutTray();
            }
        });
}

// The flag is set first because the menu rebuild and the badge refresh read it: the menu moves
// into the settings window and the mark moves onto the taskbar icon.
void AppDelegate::continueWithoutTray() {
    TessarineLog::app().error(
        "No system tray is available: showing a taskbar entry and the settings window instead");
    trayMissing_ = true;
    DockPresence::setTrayMissing(true);
    DockPresence::applyPolicy();
    rebuildStatusItemMenu();
    refreshStatusBadge();
    openSettings();
}

// Trust granted stops the poll, clears the shortfall, marks trust and runs set-up. Invalidating
// the timer first means set-up starts only once.
void AppDelegate::startPermissionPolling() {
    std::weak_ptr<AppDelegate*> weak = self_;
    permissionPollTimer_ = platform_.dispatch.scheduledTimer(
        kPermissionPollInterval, true, [weak](RunLoopTimer& timer) {
            const auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            AppDelegate& delegate = **self;
            if (!delegate.platform_.accessibility.AXIsProcessTrustedWithOptions(false)) {
                delegate.noteTrustShortfall();
                return;
            }
            timer.invalidate();
            delegate.permissionPollTimer_.reset();
            delegate.appState_->setTrustShortfall(AXTrustShortfall::none);
            delegate.appState_->setAccessibilityTrusted(true);
            TessarineLog::app().log("Accessibility trust granted, completing setup");
            delegate.completeSetup();
        });
}

// The state changes only when the shortfall does. The set of logged shortfalls lasts for the
// process, so each kind is logged once: noWindowManager over three polls gives one line, then
// noClientList one more, and a return to noWindowManager adds none. none is never logged.
void AppDelegate::noteTrustShortfall() {
    const AXTrustShortfall shortfall = platform_.accessibility.trustShortfall();
    if (shortfall != appState_->trustShortfall()) {
        appState_->setTrustShortfall(shortfall);
    }
    // Each missing part is said once, not at every poll.
    if (shortfall == AXTrustShortfall::none || !loggedTrustShortfalls_.insert(shortfall).second) {
        return;
    }
    switch (shortfall) {
        case AXTrustShortfall::noWindowManager:
            TessarineLog::app().log(
                "No EWMH window manager is running: the root window has no "
                "_NET_SUPPORTING_WM_CHECK - waiting for one");
            break;
        case AXTrustShortfall::noClientList:
            TessarineLog::app().log(
                "The window manager does not publish _NET_CLIENT_LIST, the list of the windows "
                "it manages - waiting for it");
            break;
        case AXTrustShortfall::none:
            break;
    }
}

// Gives none when the platform has no application support folder. When UserFolders::prepare
// reports no refusal, the folder's mode is set as well. A refusal is left for openStoreAt() to
// report as the reason the store failed.
std::optional<std::string> AppDelegate::profileStorePath() {
    const auto base = platform_.resources.applicationSupportDirectory();
    if (!base) {
        return std::nullopt;
    }
    const std::filesystem::path folder = *base / "Tessarine";
    // Only its owner may list or read the folder: the store inside holds
    // window titles. A folder that cannot be made, or that lies below a
    // folder of another user's, shows up as the store failing to open.
    if (!UserFolders::prepare(folder)) {
        PrivateFileMode::prepareFolder(folder);
    }
    return (folder / "profiles.db").string();
}

namespace {

// Logs what the store mended by itself, on the thread that met it.
void logStoreRepair(const std::string& path, const SQLiteStore::Repair& repair) {
    // One line per repair kind; only a reopened file is an ordinary log line, the rest are errors.
    switch (repair.kind) {
        case SQLiteStore::Repair::Kind::tableRecreated:
            TessarineLog::app().error("Recreated missing table %{public}s in the SQLite store",
                                      {repair.table});
            break;
        case SQLiteStore::Repair::Kind::columnAdded:
            TessarineLog::app().error(
                "Added missing column %{public}s.%{public}s to the SQLite store",
                {repair.table, repair.column});
            break;
        case SQLiteStore::Repair::Kind::fileReopened:
            TessarineLog::app().log(
                "Reopened SQLite store at %{public}s: the file was removed or replaced", {path});
            break;
        case SQLiteStore::Repair::Kind::migrationRecordRebuilt:
            TessarineLog::app().error(
                "The record of applied migrations (%{public}s) in the SQLite store was missing "
                "or damaged - rebuilt from the tables present, keeping every row",
                {repair.table});
            break;
        case SQLiteStore::Repair::Kind::migrationRecordedWithoutRunning:
            TessarineLog::app().error(
                "Recorded migration %{public}s as applied without running it: the SQLite store "
                "went through it before its record was lost",
                {repair.migration});
            break;
    }
}

// Opens the store at `path`, or says why it cannot be opened.
std::pair<std::shared_ptr<SQLiteStore>, std::string> openStoreAt(
    const std::optional<std::string>& path) {
    // Returns either a store and an empty reason, or no store and a reason: no folder, the folder
    // refusal, or the text of whatever the store's constructor threw.
    if (!path) {
        return {nullptr, "no application data folder"};
    }
    // The folder is checked again here, on the store queue, so that a folder made or changed since
    // the path was computed is judged as it now stands.
    if (const auto refusal = UserFolders::prepare(std::filesystem::path(*path).parent_path())) {
        return {nullptr, *refusal};
    }
    try {
        return {std::make_shared<SQLiteStore>(*path,
                                              [path = *path](const SQLiteStore::Repair& repair) {
                                                  logStoreRepair(path, repair);
                                              }),
                {}};
    } catch (const std::exception& error) {
        return {nullptr, error.what()};
    }
}

}  // namespace

// Reached from launch when trust is already there, or from the permission poll; nothing below runs
// until storeOpened() succeeds.
void AppDelegate::completeSetup() {
    // Even the first opening: set-up goes on, in its order, once the store
    // has answered.
    openStoreOnStoreQueue();
}

// The path is computed on the calling thread when the block is made. Only the opening runs on the
// store queue, and its result travels back to the main queue, where storeOpened() moves the store
// out of the shared pair.
void AppDelegate::openStoreOnStoreQueue() {
    // A locked store holds the attempt for its busy timeout: that wait
    // belongs on the store queue, not on the main thread that draws the
    // settings and answers a second start.
    std::weak_ptr<AppDelegate*> weak = self_;
    storeQueue_->async(
        [weak, path = profileStorePath(), mainQueue = platform_.dispatch.mainQueue()] {
            auto opened = std::make_shared<std::pair<std::shared_ptr<SQLiteStore>, std::string>>(
                openStoreAt(path));
            mainQueue->async([weak, path, opened] {
                if (const auto self = weak.lock()) {
                    (*self)->storeOpened(path, std::move(opened->first), opened->second);
                }
            });
        });
}

// On failure, the error lines are written only when the reason differs from the last one, so
// retries that hit the same lock add nothing to the log; the critical message and badge are set
// again each time. A success after failures logs the opening and clears the message. A success
// with no earlier failure goes straight on.
void AppDelegate::storeOpened(const std::optional<std::string>& path,
                              std::shared_ptr<SQLiteStore> store, const std::string& error) {
    if (terminated_) {
        return;
    }
    // Without a path the log shows the store's usual place relative to the data folder.
    const std::string shownPath = path.value_or("Tessarine/profiles.db");
    if (!store) {
        if (storeOpenError_ != error) {
            storeOpenError_ = error;
            TessarineLog::app().error("Failed to open SQLite store at %{public}s", {shownPath});
            TessarineLog::app().error("Profile store error: %{public}s", {error});
        }
        appState_->setCriticalFailureMessage(Localized::string("settings.status.dbOpenFailed"));
        refreshStatusBadge();
        scheduleStoreRetry();
        return;
    }
    if (storeOpenError_) {
        storeOpenError_.reset();
        TessarineLog::app().log("Opened SQLite store at %{public}s", {shownPath});
        appState_->setCriticalFailureMessage(std::nullopt);
        refreshStatusBadge();
    }
    store_ = std::move(store);
    store_->setUnreadableRowHandler([](const SQLiteStore::UnreadableRow& row) {
        TessarineLog::app().error("Skipped unreadable %{public}s row %{public}ld: %{public}s",
                                  {row.table, row.id, row.problem});
    });
    // The state receives the store as a plain pointer together with the store queue; store_ keeps
    // ownership.
    appState_->setStore(store_.get(), storeQueue_);
    completeSetupWithStore();
}

// storeRetryDelay_ starts at zero, so the first retry waits 2 seconds and each later one twice the
// last, up to 30. The work item is kept so that quit or destruction can cancel it.
void AppDelegate::scheduleStoreRetry() {
    storeRetryDelay_ = storeRetryDelay_ == Duration::zero()
                           ? kFirstStoreRetryDelay
                           : std::min<Duration>(storeRetryDelay_ * 2, kLongestStoreRetryDelay);
    std::weak_ptr<AppDelegate*> weak = self_;
    storeRetryWorkItem_ = std::make_shared<DispatchWorkItem>([weak] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        AppDelegate& delegate = **self;
        // Cleared before reopening, so a failure of that attempt schedules a fresh item.
        delegate.storeRetryWorkItem_.reset();
        delegate.openStoreOnStoreQueue();
    });
    platform_.dispatch.mainQueue()->asyncAfter(storeRetryDelay_, storeRetryWorkItem_);
}

// Dependencies decide the order. The space provider may be null where unavailable; capture needs
// it. The restore-side window system holds capture weakly, and the apply engine sets frames
// through it, so restores hold windows in capture. The previous run's healthy date is read before
// the watchdog exists, so nothing this run writes can replace it.
void AppDelegate::completeSetupWithStore() {
    const std::weak_ptr<AXWindowSystemProvider> weakWindowSystem = windowSystem_;
    spaceProvider_ = SkyLightSpaceProvider::create(
        platform_.skyLight, platform_.accessibility, [weakWindowSystem] {
            const auto windowSystem = weakWindowSystem.lock();
            return windowSystem ? windowSystem->runningApplications()
                                : std::vector<RunningAppInfo>{};
        });
    TessarineLog::space().log("SkyLightSpaceProvider %{public}s",
                              {spaceProvider_ ? "initialized" : "unavailable on this system"});
    appState_->setSpaceBindingAvailable(spaceProvider_ != nullptr);

    captureEngine_ = CaptureEngine::create(*store_, *windowSystem_, spaceProvider_.get(),
                                           platform_.accessibility, platform_.workspace,
                                           platform_.dispatch, platform_.clock);
    restoreWindowSystem_ =
        std::make_shared<RestoreHoldingWindowSystem>(*windowSystem_, captureEngine_);
    applyEngine_ =
        std::make_shared<ApplyEngine>(*store_, *restoreWindowSystem_, spaceProvider_.get());
    // On the capture queue: touches nothing of ours before the hop to main.
    captureEngine_->setSaveFailureHandler(
        [weak = std::weak_ptr<AppDelegate*>(self_),
         mainQueue = platform_.dispatch.mainQueue()](const std::optional<std::string>& cause) {
            // Only whether saving fails crosses to main; the cause itself is dropped, and a none
            // clears the message.
            mainQueue->async([weak, failing = cause.has_value()] {
                if (const auto self = weak.lock()) {
                    (*self)->handleCaptureSaveFailureOnMain(failing);
                }
            });
        });
    previousRunLastActiveAt_ = CaptureWatchdog::storedLastHealthyCaptureAt(platform_.userDefaults);

    applyCurrentProfile(ApplyTrigger::launch, true);

    std::weak_ptr<AppDelegate*> weak = self_;
    auto watchdog = CaptureWatchdog::create(
        captureEngine_, *windowSystem_, CaptureHealthEvaluator(2, 2, 5.0),
        // On the watchdog queue: touches nothing of ours before the hop to main.
        [weak, mainQueue = platform_.dispatch.mainQueue()](CaptureWatchdog::Health health) {
            mainQueue->async([weak, health] {
                if (const auto self = weak.lock()) {
                    (*self)->handleWatchdogHealthOnMain(health);
                }
            });
        },
        platform_.userDefaults, platform_.accessibility, platform_.workspace, platform_.windowList,
        platform_.notifications, platform_.dispatch, platform_.clock);

    // Only dates older than an hour are reported: 7200 seconds logs "7200s ago" and shows the
    // date; 1800 seconds, or a date in the future (negative age), reports nothing.
    if (const auto lastHealthy = watchdog->lastHealthyCaptureAt()) {
        // In seconds of double precision: a stored date far in the past must
        // not overflow the clock's integer representation.
        const double age =
            secondsSince1970(platform_.clock.dateNow()) - secondsSince1970(*lastHealthy);
        if (age > kStaleCaptureSeconds) {
            TessarineLog::app().error("watchdog: last healthy capture was %{public}lds ago",
                                      {static_cast<std::int64_t>(std::trunc(age))});
            appState_->setLastHealthyCaptureAt(lastHealthy);
        }
    }

    // Started before being stored. Its health callback reads captureWatchdog_ only on the main
    // queue, after this method has returned.
    watchdog->start();
    captureWatchdog_ = std::move(watchdog);
    observeDisplayAndSpaceChanges();
}

// Registers four sources: display reconfiguration, screen parameter changes, active-space changes
// and application activation. Each holds the delegate weakly and ends on the main queue.
void AppDelegate::observeDisplayAndSpaceChanges() {
    std::weak_ptr<AppDelegate*> weak = self_;
    auto mainQueue = platform_.dispatch.mainQueue();
    platform_.displays.CGDisplayRegisterReconfigurationCallback(
        [weak, mainQueue](CGDirectDisplayID, CGDisplayChangeSummaryFlags flags, void* userInfo) {
            // Only the begin of a reconfiguration and displays that came or went matter; any other
            // flags are dropped. An add without a begin only sets displaysCameOrWent_. A begin
            // with an add sets the flag before screenParametersChanged() runs, so that call sees
            // it.
            const bool begins = (flags & kCGDisplayBeginConfigurationFlag) != 0;
            const bool cameOrWent = (flags & (kCGDisplayAddFlag | kCGDisplayRemoveFlag)) != 0;
            // The delegate's own address is passed as userInfo, so a null one is not from this
            // registration.
            if ((!begins && !cameOrWent) || userInfo == nullptr) {
                return;
            }
            mainQueue->async([weak, begins, cameOrWent] {
                if (const auto self = weak.lock()) {
                    if (cameOrWent) {
                        (*self)->displaysCameOrWent_ = true;
                    }
                    if (begins) {
                        (*self)->screenParametersChanged();
                    }
                }
            });
        },
        this);
    // Screen parameter changes take the same path as the begin of a reconfiguration.
    platform_.displays.addScreenParametersObserver([weak] {
        if (const auto self = weak.lock()) {
            (*self)->screenParametersChanged();
        }
    });
    platform_.workspace.addObserver(WorkspaceNotification::activeSpaceDidChange,
                                    [weak](const PlatformValue&) {
                                        if (const auto self = weak.lock()) {
                                            (*self)->activeSpaceChanged();
                                        }
                                    });
    // Switching application goes to spaceOrActivationChanged(), not to activeSpaceChanged().
    platform_.workspace.addObserver(WorkspaceNotification::didActivateApplication,
                                    [weak](const PlatformValue&) {
                                        if (const auto self = weak.lock()) {
                                            (*self)->spaceOrActivationChanged();
                                        }
                                    });
}

// The picture is the application icon, else the theme's window symbol labelled "Tessarine", else
// none. Whichever is chosen is a 20-point template image.
void AppDelegate::setupStatusItem() {
    auto item = std::make_unique<StatusItem>();

    std::optional<StatusItemImage> image;
    if (!appIcon_.isNull()) {
        image = StatusItemImage{
            .name = "MenuBarIcon", .icon = appIcon_, .accessibilityDescription = {}};
    }
    if (!image) {
        // The desktop theme's window symbol stands in for the bundled picture.
        QIcon symbol = QIcon::fromTheme(QStringLiteral("preferences-system-windows"));
        if (!symbol.isNull()) {
            image = StatusItemImage{.name = "macwindow",
                                    .icon = std::move(symbol),
                                    .accessibilityDescription = "Tessarine"};
        }
    }
    if (image) {
        image->isTemplate = true;
        image->size = 20;
    }
    item->setImage(std::move(image));

    statusItem_ = std::move(item);
    // A tray wrapper exists only for the system-tray presentation; otherwise the status item
    // stands alone.
    if (presentation_ == StatusItemPresentation::systemTray) {
        statusItemTray_ = std::make_unique<StatusItemTray>(*statusItem_);
    }
    rebuildStatusItemMenu();
}

// The menu has two entries, Settings with "," and Quit with "q". Without a tray, the settings
// window gets every entry after the first, which is only Quit. Shortcuts are reinstalled because
// the actions are new closures.
void AppDelegate::rebuildStatusItemMenu() {
    if (!statusItem_) {
        return;
    }
    std::weak_ptr<AppDelegate*> weak = self_;
    std::vector<StatusMenuEntry> menu;
    menu.push_back({Localized::string("menu.settings"), ",", [weak] {
                        if (const auto self = weak.lock()) {
                            (*self)->openSettings();
                        }
                    }});
    menu.push_back({Localized::string("menu.quit"), "q", [] { QCoreApplication::quit(); }});
    if (trayMissing_ && settingsWindowController_) {
        // Without a tray the settings window carries the menu; its first
        // entry would only open that window again.
        settingsWindowController_->setMenuEntries({menu.begin() + 1, menu.end()});
    }
    // Rebuilt on every language change, so the direction follows it. A tray
    // that draws the menu itself (StatusNotifierItem) reads its direction
    // from the application's.
    QGuiApplication::setLayoutDirection(UiText::layoutDirection());
    // The direction is read again after it is set for the application, so the menu and the
    // application agree.
    statusItem_->setMenu(std::move(menu), UiText::layoutDirection() == Qt::RightToLeft);
    installMenuShortcuts();
}

// Each key equivalent becomes Ctrl plus that key: Ctrl+, and Ctrl+q. The log window gets both. The
// settings window gets both while a tray exists; without one it gets only Ctrl+, because its Quit
// button carries its own key.
void AppDelegate::installMenuShortcuts() {
    if (!statusItem_) {
        return;
    }
    using Shortcuts = std::vector<std::pair<QKeySequence, std::function<void()>>>;
    Shortcuts all;
    Shortcuts settings;
    const std::vector<StatusMenuEntry>& menu = statusItem_->menu();
    for (std::size_t index = 0; index < menu.size(); ++index) {
        if (menu[index].keyEquivalent.empty()) {
            continue;
        }
        const QKeySequence keys(QStringLiteral("Ctrl+") +
                                QString::fromStdString(menu[index].keyEquivalent));
        all.emplace_back(keys, menu[index].action);
        // Without a tray the entries after the first are buttons of the
        // settings window that carry their keys themselves.
        if (!trayMissing_ || index == 0) {
            settings.emplace_back(keys, menu[index].action);
        }
    }
    if (settingsWindowController_) {
        TopLevelWindow::setShortcuts(*settingsWindowController_->window(), settings);
    }
    if (logWindowController_) {
        TopLevelWindow::setShortcuts(*logWindowController_->window(), all);
    }
}

// An apply with any failed window adds the incomplete title. Each of the four messages adds its
// text when it is set, even when that text is empty.
std::vector<std::string> AppDelegate::flaggedProblems() const {
    const AppState& state = *appState_;
    std::vector<std::string> problems;
    if (state.lastApplyResult() && state.lastApplyResult()->failed > 0) {
        problems.push_back(Localized::string("apply.incomplete.title"));
    }
    for (const auto* message : {&state.criticalFailureMessage(), &state.captureHealthMessage(),
                                &state.captureFailureMessage(), &state.loginItemMessage()}) {
        if (*message) {
            problems.push_back(**message);
        }
    }
    return problems;
}

// flagged is decided before empty texts are removed, so a message set to an empty string still
// shows the mark but adds no line to the list.
void AppDelegate::refreshStatusBadge() {
    if (!statusItem_) {
        return;
    }
    std::vector<std::string> problems = flaggedProblems();
    const bool flagged = !problems.empty();
    std::erase(problems, std::string());
    statusItem_->setProblems(std::move(problems));
    statusItem_->setTitle(flagged ? kWarningMark : "");
    // The badge is drawn on the taskbar icon only once the tray is known to be missing and an icon
    // exists.
    if (trayMissing_ && !appIcon_.isNull()) {
        // The taskbar entry is where the mark can show now.
        QApplication::setWindowIcon(flagged ? StatusBadge::badged(appIcon_) : appIcon_);
    }
}

// The Status tab opens when a problem is flagged, else General. Before set-up builds the
// controller, the call does nothing.
void AppDelegate::openSettings() {
    const SettingsTab tab = isProblemFlagged() ? SettingsTab::status : SettingsTab::general;
    if (!settingsWindowController_) {
        return;
    }
    settingsWindowController_->appState().setSelectedTab(tab);
    settingsWindowController_->showWindow();
    platform_.workspace.activate();
}

// Built on first use; the shortcuts are reinstalled so the new window receives them, and later
// calls only show and activate it.
void AppDelegate::showLogs() {
    if (!logWindowController_) {
        logWindowController_ = std::make_unique<LogWindowController>();
        installMenuShortcuts();
    }
    logWindowController_->showWindow();
    platform_.workspace.activate();
}

// An unchanged login item returns before the badge refresh. A re-registration is only logged. The
// two failures set a message that flags the badge.
void AppDelegate::handleLoginItemOutcome(const LoginItem::Outcome& outcome) {
    switch (outcome.kind) {
        case LoginItem::Outcome::Kind::unchanged:
            return;
        case LoginItem::Outcome::Kind::reRegistered:
            TessarineLog::app().log("Launch at login was lost by the system - re-registered");
            break;
        case LoginItem::Outcome::Kind::needsApproval:
            TessarineLog::app().error(
                "Launch at login was lost by the system and needs approval in Login Items");
            appState_->setLoginItemMessage(
                Localized::string("settings.status.loginItem.needsApproval"));
            break;
        case LoginItem::Outcome::Kind::failed:
            TessarineLog::app().error(
                "Launch at login was lost by the system, re-register failed: %{public}s",
                {outcome.error});
            appState_->setLoginItemMessage(Localized::string("settings.status.loginItem.failed"));
            break;
    }
    refreshStatusBadge();
}

// Hops to the main queue with the delegate held weakly, as the callback built in set-up does.
void AppDelegate::handleWatchdogHealth(CaptureWatchdog::Health health) {
    std::weak_ptr<AppDelegate*> weak = self_;
    platform_.dispatch.mainQueue()->async([weak, health] {
        if (const auto self = weak.lock()) {
            (*self)->handleWatchdogHealthOnMain(health);
        }
    });
}

// Sets or clears the capture-saving message, then redraws the badge.
void AppDelegate::handleCaptureSaveFailureOnMain(bool failing) {
    appState_->setCaptureFailureMessage(
        failing ? std::optional(Localized::string("settings.status.captureSaveFailed"))
                : std::nullopt);
    refreshStatusBadge();
}

// Healthy clears the message and reloads the stored date, none when no watchdog exists. Recovering
// leaves the earlier message as it stood. The blind states name the cause. The badge is redrawn in
// every case.
void AppDelegate::handleWatchdogHealthOnMain(CaptureWatchdog::Health health) {
    switch (health) {
        case CaptureWatchdog::Health::healthy:
            appState_->setCaptureHealthMessage(std::nullopt);
            appState_->setLastHealthyCaptureAt(
                captureWatchdog_ ? captureWatchdog_->lastHealthyCaptureAt() : std::nullopt);
            break;
        case CaptureWatchdog::Health::recovering:
            break;
        case CaptureWatchdog::Health::blindPermission:
            appState_->setCaptureHealthMessage(Localized::string("watchdog.blind.permission"));
            break;
        case CaptureWatchdog::Health::blindObservers:
            appState_->setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
            break;
    }
    refreshStatusBadge();
}

}  // namespace tessarine
