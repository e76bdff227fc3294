// The capture engine on the simulated desktop with virtual time: snapshots,
// observers, debounced saves, suspension, failures and the bookkeeping the
// watchdog and the top-up read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Capture/CaptureTestSupport.h"
#include "Core/StoreTestSupport.h"

namespace tessarine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* editor = "com.example.editor";
constexpr const char* browser = "com.example.browser";

// Answers one Space index for every window.
class FixedSpaceProvider final : public SpaceProviding {
  public:
    explicit FixedSpaceProvider(std::int64_t index) : index_(index) {}
    std::optional<std::int64_t> currentSpaceIndex(const ObservedWindow&) override { return index_; }
    std::int64_t spaceCount(const ObservedWindow&) override { return 4; }
    bool moveWindow(const ObservedWindow&, std::int64_t) override { return false; }

  private:
    std::int64_t index_;
};

class CaptureEngineTest : public CaptureFixture {
  protected:
    // Two applications with one window each, capture started and settled.
    void startWithTwoApps() {
        addApp(100, editor);
        editorWindow = addWindow(100, Rect{100, 100, 800, 600}, "Notes");
        addApp(200, browser);
        browserWindow = addWindow(200, Rect{50, 60, 1000, 700});
        startEngine();
    }

    // Starts capture over the silently added windows, moves each of them to
    // (40, 40) and returns the applications capture recorded a move of.
    BundleIdSet startAndMoveEachTo40(const std::vector<SimWindowId>& windows) {
        startEngine();
        const MonotonicTime started = platform.clock.now();
        for (const SimWindowId window : windows) {
            desktop.moveWindow(window, Point{40, 40});
        }
        desktop.advance(seconds(2));
        return engine->bundleIdsWithRecords(started);
    }

    std::size_t capturedLines() { return countLines("capture", "Captured "); }

    SimWindowId editorWindow = 0;
    SimWindowId browserWindow = 0;
};

TEST_F(CaptureEngineTest, StartSavesNewWindowsAndObservesEachApplicationOnce) {
    addApp(100, editor);
    addWindow(100, Rect{0, 0, 100, 100}, "Smallest captured");
    addWindow(100, Rect{0, 0, 99.9, 400});
    addWindow(100, Rect{0, 0, 400, 99.9});
    addApp(200, browser);
    addWindow(200, Rect{50, 60, 1000, 700});
    const std::string excluded = *CaptureFilter::excludedBundleIds().begin();
    addApp(300, excluded);
    addWindow(300, Rect{0, 0, 500, 500});

    startEngine();

    EXPECT_EQ(savedFrame(editor, 0), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(savedWindow(editor, 0)->titleHint, "Smallest captured");
    EXPECT_FALSE(savedWindow(editor, 1));
    EXPECT_FALSE(savedWindow(editor, 2));
    EXPECT_EQ(savedFrame(browser, 0), (Rect{50, 60, 1000, 700}));
    EXPECT_FALSE(savedWindow(excluded, 0));
    EXPECT_EQ(lines("capture"),
              std::vector<std::string>{"Snapshot saved 2 window(s) new to the profile"});
    for (const std::int32_t pid : {100, 200, 300}) {
        EXPECT_EQ(desktop.accessibility().runLoopSourceCount(pid), 1U) << pid;
    }
    EXPECT_EQ(desktop.workspace().observerCount(WorkspaceNotification::didLaunchApplication), 1U);

    // A later start only re-targets and snapshots: nothing new to save for
    // the same profile, everything for another one; no second observer.
    const std::size_t created = desktop.accessibility().observersCreated();
    engine->start(fingerprint);
    desktop.runUntilIdle();
    engine->start("fingerprint-B");
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.accessibility().observersCreated(), created);
    EXPECT_EQ(desktop.workspace().observerCount(WorkspaceNotification::didLaunchApplication), 1U);
    EXPECT_EQ(countLines("capture", "Snapshot saved 2 window(s)"), 2U);
    EXPECT_EQ(savedFrame(browser, 0, "fingerprint-B"), (Rect{50, 60, 1000, 700}));

    // Moves now go to the second profile.
    desktop.moveWindow(desktop.windowsOf(200)[0], Point{70, 60});
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame(browser, 0, "fingerprint-B"), (Rect{70, 60, 1000, 700}));
    EXPECT_EQ(savedFrame(browser, 0), (Rect{50, 60, 1000, 700}));
}

