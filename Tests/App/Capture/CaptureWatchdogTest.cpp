// The capture watchdog with a real capture engine on the simulated desktop:
// the verdicts and their escalation, the tick schedule, sleep and wake, the
// heartbeat, and reads of the capture queue from two queues at one instant.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "Capture/CaptureTestSupport.h"
#include "TessarineApp/Capture/CaptureWatchdog.h"
#include "TessarineApp/Localization/Localized.h"

namespace tessarine {
namespace {

using Health = CaptureWatchdog::Health;
using std::chrono::seconds;

constexpr const char* editor = "com.example.editor";
constexpr const char* browser = "com.example.browser";

// One entry of the window list as the window server reports it, bounds in reals.
PlatformValue windowListEntry(std::int64_t pid, PlatformValue layer, Rect bounds) {
    return PlatformValue::dictionary(
        {{std::string(kCGWindowLayer), std::move(layer)},
         {std::string(kCGWindowOwnerPID), PlatformValue::integer(pid)},
         {std::string(kCGWindowBounds),
          PlatformValue::dictionary({{"X", PlatformValue::real(bounds.x)},
                                     {"Y", PlatformValue::real(bounds.y)},
                                     {"Width", PlatformValue::real(bounds.width)},
                                     {"Height", PlatformValue::real(bounds.height)}})}});
}

class CaptureWatchdogTest : public CaptureFixture {
  protected:
    // Two applications with one window each; capture and the watchdog run,
    // the watchdog's first tick 20 s from now.
    void startBoth() {
        addApp(100, editor);
        editorWindow = addWindow(100, Rect{100, 100, 800, 600});
        addApp(200, browser);
        browserWindow = addWindow(200, Rect{50, 60, 1000, 700});
        startCapture();
    }

    // Starts capture and the watchdog over the desktop as it stands, the
    // watchdog's first tick 20 s from now.
    void startCapture() {
        engine = makeEngine();
        engine->start(fingerprint);
        watchdog = makeWatchdog();
        watchdog->start();
        desktop.runUntilIdle();
        startedAt = platform.clock.now();
    }

    std::shared_ptr<CaptureWatchdog> makeWatchdog() {
        return CaptureWatchdog::create(
            engine, windowSystem, CaptureHealthEvaluator(2, 2, 5.0),
            [this](Health health) {
                healthChanges.push_back(health);
                callbackQueues.push_back(desktop.scheduler().currentQueueLabel());
            },
            desktop.userDefaults(), platform.accessibility, platform.workspace, platform.windowList,
            platform.notifications, platform.dispatch, platform.clock);
    }

    // Moves a window without any accessibility notification: what capture
    // sees when its observers have stopped working.
    void moveUnseen(SimWindowId window, Point origin) {
        desktop.window(window)->frame.x = origin.x;
        desktop.window(window)->frame.y = origin.y;
    }

    // Advances to `secondsAfterStart` seconds after startBoth().
    void advanceTo(double secondsAfterStart) {
        const MonotonicTime target = startedAt + durationFromSeconds(secondsAfterStart);
        desktop.advance(target - platform.clock.now());
    }

    std::optional<Date> storedHealthy() {
        return CaptureWatchdog::storedLastHealthyCaptureAt(desktop.userDefaults());
    }

    // Seconds after start of every healthy tick up to `until` (each stores
    // the time), found by advancing a second at a time.
    std::vector<int> healthyTickTimes(int until) {
        std::vector<int> times;
        std::optional<Date> last = storedHealthy();
        for (int second = 1; second <= until; ++second) {
            advanceTo(second);
            if (storedHealthy() != last) {
                times.push_back(second);
                last = storedHealthy();
            }
        }
        return times;
    }

    std::size_t notificationCount() { return desktop.notifications().requests().size(); }

