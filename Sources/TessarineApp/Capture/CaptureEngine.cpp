// CaptureEngine: observers, the event handling on the capture queue, the flush
// and the snapshots of unsaved windows.
#include "TessarineApp/Capture/CaptureEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>

#include "TessarineApp/Accessibility/AXWindowLookup.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineCore/Matching/WindowMatcher.h"
#include "TessarineCore/Model/WindowKey.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TessarineCore/Store/StoreFailure.h"

namespace tessarine {

namespace {

constexpr double kQuietPeriodSeconds = 0.6;
constexpr double kMaxStalenessSeconds = 5.0;
constexpr double kJitterTolerancePoints = 2.0;
constexpr Duration kFlushInterval = std::chrono::milliseconds(500);
// Bounds how long one unresponsive application can hold a call.
constexpr float kMessagingTimeoutSeconds = 1.0F;
// Windows smaller than this in either dimension are never captured.
constexpr double kMinimumWindowSide = 100;
// After a failed save, the next attempt waits this long, twice as long after
// each further failure up to the longest wait: a locked store holds each
// attempt for its busy timeout, and the capture queue must stay responsive.
constexpr Duration kFirstSaveRetryDelay = std::chrono::seconds(1);
constexpr Duration kLongestSaveRetryDelay = std::chrono::seconds(30);
// How long after a restore the frame events of a window it set but did not
// see land are still the restore's: its window manager may carry the frame
// out late, or land it and then place the window its own way (awesome moves
// a window again when its desktop changes). Nothing in an event tells the
// user's hand from the window manager's, so the window is held for the whole
// period and a user's move of it within the period is lost (the saved frame
// stays). A busy window manager catches up within it; one stopped for longer
// is not covered. A window that landed is released when the restore ends:
// an event of its landing still on its way carries the frame sent.
constexpr Duration kUnlandedWindowGrace = std::chrono::seconds(5);
// Kept unsaved moves (one per window) beyond this drop the oldest: a store
// that never recovers must not grow memory without bound.
constexpr std::size_t kMaxUnsavedMoves = 2000;

bool isLargeEnough(const Rect& frame) {
    return frame.width >= kMinimumWindowSide && frame.height >= kMinimumWindowSide;
}

bool isAcceptedRegistration(AXError result) {
    return result == AXError::success || result == AXError::notificationUnsupported;
}

// A coordinate as the "Captured" line prints it: the fraction cut off, clamped
// to the 64-bit range, 0 for a value that is not a number.
std::int64_t wholeForLog(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lowest = -9223372036854775808.0;  // -2^63, exact in a double
    if (value >= -lowest) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= lowest) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

std::shared_ptr<CaptureEngine> CaptureEngine::create(
    SQLiteStore& store, WindowSystemProviding& windowSystem, SpaceProviding* spaceProvider,
    Accessibility& accessibility, Workspace& workspace, Dispatch& dispatch, Clock& clock) {
    auto engine = std::make_shared<CaptureEngine>(Passkey{}, store, windowSystem, spaceProvider,
                                                  accessibility, workspace, dispatch, clock);
    engine->flushTimer_ = dispatch.makeTimerSource(engine->queue_);
    engine->flushTimer_->setEventHandler([weak = std::weak_ptr<CaptureEngine>(engine)] {
        if (const auto self = weak.lock()) {
            self->flushDueEvents(self->clock_.now(), false);
        }
    });
    // Nothing is scheduled yet: the first move schedules the first flush.
    engine->flushTimer_->resume();
    return engine;
}

CaptureEngine::CaptureEngine(Passkey, SQLiteStore& store, WindowSystemProviding& windowSystem,
                             SpaceProviding* spaceProvider, Accessibility& accessibility,
                             Workspace& workspace, Dispatch& dispatch, Clock& clock)
    : store_(store),
      windowSystem_(windowSystem),
      spaceProvider_(spaceProvider),
      accessibility_(accessibility),
      workspace_(workspace),
      dispatch_(dispatch),
      clock_(clock),
      queue_(dispatch.makeSerialQueue("org.tessarine.capture", QualityOfService::utility)),
      registrationQueue_(dispatch.makeSerialQueue("org.tessarine.capture.registration",
                                                  QualityOfService::userInitiated)),
      debouncer_(WindowMoveDebouncer::Seconds(kQuietPeriodSeconds),
                 WindowMoveDebouncer::Seconds(kMaxStalenessSeconds), kJitterTolerancePoints) {}

CaptureEngine::~CaptureEngine() = default;

void CaptureEngine::start(const std::string& fingerprint) {
    if (stopRequested_) {
        return;
    }
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    queue_->async([weak, fingerprint] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->currentFingerprint_ = fingerprint;
        try {
            self->currentProfileId_ = self->store_.upsertProfile(fingerprint, "").id;
            self->noteSaveSuccess();
        } catch (const std::exception& error) {
            // Without a profile, moves still reach the debouncer; the flush
            // asks the store again until it answers.
            self->currentProfileId_.reset();
            self->noteSaveFailure(error, self->clock_.now());
        }
        self->isSuspended_ = false;
        self->suspensionRequested_ = false;
    });

