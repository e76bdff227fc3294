// Records where the user's windows are into the profile of the current display
// configuration: an accessibility observer per application turns window moves,
// resizes and creations into debounced saves, and each start saves at once the
// windows the profile does not hold yet. Keeps, for the capture watchdog and
// the restore top-up, the frame last seen for each window and the time of each
// application's last accepted event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"
#include "TessarineCore/Capture/WindowMoveDebouncer.h"
#include "TessarineCore/Model/CanonicalText.h"
#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Model/SpaceProviding.h"
#include "TessarineCore/Model/WindowSystemProviding.h"
#include "TessarineCore/Rules/CaptureFilter.h"

namespace tessarine {

class SQLiteStore;

// One engine per process, built during set-up with create() and stopped once
// when the application quits. It holds references only: the store,
// the providers and the facilities must outlive it (a null `spaceProvider`
// leaves every Space index absent). Work it queues on its own behalf holds it
// weakly and does nothing once it is gone.
//
// Threads: start(), suspend() and snapshotUnsavedWindows() are called on the
// main thread; rebuildObservers() on any thread; all of them return at once
// and never report an error. The two readers block their caller until the
// capture queue has answered, which a flush waiting for a locked store
// delays: call them from the watchdog queue or the apply queue, never from
// the main thread or the capture queue itself. The capture queue never
// waits for another queue, so those reads cannot deadlock.
//
// Saving: moves that the store refuses for a reason of its own (locked, full,
// read-only, a profile row it cannot read) are kept, newest frame per window,
// and saved at a later flush, retried at growing intervals. The failure is
// logged once per cause and reported to the save-failure handler, and so is
// the recovery. A kept move belongs to the displays it was captured under:
// when the store's file was replaced, or its profile deleted, it is saved
// into the profile of those displays as the store now has it.
class CaptureEngine final : public std::enable_shared_from_this<CaptureEngine> {
  public:
    // Called on the capture queue with the cause while saving fails (once
    // per cause) and with none once a save succeeds again.
    using SaveFailureHandler = std::function<void(const std::optional<std::string>& cause)>;

    // Frames last seen per bundle identifier, one per window index seen.
    using FramesByBundleId =
        std::unordered_map<std::string, std::vector<Rect>, CanonicalTextHash, CanonicalTextEqual>;

    // Registers nothing and starts nothing.
    static std::shared_ptr<CaptureEngine> create(SQLiteStore& store,
                                                 WindowSystemProviding& windowSystem,
                                                 SpaceProviding* spaceProvider,
                                                 Accessibility& accessibility, Workspace& workspace,
                                                 Dispatch& dispatch, Clock& clock);

    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;
    ~CaptureEngine();

    // Set once, before the first start.
    void setSaveFailureHandler(SaveFailureHandler handler) {
        saveFailureHandler_ = std::move(handler);
    }

    // Sends captures to the fingerprint's profile, clears suspension and saves
    // the windows the profile does not hold yet. The first call also observes
    // every running and every later launched application. Does nothing after
    // stop(). Main thread.
    //
    // Moves are saved by a flush every 0.5 s that runs only while moves wait
    // (in the debouncer, or kept after a failed save): an idle desktop wakes
    // nothing.
    void start(const std::string& fingerprint);

    // Stops recording until the next start and forgets pending moves. A
    // suspend requested before a start takes effect before it. Main thread.
    void suspend();

    // Saves the live windows that the fingerprint's profile does not hold yet.
    // Main thread.
    void snapshotUnsavedWindows(const std::string& fingerprint);

    // The application quits: removes every observer and the flush timer,
    // waits for a running snapshot or registration, and saves every move
    // captured so far, also those still within their quiet period. Later
    // events, starts and flushes do nothing. Main thread; returns when the
    // moves are in the store.
    void stop();

    // A restore is about to send the window (window key) a frame: until the
    // restore ends, the window's frame events are the restore's doing, not
    // the user's moves, and are not saved. Any thread; restores run one at
    // a time.
    void holdForRestore(std::string windowKey);

    // The restore that held windows ended. The windows it did not see land
    // (window keys) stay held a while: their window manager may still carry
    // the frame out, or place them its own way. The others are released. Any
    // thread.
    void restoreEnded(std::vector<std::string> unlandedWindowKeys);

    // Drops every observer and observes the running applications anew; does
    // nothing before the first start. Any thread; the work runs on the main
    // thread and the registration queue.
    void rebuildObservers();

    // For each application seen, the frame last seen for each of its windows
    // (also for applications that have quit): from accepted move events, and
    // from the windows that snapshots and launch registrations gathered, so
    // that windows that never move are known too. Blocks on the capture queue.
    FramesByBundleId lastSeenFramesByBundleId();

    // The applications whose last accepted window event came at or after
    // `since` (monotonic time). Blocks on the capture queue.
    BundleIdSet bundleIdsWithRecords(MonotonicTime since);

  private:
    struct Passkey {};

  public:
    // Use create(): queued work needs the engine to be shared.
    CaptureEngine(Passkey, SQLiteStore& store, WindowSystemProviding& windowSystem,
                  SpaceProviding* spaceProvider, Accessibility& accessibility, Workspace& workspace,
                  Dispatch& dispatch, Clock& clock);