TEST_F(CaptureEngineTest, BurstOfMovesIsSavedOnceAfterTheQuietPeriod) {
    startWithTwoApps();
    for (int i = 1; i <= 10; ++i) {
        desktop.moveWindow(editorWindow, Point{100.0 + i * 10, 100});
        desktop.advance(milliseconds(100));
    }
    // The last move came 0.1 s ago: nothing may be written before 0.6 s of quiet.
    desktop.advance(milliseconds(480));
    EXPECT_EQ(capturedLines(), 0U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));

    desktop.advance(milliseconds(520));
    EXPECT_EQ(
        levelledLines(desktop.log(), "capture").back(),
        (LevelledLine{OSLogEntryLevel::notice,
                      "Captured com.example.editor window 0 at (200, 100) 800x600 space=unknown"}));
    EXPECT_EQ(capturedLines(), 1U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{200, 100, 800, 600}));
    EXPECT_EQ(savedWindow(editor, 0)->titleHint, "Notes");
    EXPECT_FALSE(savedWindow(editor, 0)->spaceIndex);
}

TEST_F(CaptureEngineTest, ContinuousDragIsWrittenEveryFiveSeconds) {
    startWithTwoApps();
    // 5.4 s of dragging: the burst is released by its age, not by quiet.
    for (int i = 1; i <= 54; ++i) {
        desktop.moveWindow(editorWindow, Point{100.0 + i * 5, 100});
        desktop.advance(milliseconds(100));
    }
    EXPECT_EQ(capturedLines(), 1U);
    const Rect midDrag = *savedFrame(editor, 0);
    EXPECT_GT(midDrag.x, 100);
    EXPECT_LT(midDrag.x, 100 + 54 * 5);

    for (int i = 55; i <= 70; ++i) {
        desktop.moveWindow(editorWindow, Point{100.0 + i * 5, 100});
        desktop.advance(milliseconds(100));
    }
    desktop.advance(seconds(2));
    EXPECT_EQ(capturedLines(), 2U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{450, 100, 800, 600}));
}

// An idle desktop wakes nothing: the flush runs only while moves wait, and
// stops once they are saved.
TEST_F(CaptureEngineTest, NothingRunsWhileNoMoveWaits) {
    startWithTwoApps();
    EXPECT_EQ(desktop.advance(seconds(60)), 0U);

    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(desktop.advance(seconds(60)), 0U);

    // A move forgotten by a suspension leaves no flush behind either.
    desktop.moveWindow(editorWindow, Point{400, 300});
    desktop.runUntilIdle();
    engine->suspend();
    desktop.advance(seconds(1));
    EXPECT_EQ(desktop.advance(seconds(60)), 0U);
    EXPECT_EQ(capturedLines(), 1U);
}

TEST_F(CaptureEngineTest, TwitchesWithinTwoPointsOfTheSavedFrameAreIgnored) {
    startWithTwoApps();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.advance(seconds(2));
    ASSERT_EQ(capturedLines(), 1U);

    // Drift is measured against what was written, not against the twitches.
    desktop.moveWindow(editorWindow, Point{301.5, 300});
    desktop.advance(seconds(2));
    desktop.resizeWindow(editorWindow, Size{802, 598});
    desktop.advance(seconds(2));
    EXPECT_EQ(capturedLines(), 1U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));

    desktop.moveWindow(editorWindow, Point{303.5, 300});
    desktop.advance(seconds(2));
    EXPECT_EQ(capturedLines(), 2U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{303.5, 300, 802, 598}));
}