    const bool wasRunning = isRunning_;
    isRunning_ = true;
    std::vector<RunningAppInfo> apps = windowSystem_.runningApplications();

    registrationQueue_->async([weak, apps, fingerprint, wasRunning] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->snapshotUnsavedWindows(apps, fingerprint);
        if (!wasRunning) {
            self->dispatch_.concurrentPerform(
                apps.size(), [&](std::size_t i) { self->registerObserver(apps[i].processId); });
        }
    });

    if (!wasRunning) {
        launchObservation_ = workspace_.addObserver(WorkspaceNotification::didLaunchApplication,
                                                    [weak](const PlatformValue& userInfo) {
                                                        if (const auto self = weak.lock()) {
                                                            self->applicationLaunched(userInfo);
                                                        }
                                                    });
    }
}

void CaptureEngine::stop() {
    stopRequested_ = true;
    if (launchObservation_) {
        workspace_.removeObserver(*launchObservation_);
        launchObservation_.reset();
    }
    for (const auto& [pid, observer] : observers_) {
        observer->removeRunLoopSourceFromMainRunLoop();
    }
    observers_.clear();
    flushTimer_->cancel();
    // A snapshot saves into the store and a registration reads the desktop:
    // both end before the process takes the store and the desktop away.
    registrationQueue_->sync([] {});
    queue_->sync([this] {
        // Events queued before this block have reached the debouncer. Past
        // the quiet period every pending move is due, so the flush saves
        // all of them.
        flushDueEvents(clock_.now() + durationFromSeconds(kQuietPeriodSeconds), true);
        isStopped_ = true;
    });
}

void CaptureEngine::suspend() {
    // Takes effect at once: events still queued when the displays began to
    // change would otherwise read, and save into the old profile, the frames
    // the window manager and the restore set after it.
    suspensionRequested_ = true;
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    queue_->async([weak] {
        const auto self = weak.lock();
        if (!self || self->isSuspended_) {
            return;
        }
        self->isSuspended_ = true;
        self->debouncer_.reset();
    });
}

void CaptureEngine::holdForRestore(std::string windowKey) {
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    queue_->async([weak, windowKey = std::move(windowKey)] {
        if (const auto self = weak.lock()) {
            self->heldUntil_[windowKey] = std::nullopt;
        }
    });
}

void CaptureEngine::restoreEnded(std::vector<std::string> unlandedWindowKeys) {
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    queue_->async([weak, unlanded = std::move(unlandedWindowKeys)] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const MonotonicTime now = self->clock_.now();
        std::erase_if(self->heldUntil_,
                      [now](const auto& held) { return !held.second || *held.second <= now; });
        for (const std::string& key : unlanded) {
            self->heldUntil_[key] = now + kUnlandedWindowGrace;
        }
    });
}

bool CaptureEngine::isHeldForRestore(const std::string& bundleId, std::int64_t windowIndex,
                                     MonotonicTime now) {
    const auto held = heldUntil_.find(windowKey(bundleId, windowIndex));
    if (held == heldUntil_.end()) {
        return false;
    }
    if (held->second && *held->second <= now) {
        heldUntil_.erase(held);
        return false;
    }
    return true;
}

void CaptureEngine::snapshotUnsavedWindows(const std::string& fingerprint) {
    if (stopRequested_) {
        return;
    }
    std::vector<RunningAppInfo> apps = windowSystem_.runningApplications();
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    registrationQueue_->async([weak, apps = std::move(apps), fingerprint] {
        if (const auto self = weak.lock()) {
            self->snapshotUnsavedWindows(apps, fingerprint);
        }
    });
}