    std::shared_ptr<CaptureWatchdog> watchdog;
    SimWindowId editorWindow = 0;
    SimWindowId browserWindow = 0;
    MonotonicTime startedAt;
    std::vector<Health> healthChanges;
    std::vector<std::string> callbackQueues;
};

TEST_F(CaptureWatchdogTest, BlindCaptureRebuildsOnceThenEscalatesAndRecovers) {
    startBoth();
    advanceTo(20);
    EXPECT_EQ(storedHealthy(), platform.clock.dateNow());
    const std::vector<LevelledLine> heartbeat = {
        {OSLogEntryLevel::notice, "watchdog: alive, health=healthy, lastHealthyCapture=0s ago"}};
    EXPECT_EQ(levelledLines(desktop.log(), "app"), heartbeat);

    // Capture stops seeing moves: suspect, then blind on the second bad tick.
    moveUnseen(editorWindow, Point{400, 400});
    moveUnseen(browserWindow, Point{500, 400});
    advanceTo(80);
    EXPECT_TRUE(healthChanges.empty());
    const std::size_t observersBefore = desktop.accessibility().observersCreated();
    advanceTo(140);
    EXPECT_EQ(healthChanges, std::vector<Health>{Health::recovering});
    EXPECT_EQ(levelledLines(desktop.log(), "app").back(),
              (LevelledLine{OSLogEntryLevel::notice,
                            "watchdog: pipeline blind but trusted - rebuilding observers"}));
    EXPECT_EQ(desktop.accessibility().observersCreated(), observersBefore + 2);
    EXPECT_EQ(lines("capture").back(), "Rebuilt 2 window observers");
    EXPECT_EQ(notificationCount(), 0U);

    // The rebuild starts a fresh count: two more bad ticks escalate.
    advanceTo(200);
    EXPECT_EQ(healthChanges.size(), 1U);
    advanceTo(260);
    EXPECT_EQ(healthChanges, (std::vector<Health>{Health::recovering, Health::blindObservers}));
    EXPECT_EQ(desktop.log().entries().back().level,
              static_cast<std::int32_t>(OSLogEntryLevel::error));
    EXPECT_EQ(lines("app").back(), "watchdog: still blind after observer rebuild - escalating");
    ASSERT_EQ(notificationCount(), 1U);
    const UNNotificationRequest& request = desktop.notifications().requests()[0];
    EXPECT_EQ(request.identifier, "watchdog.blind");
    EXPECT_EQ(request.content.title, Localized::string("watchdog.notification.title"));
    EXPECT_EQ(request.content.body, Localized::string("watchdog.blind.observers"));
    EXPECT_TRUE(request.content.sound);

    // Further blind ticks log again but neither call back nor notify.
    advanceTo(320);
    EXPECT_EQ(countLines("app", "watchdog: still blind"), 2U);
    EXPECT_EQ(healthChanges.size(), 2U);
    EXPECT_EQ(notificationCount(), 1U);

    // Capture sees the windows again.
    desktop.moveWindow(editorWindow, Point{410, 400});
    desktop.moveWindow(browserWindow, Point{510, 400});
    advanceTo(380);
    EXPECT_EQ(healthChanges.back(), Health::healthy);
    EXPECT_EQ(levelledLines(desktop.log(), "app").back(),
              (LevelledLine{OSLogEntryLevel::notice, "watchdog: capture pipeline healthy again"}));
    EXPECT_EQ(watchdog->lastHealthyCaptureAt(), platform.clock.dateNow());

    // A new episode rebuilds and notifies again.
    moveUnseen(editorWindow, Point{700, 400});
    moveUnseen(browserWindow, Point{800, 400});
    advanceTo(1000);
    EXPECT_EQ(healthChanges,
              (std::vector<Health>{Health::recovering, Health::blindObservers, Health::healthy,
                                   Health::recovering, Health::blindObservers}));
    EXPECT_EQ(notificationCount(), 2U);
    for (const std::string& queue : callbackQueues) {
        EXPECT_EQ(queue, "org.tessarine.watchdog");
    }
}

TEST_F(CaptureWatchdogTest, BlindWithoutTrustReportsThePermissionOncePerEpisode) {
    startBoth();
    desktop.accessibility().trusted = false;
    moveUnseen(editorWindow, Point{400, 400});
    moveUnseen(browserWindow, Point{500, 400});
    advanceTo(80);
    EXPECT_EQ(healthChanges, std::vector<Health>{Health::blindPermission});
    EXPECT_EQ(levelledLines(desktop.log(), "app").back(),
              (LevelledLine{OSLogEntryLevel::error,
                            "watchdog: pipeline blind - Accessibility not trusted"}));
    ASSERT_EQ(notificationCount(), 1U);
    EXPECT_EQ(desktop.notifications().requests()[0].content.body,
              Localized::string("watchdog.blind.permission"));

    advanceTo(140);
    EXPECT_EQ(countLines("app", "watchdog: pipeline blind - Accessibility"), 2U);
    EXPECT_EQ(healthChanges.size(), 1U);

    // Trust returns while capture stays blind: one rebuild, no new notification.
    desktop.accessibility().trusted = true;
    advanceTo(200);
    EXPECT_EQ(healthChanges, (std::vector<Health>{Health::blindPermission, Health::recovering}));
    advanceTo(320);
    EXPECT_EQ(healthChanges.back(), Health::blindObservers);
    EXPECT_EQ(notificationCount(), 1U);
}

TEST_F(CaptureWatchdogTest, TicksFollowRecentActivityAndStopWhileDisplaysSleep) {
    startBoth();
    advanceTo(30);
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.runUntilIdle();
    // A wall-clock change must not make the move look old.
    desktop.scheduler().shiftWallClock(std::chrono::hours(2));
    // Idle at first (60 s), then every 20 s while the move lies within the
    // last 120 s, then idle again.
    EXPECT_EQ(healthyTickTimes(300), (std::vector<int>{80, 100, 120, 140, 160, 220, 280}));

    desktop.sleepScreens();
    EXPECT_TRUE(healthyTickTimes(1000).empty());
    EXPECT_EQ(countLines("app", "watchdog: alive"), 1U);

    // Waking schedules a tick 20 s later, whatever was pending before.
    desktop.wakeScreens();
    EXPECT_EQ(healthyTickTimes(1080), (std::vector<int>{1020, 1080}));
}

TEST_F(CaptureWatchdogTest, RecentMovesExemptAnApplicationOnlyForTheIntervalAndGrace) {
    startBoth();
    advanceTo(30);
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.moveWindow(browserWindow, Point{300, 400});
    advanceTo(31);
    moveUnseen(editorWindow, Point{600, 300});
    moveUnseen(browserWindow, Point{600, 400});

    // At 80 s the moves are 50 s old, outside the 25-s look-back of the
    // active interval: both applications are judged, and missed.
    advanceTo(80);
    const std::optional<Date> atFirstTick = storedHealthy();
    EXPECT_NE(atFirstTick, platform.clock.dateNow());
    advanceTo(100);
    EXPECT_EQ(healthChanges, std::vector<Health>{Health::recovering});
}

TEST_F(CaptureWatchdogTest, OnlyOrdinaryWindowsOfRunningApplicationsAreJudged) {
    startBoth();
    advanceTo(20);
    const auto window = [](std::int64_t pid, PlatformValue layer, double width, double height) {
        return windowListEntry(pid, std::move(layer), Rect{900, 900, width, height});
    };
    const PlatformValue seen = PlatformValue::dictionary(
        {{std::string(kCGWindowLayer), PlatformValue::integer(0)},
         {std::string(kCGWindowOwnerPID), PlatformValue::integer(100)},
         {std::string(kCGWindowBounds),
          PlatformValue::dictionary({{"X", PlatformValue::integer(100)},
                                     {"Y", PlatformValue::integer(100)},
                                     {"Width", PlatformValue::integer(800)},
                                     {"Height", PlatformValue::integer(600)}})}});
    struct Case {
        const char* name;
        PlatformValue extra;
        bool judged;
    };
    const std::vector<Case> cases = {
        {"an unseen window", window(100, PlatformValue::integer(0), 100, 100), true},
        {"above the normal layer", window(100, PlatformValue::integer(3), 500, 500), false},
        {"a layer that is not an integer", window(100, PlatformValue::real(0), 500, 500), false},
        {"99 points wide", window(100, PlatformValue::integer(0), 99, 500), false},
        {"99 points high", window(200, PlatformValue::integer(0), 500, 99), false},
        {"a process that is not running", window(999, PlatformValue::integer(0), 500, 500), false},
        {"not a dictionary", PlatformValue::integer(7), false},
    };
    int tick = 20;
    for (const Case& c : cases) {
        desktop.windowList().answerOverride = PlatformValue::array({seen, c.extra});
        tick += 60;
        advanceTo(tick);
        const bool healthy = storedHealthy() == platform.clock.dateNow();
        EXPECT_EQ(healthy, !c.judged) << c.name;
    }
}

// Two running applications reporting one process id: its windows are judged
// as the first one's, whose frames capture knows.
TEST_F(CaptureWatchdogTest, ARepeatedProcessIdBelongsToItsFirstApplication) {
    startBoth();
    addApp(100, "com.example.twin");
    const auto unseen = [](std::int64_t pid, double x) {
        return windowListEntry(pid, PlatformValue::integer(0), Rect{x, 900, 500, 500});
    };
    desktop.windowList().answerOverride =
        PlatformValue::array({unseen(100, 900), unseen(200, 1500)});
    advanceTo(80);
    EXPECT_EQ(healthChanges, std::vector<Health>{Health::recovering});
}

TEST_F(CaptureWatchdogTest, HeartbeatShowsTheLastHealthyCapture) {
    struct Case {
        const char* name;
        std::optional<PlatformValue> stored;
        const char* expected;
    };
    const Date start = desktop.scheduler().dateNow();
    const std::vector<Case> cases = {
        {"none", std::nullopt, "never"},
        {"not a date", PlatformValue::string("yesterday"), "never"},
        {"in the past", PlatformValue::date(start - seconds(22)), "42s ago"},
        {"in the future", PlatformValue::date(start + seconds(100)), "-80s ago"},
    };
    for (const Case& c : cases) {
        LocalCaptureDesktop local;
        if (c.stored) {
            local.desktop.userDefaults().set("watchdog.lastHealthyCaptureAt", *c.stored);
        }
        auto localEngine = local.makeEngine();
        // One unseen window of a seen application: a suspect first tick,
        // which stores nothing before the heartbeat reads the time.
        SimApplication app;
        app.info.bundleIdentifier = editor;
        app.info.processIdentifier = 100;
        local.desktop.addApplication(app);
        SimWindow window;
        window.frame = Rect{0, 0, 500, 500};
        const SimWindowId id = local.desktop.addWindow(100, window, false);
        localEngine->start(fingerprint);
        local.desktop.runUntilIdle();
        local.desktop.window(id)->frame.x = 200;
        auto localWatchdog = CaptureWatchdog::create(
            localEngine, local.windowSystem, CaptureHealthEvaluator(2, 2, 5.0), nullptr,
            local.desktop.userDefaults(), local.platform.accessibility, local.platform.workspace,
            local.platform.windowList, local.platform.notifications, local.platform.dispatch,
            local.platform.clock);
        localWatchdog->start();
        localWatchdog->start();
        local.desktop.advance(seconds(20));
        EXPECT_EQ(
            local.desktop.log().messages("app"),
            std::vector<std::string>{
                std::string("watchdog: alive, health=healthy, lastHealthyCapture=") + c.expected})
            << c.name;
        EXPECT_EQ(local.desktop.notifications().authorizationRequests(), 1) << c.name;
    }
    AppEnvironment::install(platform);

    // Heartbeats come at least 600 s apart, on the first tick at or after.
    startBoth();
    advanceTo(1300);
    EXPECT_EQ(countLines("app", "watchdog: alive, health=healthy"), 3U);  // 20, 620, 1220
}

// An application with one moved and one untouched window, or with windows
// moved while capture was suspended, must not look missed: two of them
// would otherwise drive the watchdog blind in ordinary use.
TEST_F(CaptureWatchdogTest, UntouchedWindowsAndMovesDuringSuspensionDoNotLookMissed) {
    addApp(100, editor);
    const SimWindowId editorMoved = addWindow(100, Rect{100, 100, 800, 600});
    addWindow(100, Rect{900, 100, 500, 500});
    addApp(200, browser);
    const SimWindowId browserMoved = addWindow(200, Rect{50, 60, 1000, 700});
    addWindow(200, Rect{1100, 60, 400, 400});
    startCapture();

    desktop.moveWindow(editorMoved, Point{150, 100});
    desktop.moveWindow(browserMoved, Point{80, 60});
    advanceTo(600);

    // A display change: capture suspended while the windows move, then
    // started again for the profile.
    engine->suspend();
    desktop.runUntilIdle();
    for (const SimWindowId window : {editorMoved, browserMoved}) {
        desktop.moveWindow(window, Point{20, 20});
    }
    advanceTo(602);
    engine->start(fingerprint);
    advanceTo(1200);

    EXPECT_TRUE(healthChanges.empty());
    EXPECT_EQ(notificationCount(), 0U);
    EXPECT_EQ(countLines("app", "watchdog: pipeline blind"), 0U);
    EXPECT_EQ(storedHealthy(), desktop.scheduler().dateNow() - seconds(40));
}

// The same for an application launched while capture runs whose first window
// appeared before its observer was registered: no event ever reports it.
TEST_F(CaptureWatchdogTest, WindowsOpenedBeforeALaunchedApplicationIsObservedDoNotLookMissed) {
    startBoth();
    for (const std::int32_t pid : {300, 400}) {
        SimApplication app;
        app.info.bundleIdentifier = "com.example.launched" + std::to_string(pid);
        app.info.processIdentifier = pid;
        desktop.launchApplication(app);
        addWindow(pid, Rect{100.0 + pid, 100, 600, 400});
        desktop.runUntilIdle();
        SimWindow later;
        later.frame = Rect{100.0 + pid, 600, 600, 400};
        desktop.addWindow(pid, later, true);
        desktop.runUntilIdle();
    }
    advanceTo(600);

    EXPECT_TRUE(healthChanges.empty());
    EXPECT_EQ(countLines("app", "watchdog: pipeline blind"), 0U);
    EXPECT_EQ(engine->lastSeenFramesByBundleId().at("com.example.launched300").size(), 2U);
}

TEST_F(CaptureWatchdogTest, CaptureQueueReadsFromTwoQueuesAtOneInstantComplete) {
    startBoth();
    // Everything lands at 20 s: the watchdog's first tick (four reads of the
    // capture queue), a top-up's two reads on the main thread, a window move
    // handled on the capture queue and the flush timer there.
    advanceTo(1);
    moveUnseen(editorWindow, Point{400, 400});
    moveUnseen(browserWindow, Point{500, 400});
    advanceTo(19);
    bool topUpRead = false;
    platform.dispatch.mainQueue()->asyncAfter(seconds(1), [&] {
        desktop.moveWindow(browserWindow, Point{510, 400});
        const BundleIdSet recent = engine->bundleIdsWithRecords(platform.clock.now() - seconds(3));
        const auto seen = engine->lastSeenFramesByBundleId();
        topUpRead = seen.size() == 2 && recent.empty();
    });
    advanceTo(20);
    EXPECT_TRUE(topUpRead);
    EXPECT_EQ(countLines("app", "watchdog: alive"), 1U);
    advanceTo(21);
    EXPECT_EQ(engine->bundleIdsWithRecords(startedAt + seconds(20)), BundleIdSet{browser});
    EXPECT_EQ(savedFrame(browser, 0), (Rect{510, 400, 1000, 700}));
}

}  // namespace
}  // namespace tessarine
