// CaptureWatchdog: the tick timer, the verdict and its escalation, the
// heartbeat and the notification.
#include "TessarineApp/Capture/CaptureWatchdog.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Logging/TessarineLog.h"

namespace tessarine {

namespace {

// Windows smaller than this in either dimension are not judged (capture never
// records them).
constexpr double kMinimumWindowSide = 100;

// Whole seconds from `from` to `to`, truncated toward zero (negative when
// `from` lies in the future). Computed in floating point so that a stored date
// far out of range cannot overflow; clamped to the 64-bit range.
std::int64_t wholeSecondsBetween(Date from, Date to) {
    // Subtracts in floating point first, so a far-off stored date loses precision instead of
    // overflowing; for example, 10.7 s to 5.2 s gives -5.5, which truncates to -5. A NaN result is
    // reported as 0.
    const double seconds = std::trunc(secondsSince1970(to) - secondsSince1970(from));
    if (std::isnan(seconds)) {
        return 0;
    }
    // Exactly -2^63 still fits in int64_t, so only values strictly below it clamp to the minimum,
    // while 2^63 and above clamp to the maximum.
    constexpr double limit = 9223372036854775808.0;  // 2^63, exact in a double
    if (seconds >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (seconds < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

std::shared_ptr<CaptureWatchdog> CaptureWatchdog::create(
    std::shared_ptr<CaptureEngine> captureEngine, WindowSystemProviding& windowSystem,
    CaptureHealthEvaluator evaluator, HealthCallback onHealthChange, UserDefaults& defaults,
    Accessibility& accessibility, Workspace& workspace, WindowList& windowList,
    UserNotificationCenter& notifications, Dispatch& dispatch, Clock& clock) {
    // The passkey keeps construction inside create(), so the watchdog is always owned by a
    // shared_ptr and weak_from_this() works in start() and the timers.
    return std::make_shared<CaptureWatchdog>(Passkey{}, std::move(captureEngine), windowSystem,
                                             std::move(evaluator), std::move(onHealthChange),
                                             defaults, accessibility, workspace, windowList,
                                             notifications, dispatch, clock);
}

CaptureWatchdog::CaptureWatchdog(Passkey, std::shared_ptr<CaptureEngine> captureEngine,
                                 WindowSystemProviding& windowSystem,
                                 CaptureHealthEvaluator evaluator, HealthCallback onHealthChange,
                                 UserDefaults& defaults, Accessibility& accessibility,
                                 Workspace& workspace, WindowList& windowList,
                                 UserNotificationCenter& notifications, Dispatch& dispatch,
                                 Clock& clock)
    : captureEngine_(std::move(captureEngine)),
      windowSystem_(windowSystem),
      onHealthChange_(std::move(onHealthChange)),
      defaults_(defaults),
      accessibility_(accessibility),
      workspace_(workspace),
      windowList_(windowList),
      notifications_(notifications),
      dispatch_(dispatch),
      clock_(clock),
      queue_(dispatch.makeSerialQueue("org.tessarine.watchdog", QualityOfService::utility)),
      evaluator_(std::move(evaluator)) {}

CaptureWatchdog::~CaptureWatchdog() = default;

std::optional<Date> CaptureWatchdog::storedLastHealthyCaptureAt(UserDefaults& defaults) {
    return defaults.dateForKey(lastHealthyCaptureAtKey);
}

std::optional<Date> CaptureWatchdog::lastHealthyCaptureAt() const {
    return storedLastHealthyCaptureAt(defaults_);
}

void CaptureWatchdog::start() {
    const std::weak_ptr<CaptureWatchdog> weak = weak_from_this();
    // Queued onto the watchdog queue. The running_ check makes a second start a no-op, so
    // display-power observers are added once, and stopped_ keeps a start after stop() from
    // reviving the watchdog.
    queue_->async([weak] {
        const auto self = weak.lock();
        if (!self || self->running_ || self->stopped_) {
            return;
        }
        self->running_ = true;
        // The answer does not matter: a notification the user did not allow
        // is simply not shown.
        self->notifications_.requestAuthorization(true, true, [](bool, const auto&) {});
        self->observeDisplayPower();
        self->scheduleTick(firstTickDelay_);
    });
}

void CaptureWatchdog::stop() {
    // Runs synchronously, so stop() returns only once the timer is cancelled. Capturing `this` is
    // sound because the call blocks. A tick already queued sees running_ false and returns.
    queue_->sync([this] {
        running_ = false;
        stopped_ = true;
        if (timer_) {
            timer_->cancel();
            timer_.reset();
        }
    });
}

void CaptureWatchdog::observeDisplayPower() {
    const std::weak_ptr<CaptureWatchdog> weak = weak_from_this();
    // Kept for the life of the process, never removed.
    workspace_.addObserver(WorkspaceNotification::screensDidSleep, [weak](const PlatformValue&) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->queue_->async([weak] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            self->paused_ = true;
            if (self->timer_) {
                self->timer_->cancel();
            }
        });
    });
    workspace_.addObserver(WorkspaceNotification::screensDidWake, [weak](const PlatformValue&) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->queue_->async([weak] {
            const auto self = weak.lock();
            // Wake resumes only a running watchdog, and restarts with the first-tick delay rather
            // than the interval in force before sleep.
            if (!self || !self->running_) {
                return;
            }
            self->paused_ = false;
            self->scheduleTick(firstTickDelay_);
        });
    });
}

void CaptureWatchdog::scheduleTick(Duration after) {
    // Cancelling the previous timer keeps at most one tick pending, whether the call comes from a
    // tick, start or wake.
    if (timer_) {
        timer_->cancel();
    }
    const std::weak_ptr<CaptureWatchdog> weak = weak_from_this();
    std::shared_ptr<DispatchSourceTimer> timer = dispatch_.makeTimerSource(queue_);
    timer->setEventHandler([weak] {
        if (const auto self = weak.lock()) {
            self->tick();
        }
    });
    // One-shot: there is no repeat interval and no leeway, so each tick has to schedule the next
    // one itself.
    timer->schedule(clock_.now() + after, std::nullopt, Duration::zero());
    timer->resume();
    timer_ = std::move(timer);
}

void CaptureWatchdog::tick() {
    if (!running_ || paused_) {
        return;
    }

    std::unordered_map<std::int32_t, std::string> bundleIdByPid;
    for (const RunningAppInfo& app : windowSystem_.runningApplications()) {
        // try_emplace keeps the first bundle identifier listed for a process ID that appears
        // twice.
        bundleIdByPid.try_emplace(app.processId, app.bundleId);
    }
    CaptureHealthInput input;
    for (const auto& [pid, frame] : onScreenWindows()) {
        const auto owner = bundleIdByPid.find(pid);
        if (owner != bundleIdByPid.end()) {
            // On-screen windows whose owner is not among the running applications are not judged.
            input.liveWindows.push_back(LiveWindow{owner->second, frame});
        }
    }

    // Records are counted as recent back to one tick interval plus the grace period. With, for
    // example, a 30 s interval and a 10 s grace, `since` is 40 s ago. Both engine reads below
    // block on the capture queue, which is allowed from this queue.
    const MonotonicTime since = clock_.now() - (currentInterval() + graceSeconds_);
    for (auto& [bundleId, frames] : captureEngine_->lastSeenFramesByBundleId()) {
        input.lastSeenFrames.emplace(bundleId, std::move(frames));
    }
    for (const std::string& bundleId : captureEngine_->bundleIdsWithRecords(since)) {
        input.recentlyActiveBundleIds.insert(bundleId);
    }

    const CaptureHealthVerdict verdict = evaluator_.evaluate(input);
    switch (verdict.kind) {
        case CaptureHealthVerdict::Kind::healthy:
            markHealthy();
            break;
        case CaptureHealthVerdict::Kind::blind:
            handleBlind();
            break;
        // A suspect verdict changes nothing: no health transition and no new healthy timestamp.
        case CaptureHealthVerdict::Kind::suspect:
            break;
    }
    heartbeatIfDue();
    // The interval is computed again here, so activity seen during this tick can shorten the next
    // wait.
    scheduleTick(currentInterval());
}

Duration CaptureWatchdog::currentInterval() {
    const BundleIdSet recent =
        captureEngine_->bundleIdsWithRecords(clock_.now() - recentActivityWindow_);
    // The active interval applies as soon as any application had an accepted window event within
    // the recent-activity window; otherwise the idle interval applies.
    return recent.empty() ? idleInterval_ : activeInterval_;
}

std::vector<std::pair<std::int32_t, Rect>> CaptureWatchdog::onScreenWindows() {
    std::vector<std::pair<std::int32_t, Rect>> result;
    const std::optional<PlatformValue> info = windowList_.CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    if (!info || !info->isArrayOf(PlatformValue::Type::dictionary)) {
        return result;
    }
    for (const PlatformValue& description : *info->arrayValue()) {
        const PlatformValue* layer = description.find(kCGWindowLayer);
        // Only layer-0 windows, the ordinary application windows, are kept; an entry with no layer
        // is skipped.
        if (layer == nullptr || layer->int64Value() != 0) {
            continue;
        }
        const PlatformValue* owner = description.find(kCGWindowOwnerPID);
        const std::optional<std::int32_t> pid =
            owner != nullptr ? owner->int32Value() : std::nullopt;
        if (!pid) {
            continue;
        }
        const PlatformValue* bounds = description.find(kCGWindowBounds);
        if (bounds == nullptr || !bounds->isDictionary()) {
            continue;
        }
        const auto number = [bounds](std::string_view key) -> std::optional<double> {
            const PlatformValue* value = bounds->find(key);
            return value != nullptr ? value->doubleValue() : std::nullopt;
        };
        const auto x = number("X");
        const auto y = number("Y");
        const auto width = number("Width");
        const auto height = number("Height");
        if (!x || !y || !width || !height) {
            continue;
        }
        // Written as negated comparisons so that a NaN width or height is rejected too; a window
        // 99.5 points wide is skipped, matching capture's own minimum.
        if (!(*width >= kMinimumWindowSide) || !(*height >= kMinimumWindowSide)) {
            continue;
        }
        result.emplace_back(*pid, Rect{*x, *y, *width, *height});
    }
    return result;
}

void CaptureWatchdog::markHealthy() {
    // The timestamp is refreshed on every healthy tick, not only on the transition into healthy.
    defaults_.setDate(lastHealthyCaptureAtKey, clock_.dateNow());
    if (health_ == Health::healthy) {
        return;
    }
    health_ = Health::healthy;
    // Clearing both flags ends the episode, so a later blind spell rebuilds the observers once
    // more and may notify again.
    rebuiltThisEpisode_ = false;
    notifiedThisEpisode_ = false;
    TessarineLog::app().log("watchdog: capture pipeline healthy again");
    if (onHealthChange_) {
        onHealthChange_(Health::healthy);
    }
}

void CaptureWatchdog::handleBlind() {
    // Escalation: an untrusted process goes straight to blindPermission; a trusted one gets one
    // observer rebuild per episode, and a second blind verdict after that rebuild becomes
    // blindObservers. Neither blind branch sets rebuiltThisEpisode_ except the rebuild path.
    if (!accessibility_.AXIsProcessTrusted()) {
        transition(Health::blindPermission, "watchdog: pipeline blind - Accessibility not trusted");
        postNotificationOnce(true);
        return;
    }
    if (rebuiltThisEpisode_) {
        transition(Health::blindObservers,
                   "watchdog: still blind after observer rebuild - escalating");
        postNotificationOnce(false);
        return;
    }
    rebuiltThisEpisode_ = true;
    TessarineLog::app().log("watchdog: pipeline blind but trusted - rebuilding observers");
    // rebuildObservers() returns at once; the rebuild itself runs on other queues.
    captureEngine_->rebuildObservers();
    // The evaluator is reset right after the rebuild is requested.
    evaluator_.reset();
    if (health_ != Health::recovering) {
        health_ = Health::recovering;
        if (onHealthChange_) {
            onHealthChange_(Health::recovering);
        }
    }
}

void CaptureWatchdog::transition(Health to, std::optional<std::string_view> log) {
    if (log) {
        // The error is logged on every blind verdict, even when the health is unchanged; the
        // callback fires only on a real change.
        TessarineLog::app().error("%{public}s", {*log});
    }
    if (health_ != to) {
        health_ = to;
        if (onHealthChange_) {
            onHealthChange_(to);
        }
    }
}

void CaptureWatchdog::postNotificationOnce(bool permission) {
    // One notification per episode: after a permission notification, a later blindObservers in the
    // same episode is not announced.
    if (notifiedThisEpisode_) {
        return;
    }
    notifiedThisEpisode_ = true;
    UNNotificationContent content;
    content.title = Localized::string("watchdog.notification.title");
    content.body =
        Localized::string(permission ? "watchdog.blind.permission" : "watchdog.blind.observers");
    content.sound = true;
    // Both kinds of notification share one request identifier.
    notifications_.add(UNNotificationRequest{"watchdog.blind", content});
}

void CaptureWatchdog::heartbeatIfDue() {
    const MonotonicTime now = clock_.now();
    // No heartbeat has been logged on the first tick, so it always logs one; after that, at most
    // one per heartbeat interval.
    if (lastHeartbeatAt_ && now - *lastHeartbeatAt_ < heartbeatInterval_) {
        return;
    }
    lastHeartbeatAt_ = now;
    std::string lastHealthy = "never";
    if (const std::optional<Date> stored = storedLastHealthyCaptureAt(defaults_)) {
        // For example, a stamp stored 100 s before now logs "100s ago"; a stamp in the future logs
        // a negative count.
        lastHealthy = std::to_string(wholeSecondsBetween(*stored, clock_.dateNow())) + "s ago";
    }
    TessarineLog::app().log("watchdog: alive, health=%{public}s, lastHealthyCapture=%{public}s",
                            {toString(health_), lastHealthy});
}

std::string_view toString(CaptureWatchdog::Health health) {
    switch (health) {
        case CaptureWatchdog::Health::healthy:
            return "healthy";
        case CaptureWatchdog::Health::recovering:
            return "recovering";
        case CaptureWatchdog::Health::blindPermission:
            return "blindPermission";
        case CaptureWatchdog::Health::blindObservers:
            return "blindObservers";
    }
    // Reached only for a value outside the enum's cases.
    return "healthy";
}

}  // namespace tessarine