void CaptureEngine::snapshotUnsavedWindows(const std::vector<RunningAppInfo>& apps,
                                           const std::string& fingerprint) {
    const MonotonicTime gatheredAt = clock_.now();
    std::mutex lock;
    std::vector<ObservedWindow> live;
    dispatch_.concurrentPerform(apps.size(), [&](std::size_t i) {
        const RunningAppInfo& app = apps[i];
        std::vector<ObservedWindow> kept = capturableWindows(app);
        const std::lock_guard guard(lock);
        live.insert(live.end(), std::make_move_iterator(kept.begin()),
                    std::make_move_iterator(kept.end()));
    });

    // What capture saw does not depend on the store, so it is noted first.
    rememberSeenFrames(live, gatheredAt);

    Profile profile;
    std::vector<WindowState> savedStates;
    try {
        profile = store_.upsertProfile(fingerprint, "");
        savedStates = store_.windowStates(profile.id);
    } catch (const std::exception&) {
        return;
    }

    std::vector<ObservedWindow> unsaved;
    for (ObservedWindow& window : WindowMatcher::unsaved(live, savedStates)) {
        if (window.frame) {
            unsaved.push_back(std::move(window));
        }
    }
    // Looked up together: one window at a time, each lookup read every
    // running application again, which among hundreds of windows made most
    // of the snapshot.
    std::vector<std::optional<std::int64_t>> spaceIndexes(unsaved.size());
    if (spaceProvider_ != nullptr) {
        std::vector<ObservedWindow> lookups;
        lookups.reserve(unsaved.size());
        for (const ObservedWindow& window : unsaved) {
            lookups.push_back(
                ObservedWindow{window.bundleId, window.windowIndex, window.title, std::nullopt});
        }
        spaceIndexes = spaceProvider_->currentSpaceIndexes(lookups);
        spaceIndexes.resize(unsaved.size());
    }
    std::vector<SQLiteStore::WindowSave> rows;
    for (std::size_t i = 0; i < unsaved.size(); ++i) {
        const ObservedWindow& window = unsaved[i];
        rows.push_back(
            {profile.id, WindowStateInput{window.bundleId, window.windowIndex, window.title,
                                          *window.frame, 0, spaceIndexes[i]}});
    }
    // One transaction for the whole snapshot: hundreds of windows at start-up
    // would otherwise cost a sync each. A window that fails (or every window,
    // when the store refuses) is skipped: the next snapshot offers it again.
    std::int64_t savedCount = 0;
    try {
        for (const SQLiteStore::WindowSaveResult& result : store_.saveWindowStates(rows)) {
            savedCount += result.saved ? 1 : 0;
        }
    } catch (const std::exception&) {
        return;
    }
    if (savedCount > 0) {
        TessarineLog::capture().log("Snapshot saved %{public}ld window(s) new to the profile",
                                    {savedCount});
    }
}

std::vector<ObservedWindow> CaptureEngine::capturableWindows(const RunningAppInfo& app) {
    std::vector<ObservedWindow> kept;
    if (!CaptureFilter::shouldCapture(app.bundleId)) {
        return kept;
    }
    for (ObservedWindow& window : windowSystem_.observedWindows(app)) {
        if (window.frame && isLargeEnough(*window.frame)) {
            kept.push_back(std::move(window));
        }
    }
    return kept;
}

void CaptureEngine::rememberSeenFrames(const std::vector<ObservedWindow>& windows,
                                       MonotonicTime gatheredAt) {
    // The watchdog judges an application by whether each of its on-screen
    // windows sits where capture last saw one. Windows that never move (or
    // moved while capture was suspended) send no event, so without this they
    // would count as missed on every tick. A frame an event recorded after the
    // gathering began is newer than what was gathered and stays.
    std::vector<std::tuple<std::string, std::int64_t, Rect>> frames;
    frames.reserve(windows.size());
    for (const ObservedWindow& window : windows) {
        if (window.frame) {
            frames.emplace_back(window.bundleId, window.windowIndex, *window.frame);
        }
    }
    if (frames.empty()) {
        return;
    }
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    queue_->async([weak, frames = std::move(frames), gatheredAt] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        for (const auto& [bundleId, windowIndex, frame] : frames) {
            SeenFrame& seen = self->lastSeenFrames_[bundleId][windowIndex];
            if (!seen.seenAt || *seen.seenAt < gatheredAt) {
                seen = SeenFrame{frame, gatheredAt};
            }
        }
    });
}

