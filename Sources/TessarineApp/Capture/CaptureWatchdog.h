// Checks on a timer that capture still sees the windows on the screen: each
// tick compares the window server's on-screen windows with the frames capture
// last saw, and a blind pipeline escalates from one observer rebuild to a
// reported failure (missing permission or dead observers), logged, handed to
// the application delegate and posted once per episode as a notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserNotifications.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"
#include "TessarineCore/Capture/CaptureHealthEvaluator.h"
#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Model/WindowSystemProviding.h"

namespace tessarine {

class CaptureEngine;

// One watchdog per process, built during set-up with create(), started once
// and stopped once when the application quits. It holds the capture engine and the evaluator, and
// references to the rest, which must outlive it. Everything but start()'s
// caller runs on the watchdog's own serial queue, which waits for the capture
// queue (never the other way round) and never for the main thread.
class CaptureWatchdog final : public std::enable_shared_from_this<CaptureWatchdog> {
  public:
    enum class Health { healthy, recovering, blindPermission, blindObservers };

    // Told of every change of health, on the watchdog queue.
    using HealthCallback = std::function<void(Health)>;

    // The user default that holds the moment of the last healthy verdict.
    static constexpr std::string_view lastHealthyCaptureAtKey = "watchdog.lastHealthyCaptureAt";

    // Starts nothing. `evaluator` is the one the system builds with 2, 2, 5.0.
    static std::shared_ptr<CaptureWatchdog> create(
        std::shared_ptr<CaptureEngine> captureEngine, WindowSystemProviding& windowSystem,
        CaptureHealthEvaluator evaluator, HealthCallback onHealthChange, UserDefaults& defaults,
        Accessibility& accessibility, Workspace& workspace, WindowList& windowList,
        UserNotificationCenter& notifications, Dispatch& dispatch, Clock& clock);

    CaptureWatchdog(const CaptureWatchdog&) = delete;
    CaptureWatchdog& operator=(const CaptureWatchdog&) = delete;
    ~CaptureWatchdog();

    // The date stored under "watchdog.lastHealthyCaptureAt"; none when it is
    // missing or not a date. Any thread.
    static std::optional<Date> storedLastHealthyCaptureAt(UserDefaults& defaults);

    // storedLastHealthyCaptureAt() of this watchdog's defaults. Any thread.
    std::optional<Date> lastHealthyCaptureAt() const;

    // Asks for notification permission, follows the displays' sleep and wake,
    // and ticks first 20 seconds later. Returns at once; later calls do nothing.
    void start();

    // Waits for a running tick to end; no tick runs afterwards, and a later
    // start() does nothing. Call it from the main thread, never from the
    // watchdog queue.
    void stop();

  private:
    struct Passkey {};

  public:
    // Use create(): timers and observers hold the watchdog weakly.
    CaptureWatchdog(Passkey, std::shared_ptr<CaptureEngine> captureEngine,
                    WindowSystemProviding& windowSystem, CaptureHealthEvaluator evaluator,
                    HealthCallback onHealthChange, UserDefaults& defaults,
                    Accessibility& accessibility, Workspace& workspace, WindowList& windowList,
                    UserNotificationCenter& notifications, Dispatch& dispatch, Clock& clock);

  private:
    void observeDisplayPower();
    void scheduleTick(Duration after);
    void tick();
    Duration currentInterval();
    void markHealthy();
    void handleBlind();
    void heartbeatIfDue();
    void transition(Health to, std::optional<std::string_view> log);
    void postNotificationOnce(bool permission);
    std::vector<std::pair<std::int32_t, Rect>> onScreenWindows();

    // Fixed.
    std::shared_ptr<CaptureEngine> captureEngine_;
    WindowSystemProviding& windowSystem_;
    HealthCallback onHealthChange_;
    UserDefaults& defaults_;
    Accessibility& accessibility_;
    Workspace& workspace_;
    WindowList& windowList_;
    UserNotificationCenter& notifications_;
    Dispatch& dispatch_;
    Clock& clock_;
    std::shared_ptr<DispatchQueue> queue_;

    // Watchdog queue.
    CaptureHealthEvaluator evaluator_;
    std::shared_ptr<DispatchSourceTimer> timer_;
    bool running_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    Health health_ = Health::healthy;
    bool rebuiltThisEpisode_ = false;
    bool notifiedThisEpisode_ = false;
    // None stands for the distant past: the first tick always writes one.
    std::optional<MonotonicTime> lastHeartbeatAt_;

    static constexpr Duration activeInterval_ = std::chrono::seconds(20);
    static constexpr Duration idleInterval_ = std::chrono::seconds(60);
    static constexpr Duration recentActivityWindow_ = std::chrono::seconds(120);
    static constexpr Duration graceSeconds_ = std::chrono::seconds(5);
    static constexpr Duration heartbeatInterval_ = std::chrono::seconds(600);
    static constexpr Duration firstTickDelay_ = std::chrono::seconds(20);
};

// The case name ("healthy", "recovering", "blindPermission", "blindObservers").
std::string_view toString(CaptureWatchdog::Health health);

}  // namespace tessarine