TEST_F(CaptureEngineTest, SuspensionDropsEventsAndForgetsPendingMoves) {
    startWithTwoApps();
    const MonotonicTime beforeMoves = platform.clock.now();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.runUntilIdle();
    engine->suspend();
    engine->suspend();
    desktop.moveWindow(browserWindow, Point{400, 400});
    desktop.advance(seconds(3));

    EXPECT_EQ(capturedLines(), 0U);
    EXPECT_EQ(engine->bundleIdsWithRecords(beforeMoves), BundleIdSet{editor});
    const auto seen = engine->lastSeenFramesByBundleId();
    EXPECT_EQ(seen.at(browser), std::vector<Rect>{(Rect{50, 60, 1000, 700})});

    // The move pending at the suspension is never written; new moves are.
    engine->start(fingerprint);
    desktop.advance(seconds(3));
    EXPECT_EQ(capturedLines(), 0U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));
    desktop.moveWindow(browserWindow, Point{500, 400});
    desktop.advance(seconds(2));
    EXPECT_EQ(capturedLines(), 1U);
    EXPECT_EQ(savedFrame(browser, 0), (Rect{500, 400, 1000, 700}));
}

TEST_F(CaptureEngineTest, QueuedEventsOfOneWindowMergeIntoTheNewest) {
    startWithTwoApps();
    const int readsBefore = desktop.accessibility().copyCount(kAXPositionAttribute);
    for (int i = 1; i <= 5; ++i) {
        desktop.moveWindow(editorWindow, Point{100.0 + 10 * i, 100});
    }
    desktop.moveWindow(browserWindow, Point{70, 60});
    desktop.runUntilIdle();
    // One reading per window, of where it is now.
    EXPECT_EQ(desktop.accessibility().copyCount(kAXPositionAttribute) - readsBefore, 2);
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{150, 100, 800, 600}));
    EXPECT_EQ(savedFrame(browser, 0), (Rect{70, 60, 1000, 700}));

    // A move after the handling is an event of its own.
    desktop.moveWindow(editorWindow, Point{300, 100});
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 100, 800, 600}));
}

// Regression: a suspension waited in line behind the events already queued
// on the capture queue. Under load those events were handled after the
// displays had begun to change, read the frames the window manager set then,
// and a flush that was queued before the suspension saved them into the
// previous profile.
TEST_F(CaptureEngineTest, ASuspensionStopsCaptureAtOnceEvenBehindABacklogOfEvents) {
    addApp(100, editor);
    editorWindow = addWindow(100, Rect{100, 100, 800, 600});
    addApp(200, browser);
    browserWindow = addWindow(200, Rect{50, 60, 1000, 700});
    addApp(300, "com.example.viewer");
    const SimWindowId viewerWindow = addWindow(300, Rect{700, 100, 400, 300});
    startEngine();
    const Rect before = *savedFrame(browser, 0);

    // Handling the editor's and the viewer's events takes a second each, so
    // the capture queue falls behind: meanwhile the browser's event and a
    // flush queue up, and the displays begin to change.
    desktop.accessibility().copyInterceptor =
        [&](const AXUIElement& element, std::string_view attribute) -> std::optional<AXError> {
        if (attribute == kAXPositionAttribute && (element == desktop.windowElement(editorWindow) ||
                                                  element == desktop.windowElement(viewerWindow))) {
            desktop.advance(seconds(1));
        }
        return std::nullopt;
    };
    const auto main = platform.dispatch.mainQueue();
    desktop.moveWindow(editorWindow, Point{150, 100});
    main->asyncAfter(milliseconds(400), [&] { desktop.moveWindow(browserWindow, Point{60, 60}); });
    main->asyncAfter(milliseconds(450), [&] { desktop.moveWindow(viewerWindow, Point{710, 100}); });
    main->asyncAfter(milliseconds(700), [&] {
        // The display change: capture is suspended, then the window manager
        // moves the browser off the monitor that went away.
        engine->suspend();
        desktop.moveWindow(browserWindow, Point{900, 900});
    });
    desktop.advance(seconds(5));

    EXPECT_EQ(savedFrame(browser, 0), before);
    EXPECT_EQ(countLines("capture", "Captured com.example.browser"), 0U);
}