void CaptureEngine::registerObserver(std::int32_t pid) {
    std::shared_ptr<AXObserver> observer;
    const AXError created =
        accessibility_.AXObserverCreate(pid, &CaptureEngine::observerCallback, observer);
    if (created != AXError::success || !observer) {
        TessarineLog::capture().error(
            "AXObserverCreate failed for pid %{public}d - Accessibility permission may be gone",
            {pid});
        return;
    }

    const AXUIElement application = accessibility_.AXUIElementCreateApplication(pid);
    accessibility_.AXUIElementSetMessagingTimeout(application, kMessagingTimeoutSeconds);
    const AXError moved =
        observer->AXObserverAddNotification(application, kAXMovedNotification, this);
    const AXError resized =
        observer->AXObserverAddNotification(application, kAXResizedNotification, this);
    observer->AXObserverAddNotification(application, kAXWindowCreatedNotification, this);
    if (!isAcceptedRegistration(moved) || !isAcceptedRegistration(resized)) {
        // clang-format off
        TessarineLog::capture().info(
            "AXObserverAddNotification incomplete for pid %{public}d (moved=%{public}d resized=%{public}d)",
            {pid, rawValue(moved), rawValue(resized)});
        // clang-format on
    }

    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    dispatch_.mainQueue()->async([weak, observer, pid] {
        observer->addRunLoopSourceToMainRunLoop();
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        // A launch racing the first registration, or a rebuild, may register
        // a process twice: only the newest observer stays on the run loop.
        const auto earlier = self->observers_.find(pid);
        if (earlier != self->observers_.end() && earlier->second != observer) {
            earlier->second->removeRunLoopSourceFromMainRunLoop();
        }
        self->observers_[pid] = observer;
    });
}

void CaptureEngine::scheduleFlushIfWaiting(MonotonicTime after) {
    const bool movesPending = debouncer_.hasPending();
    if (flushDueAt_ || isStopped_ || (!movesPending && unsaved_.empty())) {
        return;
    }
    MonotonicTime due = after + kFlushInterval;
    // Kept moves alone wait for the store's next try: no flush before it.
    if (!movesPending && nextSaveAttemptAt_ && *nextSaveAttemptAt_ > due) {
        due = *nextSaveAttemptAt_;
    }
    flushDueAt_ = due;
    flushTimer_->schedule(due, std::nullopt, Duration::zero());
}

void CaptureEngine::applicationLaunched(const PlatformValue& userInfo) {
    const PlatformValue* value = userInfo.find(kNSWorkspaceApplicationKey);
    if (value == nullptr) {
        return;
    }
    const std::optional<RunningApplication> application = value->applicationValue();
    if (!application) {
        return;
    }
    const std::int32_t pid = application->processIdentifier;
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    registrationQueue_->async([weak, pid] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->registerObserver(pid);
        // Windows the application opened before its observer existed sent
        // no event that capture could see: note where they are now.
        const MonotonicTime gatheredAt = self->clock_.now();
        std::vector<ObservedWindow> windows;
        for (const RunningAppInfo& app : self->windowSystem_.runningApplications()) {
            if (app.processId == pid) {
                std::vector<ObservedWindow> kept = self->capturableWindows(app);
                windows.insert(windows.end(), std::make_move_iterator(kept.begin()),
                               std::make_move_iterator(kept.end()));
            }
        }
        self->rememberSeenFrames(windows, gatheredAt);
    });
}

void CaptureEngine::observerCallback(AXObserver& /*observer*/, const AXUIElement& element,
                                     const std::string& /*notification*/, void* context) {
    if (context == nullptr) {
        return;
    }
    // The context is the engine itself, which lives as long as the process.
    // The queued step keeps it alive until it has run. Moves, resizes and
    // creations are handled alike: each re-reads the window's frame.
    const std::shared_ptr<CaptureEngine> engine =
        static_cast<CaptureEngine*>(context)->weak_from_this().lock();
    if (!engine) {
        return;
    }
    // Events of one window still queued merge into the newest: the handling
    // reads the window as it is when it runs.
    {
        const std::lock_guard lock(engine->queuedEventsMutex_);
        if (!engine->queuedEvents_.insert(element).second) {
            return;
        }
    }
    engine->queue_->async([engine, element] {
        {
            const std::lock_guard lock(engine->queuedEventsMutex_);
            engine->queuedEvents_.erase(element);
        }
        std::int32_t pid = 0;
        if (engine->accessibility_.AXUIElementGetPid(element, pid) != AXError::success) {
            pid = 0;  // matches no running application
        }
        engine->handleAXEvent(element, pid);
    });
}