  private:
    // A window's frame as capture last saw it, from a move event or a snapshot.
    struct SeenFrame {
        Rect frame;
        std::optional<MonotonicTime> seenAt;
    };
    using FramesByIndex = std::unordered_map<std::int64_t, SeenFrame>;

    void snapshotUnsavedWindows(const std::vector<RunningAppInfo>& apps,
                                const std::string& fingerprint);
    void registerObserver(std::int32_t pid);
    // Schedules the next flush one interval after `after` (or when the store
    // is next tried, if only kept moves wait), unless one is scheduled or
    // nothing waits. Capture queue.
    void scheduleFlushIfWaiting(MonotonicTime after);
    void applicationLaunched(const PlatformValue& userInfo);
    static void observerCallback(AXObserver& observer, const AXUIElement& element,
                                 const std::string& notification, void* context);
    void handleAXEvent(const AXUIElement& element, std::int32_t pid);
    // Whether the window's frame events are still a restore's doing.
    // Capture queue.
    bool isHeldForRestore(const std::string& bundleId, std::int64_t windowIndex, MonotonicTime now);
    // Neither suspended (nor asked to be) nor stopped. Capture queue.
    bool isCapturing() const;
    std::optional<std::int64_t> windowIndex(const AXUIElement& element, std::int32_t pid);
    // Saves the moves the debouncer releases at `releaseAt`, with those kept
    // from earlier flushes; `finalFlush` tries the store even while backing off.
    void flushDueEvents(MonotonicTime releaseAt, bool finalFlush);
    // A move released by the debouncer that is not saved yet, for the profile
    // that was current when it was captured.
    struct UnsavedMove {
        RowId profileId = 0;
        // The profile's, by which its id is looked up again.
        std::string fingerprint;
        WindowMoveEvent event;
        // Its "Failed to save" line was written.
        bool reported = false;
    };
    void keepUnsaved(WindowMoveEvent event);
    void saveUnsavedMoves(MonotonicTime now);
    // Looks up again, by fingerprint, the ids of the current profile and of
    // the kept moves' profiles in the file now at the store's path. Throws
    // what the store throws.
    void lookUpProfileIds(std::uint64_t fileGeneration);
    bool isSaveAttemptDue(MonotonicTime now) const;
    void noteSaveFailure(const std::exception& error, MonotonicTime now);
    void noteSaveSuccess();
    // The application's windows that capture takes: not excluded, with a
    // frame of at least 100 points each way.
    std::vector<ObservedWindow> capturableWindows(const RunningAppInfo& app);
    void rememberSeenFrames(const std::vector<ObservedWindow>& windows, MonotonicTime gatheredAt);

    // Fixed.
    SQLiteStore& store_;
    WindowSystemProviding& windowSystem_;
    SpaceProviding* spaceProvider_;
    Accessibility& accessibility_;
    Workspace& workspace_;
    Dispatch& dispatch_;
    Clock& clock_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<DispatchQueue> registrationQueue_;

    SaveFailureHandler saveFailureHandler_;

    // Capture queue.
    WindowMoveDebouncer debouncer_;
    std::optional<RowId> currentProfileId_;
    // Of the latest start: a flush without a profile asks the store again.
    std::optional<std::string> currentFingerprint_;
    // The store's file generation the profile ids were read in: a file
    // replaced since may give them to other profiles, or to none.
    std::uint64_t profileIdsGeneration_ = 0;
    // Oldest first, at most one per profile and window.
    std::vector<UnsavedMove> unsaved_;
    // While saving fails: the cause, and when to try again.
    std::optional<std::string> saveFailureCause_;
    std::optional<MonotonicTime> nextSaveAttemptAt_;
    Duration saveRetryDelay_{};
    bool isSuspended_ = false;
    bool isStopped_ = false;
    // A flush is scheduled, at that time.
    std::optional<MonotonicTime> flushDueAt_;
    std::unordered_map<std::string, FramesByIndex, CanonicalTextHash, CanonicalTextEqual>
        lastSeenFrames_;
    std::unordered_map<std::string, MonotonicTime, CanonicalTextHash, CanonicalTextEqual>
        lastRecordAt_;
    // Windows (by window key) whose events are a restore's until then, or
    // (none) until the running restore ends.
    std::unordered_map<std::string, std::optional<MonotonicTime>, CanonicalTextHash,
                       CanonicalTextEqual>
        heldUntil_;

    // Set by suspend() on the calling thread, cleared by a start on the
    // capture queue: events handled in between are dropped.
    std::atomic<bool> suspensionRequested_{false};
    // Windows with an event queued on the capture queue (observer callbacks
    // on the main thread, handling on the capture queue).
    std::mutex queuedEventsMutex_;
    std::unordered_set<AXUIElement> queuedEvents_;

    // Main thread.
    std::unordered_map<std::int32_t, std::shared_ptr<AXObserver>> observers_;
    bool isRunning_ = false;
    bool stopRequested_ = false;
    std::optional<WorkspaceObservation> launchObservation_;

    // Made by create(), one-shot, scheduled on the capture queue; cancelled
    // by stop().
    std::shared_ptr<DispatchSourceTimer> flushTimer_;
};

}  // namespace tessarine