// Regression: quitting dropped every move still within its quiet period or
// its burst.
TEST_F(CaptureEngineTest, StopSavesThePendingMovesAndEndsCapture) {
    startWithTwoApps();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.advance(milliseconds(100));
    desktop.moveWindow(browserWindow, Point{400, 400});
    desktop.runUntilIdle();

    engine->stop();
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(savedFrame(browser, 0), (Rect{400, 400, 1000, 700}));
    EXPECT_EQ(capturedLines(), 2U);

    // Nothing is observed, flushed or started any more.
    desktop.moveWindow(editorWindow, Point{500, 500});
    engine->start(fingerprint);
    engine->rebuildObservers();
    desktop.advance(seconds(6));
    EXPECT_EQ(capturedLines(), 2U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(countLines("capture", "Rebuilt "), 0U);
}

TEST_F(CaptureEngineTest, EventsOfWindowsCaptureDoesNotTakeAreIgnored) {
    struct Case {
        const char* name;
        std::optional<std::string> bundleId;
        Rect frame;
        std::optional<std::string> subrole;
        bool captured;
    };
    const std::string excluded = *CaptureFilter::excludedBundleIds().begin();
    const std::vector<Case> cases = {
        {"exactly 100 points", "com.example.a", {0, 0, 100, 100}, "AXStandardWindow", true},
        {"a dialog", "com.example.b", {0, 0, 300, 200}, "AXDialog", true},
        {"too narrow", "com.example.c", {0, 0, 99.9, 500}, "AXStandardWindow", false},
        {"too low", "com.example.d", {0, 0, 500, 99.9}, "AXStandardWindow", false},
        {"excluded application", excluded, {0, 0, 500, 500}, "AXStandardWindow", false},
        {"no bundle identifier", std::nullopt, {0, 0, 500, 500}, "AXStandardWindow", false},
        {"not arrangeable", "com.example.e", {0, 0, 500, 500}, "AXFloatingWindow", false},
    };
    std::vector<SimWindowId> windows;
    std::int32_t pid = 100;
    for (const Case& c : cases) {
        addApp(pid, c.bundleId);
        SimWindow window;
        window.frame = c.frame;
        window.subrole = c.subrole;
        windows.push_back(desktop.addWindow(pid, window, false));
        ++pid;
    }
    const BundleIdSet recorded = startAndMoveEachTo40(windows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string bundleId = c.bundleId.value_or("");
        EXPECT_EQ(recorded.contains(bundleId), c.captured) << c.name;
        EXPECT_EQ(savedFrame(bundleId, 0).has_value(), c.captured) << c.name;
        if (c.captured) {
            EXPECT_EQ(savedFrame(bundleId, 0)->origin(), (Point{40, 40})) << c.name;
        }
    }
    EXPECT_EQ(capturedLines(), 2U);
}

TEST_F(CaptureEngineTest, EventsOfWindowsThatCannotBeReadAreDropped) {
    struct Case {
        const char* name;
        void (*script)(SimWindow&);
        bool captured;
    };
    const std::vector<Case> cases = {
        {"readable", [](SimWindow&) {}, true},
        {"position unreadable",
         [](SimWindow& w) { w.copyErrors["AXPosition"] = AXError::cannotComplete; }, false},
        {"size unreadable", [](SimWindow& w) { w.copyErrors["AXSize"] = AXError::cannotComplete; },
         false},
        {"position without a value", [](SimWindow& w) { w.copyOverrides["AXPosition"] = {}; },
         false},
        {"position that is a size",
         [](SimWindow& w) {
             w.copyOverrides["AXPosition"] = PlatformValue::AXValueCreate(Size{5, 5});
         },
         false},
        {"size that is not an accessibility value",
         [](SimWindow& w) { w.copyOverrides["AXSize"] = PlatformValue::string("800x600"); }, false},
        {"process id unreadable", [](SimWindow& w) { w.pidError = AXError::cannotComplete; },
         false},
    };
    std::vector<SimWindowId> windows;
    std::int32_t pid = 100;
    for (const Case& c : cases) {
        addApp(pid, "com.example.app" + std::to_string(pid));
        SimWindow window = SimWindow::make(Rect{0, 0, 500, 500});
        c.script(window);
        windows.push_back(desktop.addWindow(pid, window, false));
        ++pid;
    }
    const BundleIdSet recorded = startAndMoveEachTo40(windows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string bundleId = "com.example.app" + std::to_string(100 + i);
        const std::optional<Rect> saved = savedFrame(bundleId, 0);
        EXPECT_EQ(recorded.contains(bundleId), cases[i].captured) << cases[i].name;
        EXPECT_EQ(saved && saved->origin() == (Point{40, 40}), cases[i].captured) << cases[i].name;
    }
}

// The window index of an event is the window's place among the application's
// arrangeable windows, the numbering restores and snapshots use.
TEST_F(CaptureEngineTest, EventsAreSavedUnderTheIndexAmongArrangeableWindows) {
    addApp(100, editor);
    SimWindow floating = SimWindow::make(Rect{0, 0, 300, 300});
    floating.subrole = "AXFloatingWindow";
    SimWindow sheet = SimWindow::make(Rect{0, 0, 300, 300});
    sheet.role = "AXSheet";
    SimWindow dialog = SimWindow::make(Rect{700, 0, 300, 300});
    dialog.subrole = "AXDialog";
    desktop.addWindow(100, floating, false);
    addWindow(100, Rect{0, 0, 500, 500});
    desktop.addWindow(100, sheet, false);
    const SimWindowId second = addWindow(100, Rect{600, 0, 500, 500});
    const SimWindowId third = desktop.addWindow(100, dialog, false);
    startEngine();

    desktop.moveWindow(second, Point{610, 10});
    desktop.moveWindow(third, Point{710, 10});
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{0, 0, 500, 500}));
    EXPECT_EQ(savedFrame(editor, 1), (Rect{610, 10, 500, 500}));
    EXPECT_EQ(savedFrame(editor, 2), (Rect{710, 10, 300, 300}));
    EXPECT_FALSE(savedWindow(editor, 3));
    EXPECT_EQ(countLines("capture", "Captured com.example.editor window 2 at (710, 10) 300x300"),
              1U);
}