bool CaptureEngine::isCapturing() const {
    return !isSuspended_ && !isStopped_ && !suspensionRequested_;
}

void CaptureEngine::handleAXEvent(const AXUIElement& element, std::int32_t pid) {
    if (!isCapturing()) {
        return;
    }
    accessibility_.AXUIElementSetMessagingTimeout(element, kMessagingTimeoutSeconds);
    const AXAttributeResult position =
        accessibility_.AXUIElementCopyAttributeValue(element, kAXPositionAttribute);
    if (position.error != AXError::success) {
        return;
    }
    const AXAttributeResult size =
        accessibility_.AXUIElementCopyAttributeValue(element, kAXSizeAttribute);
    if (size.error != AXError::success) {
        return;
    }
    const AXAttributeResult title =
        accessibility_.AXUIElementCopyAttributeValue(element, kAXTitleAttribute);

    if (!position.value || !size.value || !position.value->isAXValue() ||
        !size.value->isAXValue()) {
        return;
    }
    const std::optional<Point> origin = position.value->axPointValue();
    const std::optional<Size> extent = size.value->axSizeValue();
    if (!origin || !extent) {
        return;
    }
    const Rect frame{origin->x, origin->y, extent->width, extent->height};
    if (!isLargeEnough(frame)) {
        return;
    }

    std::optional<std::string> bundleId;
    for (const RunningAppInfo& app : windowSystem_.runningApplications()) {
        if (app.processId == pid) {
            bundleId = app.bundleId;
            break;
        }
    }
    if (!bundleId || !CaptureFilter::shouldCapture(*bundleId)) {
        return;
    }
    const std::optional<std::int64_t> index = windowIndex(element, pid);
    if (!index) {
        return;
    }
    if (isHeldForRestore(*bundleId, *index, clock_.now())) {
        // Not the user's move, but where the window is now.
        lastSeenFrames_[*bundleId][*index] = SeenFrame{frame, clock_.now()};
        return;
    }
    std::optional<std::string> titleHint;
    if (title.value) {
        titleHint = title.value->stringValue();
    }
    std::optional<std::int64_t> spaceIndex;
    if (spaceProvider_ != nullptr) {
        spaceIndex = spaceProvider_->currentSpaceIndex(
            ObservedWindow{*bundleId, *index, titleHint, std::nullopt});
    }

    // A suspension requested while the window was being read wins.
    if (!isCapturing()) {
        return;
    }
    debouncer_.record(WindowMoveEvent{*bundleId, *index, titleHint, frame, spaceIndex},
                      clock_.now());
    scheduleFlushIfWaiting(clock_.now());
    // Also when the debouncer dropped the event as jitter: this is where the
    // window is now.
    const MonotonicTime seenAt = clock_.now();
    lastSeenFrames_[*bundleId][*index] = SeenFrame{frame, seenAt};
    lastRecordAt_[*bundleId] = clock_.now();
}