// A store locked beyond its busy timeout (or gone from under capture) used
// to lose the moves of that flush for good.
TEST_F(CaptureEngineTest, MovesTheStoreRefusesAreKeptAndSavedWithTheNewestFrameOnceItRecovers) {
    struct Case {
        const char* name;
        const char* breakSql;
        const char* mendSql;
        // Real seconds each failed attempt holds the capture queue.
        bool slow;
        // A display change begins before the store recovers: the kept moves
        // still belong to the profile they were captured for.
        bool suspendBeforeMend;
    };
    const Case cases[] = {
        {"locked by another program", "BEGIN EXCLUSIVE; UPDATE profiles SET name = name",
         "ROLLBACK", true, false},
        {"windows table gone", "ALTER TABLE windows RENAME TO windows_away",
         "ALTER TABLE windows_away RENAME TO windows", false, true},
    };
    startWithTwoApps();
    std::vector<std::optional<std::string>> reports;
    engine->setSaveFailureHandler(
        [&](const std::optional<std::string>& cause) { reports.push_back(cause); });
    double x = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = lines("capture").size();
        testing::RawDatabase database(databasePath);
        database.exec(c.breakSql);
        desktop.moveWindow(editorWindow, Point{x, 300});
        desktop.moveWindow(browserWindow, Point{x, 500});
        desktop.advance(seconds(1));
        // A newer frame of a kept window replaces the one waiting.
        desktop.moveWindow(editorWindow, Point{x + 50, 300});
        desktop.advance(c.slow ? milliseconds(700) : seconds(10));
        ASSERT_EQ(reports.size(), 1U);
        ASSERT_TRUE(reports.back());

        if (c.suspendBeforeMend) {
            engine->suspend();
        }
        database.exec(c.mendSql);
        desktop.advance(seconds(31));
        EXPECT_EQ(savedFrame(editor, 0), (Rect{x + 50, 300, 800, 600}));
        EXPECT_EQ(savedFrame(browser, 0), (Rect{x, 500, 1000, 700}));
        ASSERT_EQ(reports.size(), 2U);
        EXPECT_FALSE(reports.back());

        // One line for the cause and one for the move that met it, however
        // many flushes failed; each kept move saved once, with its newest frame.
        const std::vector<LevelledLine> all = levelledLines(desktop.log(), "capture");
        const std::vector<LevelledLine> logged(all.begin() + static_cast<std::ptrdiff_t>(before),
                                               all.end());
        const auto count = [&](const std::string& prefix) {
            return std::count_if(logged.begin(), logged.end(), [&](const LevelledLine& line) {
                return line.second.rfind(prefix, 0) == 0;
            });
        };
        EXPECT_EQ(count("Capture cannot save to the profile store: " + *reports[0]), 1);
        EXPECT_EQ(count("Failed to save window state for "), 1);
        EXPECT_EQ(count("Captured com.example.editor window 0 at (" +
                        std::to_string(static_cast<int>(x) + 50) + ", 300)"),
                  1);
        EXPECT_EQ(count("Captured "), 2);
        EXPECT_EQ(count("Capture saves to the profile store again"), 1);
        reports.clear();
        x += 100;
    }
}

// A row that can never be written (not a number where the store needs one)
// is dropped with its line; it neither blocks the others nor marks capture
// as failing.
TEST_F(CaptureEngineTest, AMoveOnlyItsOwnRowRefusesIsDroppedAndTheRestSaved) {
    startWithTwoApps();
    bool reported = false;
    engine->setSaveFailureHandler([&](const std::optional<std::string>&) { reported = true; });
    testing::RawDatabase database(databasePath);
    database.exec(
        "CREATE TRIGGER refuse_editor BEFORE UPDATE ON windows WHEN new.bundle_id = "
        "'com.example.editor' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.moveWindow(browserWindow, Point{300, 500});
    desktop.advance(seconds(5));

    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(savedFrame(browser, 0), (Rect{300, 500, 1000, 700}));
    EXPECT_EQ(countLines("capture", "Failed to save window state for com.example.editor window 0"),
              1U);
    EXPECT_FALSE(reported);
}

// The snapshot is saved in one transaction: a window the store refuses alone
// is skipped and the others saved; a failure of the store itself at any
// window leaves none of the snapshot behind (the next snapshot offers them).
TEST_F(CaptureEngineTest, ASnapshotSavesAllItsWindowsTogetherButThoseRefusedAlone) {
    addApp(100, editor);
    addWindow(100, Rect{100, 100, 800, 600}, "Notes");
    addApp(200, browser);
    addWindow(200, Rect{50, 60, 1000, 700});
    addApp(300, "com.example.viewer");
    addWindow(300, Rect{10, 10, 400, 300});
    testing::RawDatabase database(databasePath);
    database.exec(
        "CREATE TRIGGER refuse_browser BEFORE INSERT ON windows WHEN new.bundle_id = "
        "'com.example.browser' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    startEngine();
    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));
    EXPECT_FALSE(savedWindow(browser, 0));
    EXPECT_TRUE(savedWindow("com.example.viewer", 0));
    EXPECT_EQ(countLines("capture", "Snapshot saved 2 window(s)"), 1U);

    database.exec(
        "DROP TRIGGER refuse_browser;"
        "CREATE TRIGGER overflow BEFORE INSERT ON windows WHEN new.bundle_id = "
        "'com.example.browser' BEGIN SELECT abs(-9223372036854775807 - 1); END");
    addWindow(100, Rect{200, 200, 500, 400}, "Second");
    engine->snapshotUnsavedWindows(fingerprint);
    desktop.runUntilIdle();
    EXPECT_FALSE(savedWindow(editor, 1));
    EXPECT_EQ(countLines("capture", "Snapshot saved"), 1U);
}