std::optional<std::int64_t> CaptureEngine::windowIndex(const AXUIElement& element,
                                                       std::int32_t pid) {
    const std::optional<std::vector<AXWindowLookup::WindowSlot>> windows =
        AXWindowLookup::axWindowList(accessibility_, pid);
    if (!windows) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < windows->size(); ++i) {
        if ((*windows)[i] == element) {
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

void CaptureEngine::flushDueEvents(MonotonicTime releaseAt, bool finalFlush) {
    if (isStopped_) {
        return;
    }
    const MonotonicTime now = clock_.now();
    // The next flush keeps the cadence of this one's schedule.
    const MonotonicTime cadence = flushDueAt_.value_or(now);
    if (!finalFlush) {
        flushDueAt_.reset();
    }
    // The last flush before quitting tries whatever the back-off says.
    bool attemptDue = finalFlush || isSaveAttemptDue(now);
    if (!isSuspended_) {
        if (!currentProfileId_ && currentFingerprint_ && attemptDue) {
            try {
                currentProfileId_ = store_.upsertProfile(*currentFingerprint_, "").id;
                noteSaveSuccess();
            } catch (const std::exception& error) {
                noteSaveFailure(error, now);
                attemptDue = false;
            }
        }
        // Without a profile the debouncer keeps the moves meanwhile, newest
        // frame per window.
        if (currentProfileId_) {
            for (WindowMoveEvent& event : debouncer_.dueEvents(releaseAt)) {
                keepUnsaved(std::move(event));
            }
        }
    }
    // Kept moves belong to the profile of their capture: a suspension (the
    // displays are changing) does not make them wrong.
    if (!unsaved_.empty() && attemptDue) {
        saveUnsavedMoves(now);
    }
    scheduleFlushIfWaiting(cadence);
}

void CaptureEngine::keepUnsaved(WindowMoveEvent event) {
    const RowId profileId = *currentProfileId_;
    for (UnsavedMove& move : unsaved_) {
        if (move.profileId == profileId && move.event.windowIndex == event.windowIndex &&
            sameText(move.event.bundleId, event.bundleId)) {
            move.event = std::move(event);
            return;
        }
    }
    if (unsaved_.size() >= kMaxUnsavedMoves) {
        const UnsavedMove& oldest = unsaved_.front();
        TessarineLog::capture().error(
            "Dropped the unsaved move of %{public}s window %{public}ld - too many moves wait "
            "for the profile store",
            {oldest.event.bundleId, oldest.event.windowIndex});
        unsaved_.erase(unsaved_.begin());
    }
    unsaved_.push_back(
        UnsavedMove{profileId, currentFingerprint_.value_or(""), std::move(event), false});
}

void CaptureEngine::lookUpProfileIds(std::uint64_t fileGeneration) {
    std::unordered_map<std::string, RowId> ids;
    const auto idOf = [&](const std::string& fingerprint) {
        auto found = ids.find(fingerprint);
        if (found == ids.end()) {
            found = ids.emplace(fingerprint, store_.upsertProfile(fingerprint, "").id).first;
        }
        return found->second;
    };
    for (UnsavedMove& move : unsaved_) {
        move.profileId = idOf(move.fingerprint);
    }
    if (currentProfileId_ && currentFingerprint_) {
        currentProfileId_ = idOf(*currentFingerprint_);
    }
    profileIdsGeneration_ = fileGeneration;
}

void CaptureEngine::saveUnsavedMoves(MonotonicTime now) {
    try {
        const std::uint64_t generation = store_.fileGeneration();
        if (generation != profileIdsGeneration_) {
            lookUpProfileIds(generation);
        }
    } catch (const std::exception& error) {
        noteSaveFailure(error, now);
        return;
    }
    // One transaction for every waiting move: one sync however many windows
    // came to rest together.
    std::vector<SQLiteStore::WindowSaveResult> results;
    for (bool lookedUpAgain = false;;) {
        std::vector<SQLiteStore::WindowSave> rows;
        rows.reserve(unsaved_.size());
        for (const UnsavedMove& move : unsaved_) {
            const WindowMoveEvent& event = move.event;
            rows.push_back({move.profileId,
                            WindowStateInput{event.bundleId, event.windowIndex, event.titleHint,
                                             event.frame, 0, event.spaceIndex}});
        }
        try {
            results = store_.saveWindowStates(rows);
            break;
        } catch (const std::exception& error) {
            if (StoreFailure::namesAMissingProfile(error) && !lookedUpAgain) {
                // Deleted since, or the file was replaced in the meantime:
                // the moves go to their displays' profile as it is now.
                lookedUpAgain = true;
                try {
                    lookUpProfileIds(store_.fileGeneration());
                } catch (const std::exception& lookUpError) {
                    noteSaveFailure(lookUpError, now);
                    return;
                }
                continue;
            }
            // The store itself refuses: every move waits. The first one met it.
            UnsavedMove& first = unsaved_.front();
            if (!first.reported) {
                TessarineLog::capture().error(
                    "Failed to save window state for %{public}s window %{public}ld",
                    {first.event.bundleId, first.event.windowIndex});
                first.reported = true;
            }
            noteSaveFailure(error, now);
            return;
        }
    }
    noteSaveSuccess();
    for (std::size_t i = 0; i < unsaved_.size(); ++i) {
        const UnsavedMove& move = unsaved_[i];
        const WindowMoveEvent& event = move.event;
        if (!results[i].saved) {
            // Writing this row again fails again: it is dropped, alone.
            if (!move.reported) {
                TessarineLog::capture().error(
                    "Failed to save window state for %{public}s window %{public}ld",
                    {event.bundleId, event.windowIndex});
            }
            continue;
        }
        const std::string space =
            event.spaceIndex ? std::to_string(*event.spaceIndex) : std::string("unknown");
        // clang-format off
        TessarineLog::capture().log(
            "Captured %{public}s window %{public}ld at (%{public}ld, %{public}ld) %{public}ldx%{public}ld space=%{public}s",
            {event.bundleId, event.windowIndex, wholeForLog(event.frame.minX()),
             wholeForLog(event.frame.minY()), wholeForLog(event.frame.width),
             wholeForLog(event.frame.height), space});
        // clang-format on
    }
    unsaved_.clear();
}

bool CaptureEngine::isSaveAttemptDue(MonotonicTime now) const {
    return !nextSaveAttemptAt_ || now >= *nextSaveAttemptAt_;
}

void CaptureEngine::noteSaveFailure(const std::exception& error, MonotonicTime now) {
    saveRetryDelay_ = saveFailureCause_
                          ? std::min<Duration>(saveRetryDelay_ * 2, kLongestSaveRetryDelay)
                          : kFirstSaveRetryDelay;
    nextSaveAttemptAt_ = now + saveRetryDelay_;
    std::string cause = StoreFailure::cause(error);
    if (saveFailureCause_ == cause) {
        return;
    }
    TessarineLog::capture().error("Capture cannot save to the profile store: %{public}s", {cause});
    saveFailureCause_ = cause;
    if (saveFailureHandler_) {
        saveFailureHandler_(saveFailureCause_);
    }
}

void CaptureEngine::noteSaveSuccess() {
    nextSaveAttemptAt_.reset();
    if (!saveFailureCause_) {
        return;
    }
    saveFailureCause_.reset();
    TessarineLog::capture().log("Capture saves to the profile store again");
    if (saveFailureHandler_) {
        saveFailureHandler_(std::nullopt);
    }
}

void CaptureEngine::rebuildObservers() {
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    dispatch_.mainQueue()->async([weak] {
        const auto self = weak.lock();
        if (!self || !self->isRunning_ || self->stopRequested_) {
            return;
        }
        for (const auto& [pid, observer] : self->observers_) {
            observer->removeRunLoopSourceFromMainRunLoop();
        }
        self->observers_.clear();

        std::vector<std::int32_t> pids;
        for (const RunningAppInfo& app : self->windowSystem_.runningApplications()) {
            pids.push_back(app.processId);
        }
        self->registrationQueue_->async([weak, pids = std::move(pids)] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            for (const std::int32_t pid : pids) {
                self->registerObserver(pid);
            }
            // Every registration queued its table update on the main queue
            // before this, so the count includes the observers just made.
            self->dispatch_.mainQueue()->async([weak] {
                if (const auto self = weak.lock()) {
                    TessarineLog::capture().log(
                        "Rebuilt %{public}ld window observers",
                        {static_cast<std::int64_t>(self->observers_.size())});
                }
            });
        });
    });
}

CaptureEngine::FramesByBundleId CaptureEngine::lastSeenFramesByBundleId() {
    return queue_->syncResult([this] {
        FramesByBundleId result;
        for (const auto& [bundleId, byIndex] : lastSeenFrames_) {
            std::vector<Rect>& frames = result[bundleId];
            frames.reserve(byIndex.size());
            for (const auto& [index, seen] : byIndex) {
                frames.push_back(seen.frame);
            }
        }
        return result;
    });
}

BundleIdSet CaptureEngine::bundleIdsWithRecords(MonotonicTime since) {
    return queue_->syncResult([this, since] {
        BundleIdSet result;
        for (const auto& [bundleId, recordedAt] : lastRecordAt_) {
            if (recordedAt >= since) {
                result.insert(bundleId);
            }
        }
        return result;
    });
}

}  // namespace tessarine