TEST_F(CaptureEngineTest, StartWithoutAProfileHoldsMovesUntilALaterStartFindsOne) {
    startWithTwoApps();
    testing::RawDatabase database(databasePath);
    database.exec("ALTER TABLE profiles RENAME TO profiles_away");
    engine->start("fingerprint-B");
    desktop.runUntilIdle();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.advance(seconds(6));
    database.exec("ALTER TABLE profiles_away RENAME TO profiles");

    // The failed start must not leave captures going to the earlier profile.
    EXPECT_EQ(capturedLines(), 0U);
    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));
    EXPECT_FALSE(store.profile("fingerprint-B"));

    // The move stayed pending and reaches the profile the next start finds.
    engine->start("fingerprint-B");
    desktop.advance(seconds(1));
    EXPECT_EQ(capturedLines(), 1U);
    EXPECT_EQ(savedFrame(editor, 0, "fingerprint-B"), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{100, 100, 800, 600}));
}

TEST_F(CaptureEngineTest, LaunchedApplicationIsObservedAndCaptured) {
    startWithTwoApps();
    SimApplication terminal;
    terminal.info.bundleIdentifier = "com.example.terminal";
    terminal.info.processIdentifier = 300;
    desktop.launchApplication(terminal);
    const SimWindowId window = addWindow(300, Rect{10, 10, 600, 400});
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.accessibility().runLoopSourceCount(300), 1U);

    desktop.moveWindow(window, Point{20, 30});
    desktop.advance(seconds(2));
    EXPECT_EQ(savedFrame("com.example.terminal", 0), (Rect{20, 30, 600, 400}));

    // The same process reported again (a launch racing the first
    // registration) keeps one observer on the run loop.
    desktop.workspace().post(
        WorkspaceNotification::didLaunchApplication,
        PlatformValue::dictionary({{std::string(kNSWorkspaceApplicationKey),
                                    PlatformValue::application(terminal.info)}}));
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.accessibility().runLoopSourceCount(300), 1U);
    desktop.moveWindow(window, Point{200, 30});
    desktop.advance(seconds(2));
    EXPECT_EQ(capturedLines(), 2U);
}

TEST_F(CaptureEngineTest, RegistrationProblemsAreLogged) {
    struct Case {
        const char* name;
        std::map<std::string, AXError, std::less<>> notificationResults;
        AXError createError;
        std::vector<LevelledLine> expectedLines;
        std::size_t sources;
    };
    const std::vector<Case> cases = {
        {"unsupported notifications are tolerated",
         {{"AXMoved", AXError::notificationUnsupported},
          {"AXResized", AXError::notificationUnsupported}},
         AXError::success,
         {},
         1},
        {"a failed creation notification is not looked at",
         {{"AXWindowCreated", AXError::cannotComplete}},
         AXError::success,
         {},
         1},
        {"a failed move notification is reported with both results",
         {{"AXMoved", AXError::cannotComplete}},
         AXError::success,
         {{OSLogEntryLevel::info,
           "AXObserverAddNotification incomplete for pid 100 (moved=-25204 resized=0)"}},
         1},
        {"a failed resize notification is reported with both results",
         {{"AXResized", AXError::cannotComplete}},
         AXError::success,
         {{OSLogEntryLevel::info,
           "AXObserverAddNotification incomplete for pid 100 (moved=0 resized=-25204)"}},
         1},
        {"no observer",
         {},
         AXError::apiDisabled,
         {{OSLogEntryLevel::error,
           "AXObserverCreate failed for pid 100 - Accessibility permission may be gone"}},
         0},
    };
    for (const Case& c : cases) {
        LocalCaptureDesktop local;
        SimApplication app;
        app.info.bundleIdentifier = editor;
        app.info.processIdentifier = 100;
        app.notificationResults = c.notificationResults;
        app.observerCreateError = c.createError;
        local.desktop.addApplication(app);
        auto localEngine = local.makeEngine();
        localEngine->start(fingerprint);
        local.desktop.runUntilIdle();
        EXPECT_EQ(levelledLines(local.desktop.log(), "capture"), c.expectedLines) << c.name;
        EXPECT_EQ(local.desktop.accessibility().runLoopSourceCount(100), c.sources) << c.name;
    }
    AppEnvironment::install(platform);
}

TEST_F(CaptureEngineTest, RebuildReplacesEveryObserverOnlyOnceRunning) {
    addApp(100, editor);
    addApp(200, browser);
    engine = makeEngine();
    engine->rebuildObservers();
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.accessibility().observersCreated(), 0U);
    EXPECT_TRUE(lines("capture").empty());

    engine->start(fingerprint);
    desktop.runUntilIdle();
    ASSERT_EQ(desktop.accessibility().observersCreated(), 2U);
    engine->rebuildObservers();
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.accessibility().observersCreated(), 4U);
    EXPECT_EQ(lines("capture").back(), "Rebuilt 2 window observers");
    EXPECT_EQ(desktop.accessibility().runLoopSourceCount(100), 1U);
    EXPECT_EQ(desktop.accessibility().runLoopSourceCount(200), 1U);
}

TEST_F(CaptureEngineTest, SpaceIndexComesFromTheProvider) {
    FixedSpaceProvider spaces(2);
    addApp(100, editor);
    editorWindow = addWindow(100, Rect{100, 100, 800, 600});
    startEngine(&spaces);
    EXPECT_EQ(savedWindow(editor, 0)->spaceIndex, 2);

    desktop.moveWindow(editorWindow, Point{150.75, -20.5});
    desktop.advance(seconds(2));
    EXPECT_EQ(lines("capture").back(),
              "Captured com.example.editor window 0 at (150, -20) 800x600 space=2");
}

TEST_F(CaptureEngineTest, RecordTimesAndSeenFramesOutliveTheApplication) {
    startWithTwoApps();
    desktop.advance(seconds(10));
    const MonotonicTime movedAt = platform.clock.now();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.runUntilIdle();
    desktop.advance(seconds(1));

    EXPECT_EQ(engine->bundleIdsWithRecords(movedAt), BundleIdSet{editor});
    EXPECT_TRUE(engine->bundleIdsWithRecords(movedAt + std::chrono::nanoseconds(1)).empty());

    desktop.quitApplication(100);
    const auto seen = engine->lastSeenFramesByBundleId();
    EXPECT_EQ(seen.at(editor), std::vector<Rect>{(Rect{300, 300, 800, 600})});
    EXPECT_EQ(seen.at(browser), std::vector<Rect>{(Rect{50, 60, 1000, 700})});
}

TEST_F(CaptureEngineTest, WallClockChangeNeitherLosesNorDelaysAPendingSave) {
    startWithTwoApps();
    desktop.moveWindow(editorWindow, Point{300, 300});
    desktop.runUntilIdle();
    desktop.scheduler().shiftWallClock(-std::chrono::hours(2));
    desktop.advance(milliseconds(1100));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));

    desktop.moveWindow(editorWindow, Point{400, 300});
    desktop.runUntilIdle();
    desktop.scheduler().shiftWallClock(std::chrono::hours(5));
    desktop.advance(milliseconds(400));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{300, 300, 800, 600}));
    desktop.advance(milliseconds(700));
    EXPECT_EQ(savedFrame(editor, 0), (Rect{400, 300, 800, 600}));
}

}  // namespace
}  // namespace tessarine
