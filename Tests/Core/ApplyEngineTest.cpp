/*
 * Checks ApplyEngine, which reads the window states saved under one display fingerprint in a
 * SQLiteStore and sends their frames, and their Spaces when a provider is given, to the running
 * windows it pairs them with. Each test saves rows through a real store in its own temporary
 * database file and scripts FakeWindowSystem and FakeSpaces. It then runs applyProfile against the
 * single kScreen and compares the ApplyResult with the calls the fakes recorded. The fakes keep
 * their records across apply calls within one test, which the tests rely on when they count calls
 * or reset a fake between cases.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TessarineCore/Store/SqlError.h"

namespace tessarine {
namespace {

const std::string kFingerprint = "f1";
// The one screen every apply is given; a saved frame at x -900 comes back at x 0 once fitted to
// it.
const ScreenArea kScreen{Rect{0, 0, 1920, 1080}, Rect{0, 30, 1920, 1050}};

// A scriptable desktop: running applications, their windows, and which
// windows refuse a frame. Records every call the engine makes.
class FakeWindowSystem : public WindowSystemProviding {
  public:
    std::vector<RunningAppInfo> apps;
    std::map<std::int32_t, std::vector<ObservedWindow>> windowsByPid;
    // setFrame refuses any window whose title equals one listed here.
    std::vector<std::string> refusingTitles;
    bool refuseAll = false;
    // Sets the window manager takes but never carries out.
    std::vector<std::string> unansweredTitles;

    // Every set and every wait, in call order.
    std::vector<std::string> log;

    int runningApplicationsCalls = 0;
    std::vector<std::string> observedFor;
    // Every frame request, refused ones included, with the window it targeted.
    std::vector<std::pair<Rect, ObservedWindow>> setFrames;

    std::vector<RunningAppInfo> runningApplications() override {
        ++runningApplicationsCalls;
        return apps;
    }
    std::vector<ObservedWindow> observedWindows(const RunningAppInfo& app) override {
        observedFor.push_back(app.bundleId);
        return windowsByPid[app.processId];
    }
    bool setFrame(const Rect& frame, const ObservedWindow& window) override {
        setFrames.emplace_back(frame, window);
        log.push_back("set " + window.title.value_or(""));
        if (refuseAll) {
            return false;
        }
        for (const std::string& title : refusingTitles) {
            if (window.title == title) {
                return false;
            }
        }
        return true;
    }

    // Returns each requested window whose title is unanswered, whether or not setFrame refused it.
    // The wait test still expects only the unrefused one among the engine's unlanded windows.
    std::vector<ObservedWindow> awaitFrameSets() override {
        log.push_back("await");
        std::vector<ObservedWindow> unapplied;
        for (const auto& [frame, window] : setFrames) {
            for (const std::string& title : unansweredTitles) {
                if (window.title == title) {
                    unapplied.push_back(window);
                }
            }
        }
        return unapplied;
    }

    void addApp(std::string bundleId, std::int32_t pid, std::vector<ObservedWindow> windows) {
        apps.push_back(RunningAppInfo{bundleId, pid});
        windowsByPid[pid] = std::move(windows);
    }
    // Counts app queries, window queries and frame requests, but not waits; zero means the engine
    // asked the desktop nothing.
    int providerCalls() const {
        return runningApplicationsCalls + static_cast<int>(observedFor.size() + setFrames.size());
    }
};

class FakeSpaces : public SpaceProviding {
  public:
    // Space count reported for any window; zero stands for no Space reported.
    std::int64_t count = 0;
    std::optional<std::int64_t> current;
    bool moveSucceeds = true;

    // Counts calls to all three methods, so zero shows the engine asked nothing about Spaces.
    int calls = 0;
    std::vector<std::int64_t> moves;

    std::optional<std::int64_t> currentSpaceIndex(const ObservedWindow&) override {
        ++calls;
        return current;
    }
    std::int64_t spaceCount(const ObservedWindow&) override {
        ++calls;
        return count;
    }
    bool moveWindow(const ObservedWindow&, std::int64_t spaceIndex) override {
        ++calls;
        moves.push_back(spaceIndex);
        return moveSucceeds;
    }
};

ObservedWindow live(std::string bundleId, std::int64_t index, std::optional<std::string> title,
                    Rect frame = Rect{10, 10, 500, 400}) {
    return ObservedWindow{std::move(bundleId), index, std::move(title), frame};
}

class ApplyEngineTest : public ::testing::Test {
  protected:
    // The file name carries the process id and test name, so no two tests or concurrent test
    // processes share a database.
    ApplyEngineTest()
        : path_(std::filesystem::temp_directory_path() /
                ("apply-engine-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db")),
          store_(std::make_unique<SQLiteStore>(path_.string())) {}

    // The store is destroyed first so the database is closed before its file and SQLite's wal, shm
    // and journal side files are removed.
    ~ApplyEngineTest() override {
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::remove(path_.string() + suffix);
        }
    }

    // Each save passes this id, so every row lands under kFingerprint's profile, the one apply
    // restores.
    RowId profileId() { return store_->upsertProfile(kFingerprint, "").id; }

    void save(std::string bundleId, std::int64_t index, std::optional<std::string> title,
              Rect frame = Rect{100, 200, 800, 600},
              std::optional<std::int64_t> space = std::nullopt) {
        store_->saveWindowState(profileId(), WindowStateInput{std::move(bundleId), index,
                                                              std::move(title), frame, 0, space});
    }

    // A new engine per call over the same store and fakes; withSpaces false passes a null Space
    // provider.
    ApplyResult apply(const BundleIdSet& skipping = {},
                      const std::optional<BundleIdSet>& onlyKeys = std::nullopt,
                      bool withSpaces = true) {
        ApplyEngine engine(*store_, windows, withSpaces ? &spaces : nullptr);
        return engine.applyProfile(kFingerprint, skipping, onlyKeys, {kScreen});
    }

    std::filesystem::path path_;
    std::unique_ptr<SQLiteStore> store_;
    FakeWindowSystem windows;
    FakeSpaces spaces;
};

// Nothing was saved, so even with a skip set and a key limit given, the engine returns the default
// result before asking the desktop anything.
TEST_F(ApplyEngineTest, UnknownFingerprintGivesTheEmptyResultWithoutAskingTheDesktop) {
    windows.addApp("app", 1, {live("app", 0, "Doc")});
    EXPECT_EQ(apply({"app"}, BundleIdSet{"app#0"}), ApplyResult{});
    EXPECT_EQ(windows.providerCalls(), 0);
}

// Six rows are saved, but com.apple.dock is excluded by exact case, leaving five. editor, idle and
// com.apple.Dock run, so three apps are needed and observed in running order, while unrelated is
// never asked for windows. Three pairs match, the Dock window first; idle#0 has no live window and
// stopped#0 no running app.
TEST_F(ApplyEngineTest, RestoresPairsAndReportsEveryOutcome) {
    save("com.apple.Dock", 0, "Case differs", Rect{0, 0, 300, 300});  // not excluded
    save("com.apple.dock", 0, "Dock");                                // excluded
    save("editor", 0, "Notes", Rect{100, 200, 800, 600}, 2);
    save("editor", 1, "Refuses", Rect{-900, 200, 800, 600});  // off screen: fitted
    save("idle", 0, std::nullopt);                            // its app shows no window
    save("stopped", 0, "Gone");                               // its app does not run

    windows.addApp("unrelated", 7, {live("unrelated", 0, "X")});
    windows.addApp("editor", 2, {live("editor", 0, "Refuses"), live("editor", 1, "Notes")});
    windows.addApp("idle", 3, {});
    windows.addApp("com.apple.Dock", 4, {live("com.apple.Dock", 0, "Case differs")});
    windows.addApp("com.apple.dock", 5, {live("com.apple.dock", 0, "Dock")});
    windows.refusingTitles = {"Refuses"};
    spaces.count = 3;
    spaces.current = 1;

    ApplyResult expected;
    expected.matched = 3;
    expected.applied = 2;
    expected.failed = 1;
    expected.failedWindows = {FailedWindow{"editor", "Refuses"}};
    expected.savedCount = 5;
    expected.runningNeededCount = 3;
    expected.observedCount = 3;
    expected.unmatchedSaved = {"idle#0", "stopped#0"};
    // A window refused by setFrame still counts as attempted.
    expected.attemptedSaved = {"com.apple.Dock#0", "editor#0", "editor#1"};
    // Each entry is a bundle id and how many windows it showed.
    expected.observedByApp = {"editor:2", "idle:0", "com.apple.Dock:1"};
    EXPECT_EQ(apply(), expected);

    EXPECT_EQ(windows.observedFor, (std::vector<std::string>{"editor", "idle", "com.apple.Dock"}));
    ASSERT_EQ(windows.setFrames.size(), 3u);
    EXPECT_EQ(windows.setFrames[1].first, (Rect{100, 200, 800, 600}));
    EXPECT_EQ(windows.setFrames[1].second, live("editor", 1, "Notes"));
    // Paired by title although its index differs, and fitted onto the screen.
    EXPECT_EQ(windows.setFrames[2].first, (Rect{0, 200, 800, 600}));
    EXPECT_EQ(windows.setFrames[2].second, live("editor", 0, "Refuses"));
    // Only editor#0 saved a Space: target 2 of 3 with current 1, so there is one move to 2.
    EXPECT_EQ(spaces.moves, std::vector<std::int64_t>{2});
}

TEST_F(ApplyEngineTest, KeyLimitAndSkipSetNarrowTheRestore) {
    save("editor", 0, "A");
    save("editor", 1, "B");
    save("viewer", 0, "C");
    windows.addApp("editor", 1, {live("editor", 0, "A"), live("editor", 1, "B")});
    windows.addApp("viewer", 2, {live("viewer", 0, "C")});

    // An empty key limit restores nothing, yet running applications are still queried once; no
    // app's windows are asked for.
    const ApplyResult none = apply({}, BundleIdSet{});
    EXPECT_EQ(none.savedCount, 0);
    EXPECT_EQ(none.runningNeededCount, 0);
    EXPECT_EQ(windows.runningApplicationsCalls, 1);
    EXPECT_TRUE(windows.observedFor.empty());

    // The key limit drops editor#0 and ignores nope#0, which has no saved row, leaving two.
    // Skipping viewer still observes and matches its window but sends it no frame.
    const ApplyResult limited = apply({"viewer"}, BundleIdSet{"editor#1", "viewer#0", "nope#0"});
    EXPECT_EQ(limited.savedCount, 2);
    EXPECT_EQ(limited.observedByApp, (std::vector<std::string>{"editor:2", "viewer:1"}));
    // The skipped viewer window is matched but neither attempted nor failed.
    EXPECT_EQ(limited.matched, 2);
    EXPECT_EQ(limited.applied, 1);
    EXPECT_EQ(limited.failed, 0);
    EXPECT_EQ(limited.attemptedSaved, std::vector<std::string>{"editor#1"});
    EXPECT_TRUE(limited.unmatchedSaved.empty());
    ASSERT_EQ(windows.setFrames.size(), 1u);
    EXPECT_EQ(windows.setFrames[0].second.windowIndex, 1);
}

// Frames narrower or shorter than 100 are not sent and are reported as failed windows; exactly 100
// by 100 is sent.
TEST_F(ApplyEngineTest, FramesBelowOneHundredPointsAreNotSent) {
    struct Case {
        Rect saved;
        bool sent;
    };
    const Case cases[] = {{Rect{50, 50, 99.5, 400}, false},
                          {Rect{50, 50, 400, 99.9}, false},
                          {Rect{50, 50, 100, 100}, true}};
    for (const Case& c : cases) {
        // Every case overwrites the same app#0 row, and the fresh FakeWindowSystem restarts the
        // frame count.
        save("app", 0, "W", c.saved);
        windows = FakeWindowSystem{};
        windows.addApp("app", 1, {live("app", 0, "W")});
        const ApplyResult result = apply();
        EXPECT_EQ(windows.setFrames.size(), c.sent ? 1u : 0u) << c.saved.width;
        EXPECT_EQ(result.applied, c.sent ? 1 : 0);
        const std::vector<FailedWindow> expectedFailures =
            c.sent ? std::vector<FailedWindow>{} : std::vector<FailedWindow>{{"app", "W"}};
        EXPECT_EQ(result.failedWindows, expectedFailures);
    }
}

// The target Space is the saved one capped at the count reported, so a saved 4 with count 2
// targets 2. A move goes out when the current Space differs or is unknown, and none goes out when
// the count is zero. A refused move adds to spaceFailures without failing the window.
TEST_F(ApplyEngineTest, MovesToTheSavedSpaceCappedAtTheDisplaysCount) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> savedSpace;
        std::int64_t count;
        std::optional<std::int64_t> current;
        bool moveSucceeds;
        std::vector<std::int64_t> moves;
        std::int64_t spaceFailures;
    };
    const Case cases[] = {
        {"already on the capped target", 4, 2, 2, true, {}, 0},
        {"elsewhere: moved to the last Space", 4, 2, 1, true, {2}, 0},
        {"current Space unknown: moved", 1, 3, std::nullopt, true, {1}, 0},
        {"no Space reported: left alone", 2, 0, 1, true, {}, 0},
        {"refused move is counted", 3, 3, 1, false, {3}, 1},
        {"no saved Space: left alone", std::nullopt, 3, 1, true, {}, 0},
    };
    windows.addApp("app", 1, {live("app", 0, "W")});
    for (const Case& c : cases) {
        save("app", 0, "W", Rect{100, 200, 800, 600}, c.savedSpace);
        if (!c.savedSpace) {
            // An absent index keeps the stored one, so start from a fresh row.
            store_->deleteProfile(profileId());
            save("app", 0, "W");
        }
        // A fresh fake per case, so moves and calls count only this apply.
        spaces = FakeSpaces{};
        spaces.count = c.count;
        spaces.current = c.current;
        spaces.moveSucceeds = c.moveSucceeds;
        const ApplyResult result = apply();
        EXPECT_EQ(spaces.moves, c.moves) << c.what;
        EXPECT_EQ(result.spaceFailures, c.spaceFailures) << c.what;
        EXPECT_EQ(result.failed, 0) << c.what;
        if (!c.savedSpace) {
            // Without a saved Space the engine makes no Space query at all.
            EXPECT_EQ(spaces.calls, 0) << c.what;
        }
    }
}

// With a null provider the saved Space is ignored while the frame still applies.
TEST_F(ApplyEngineTest, WithoutSpaceProviderNoSpaceIsTouched) {
    save("app", 0, "W", Rect{100, 200, 800, 600}, 3);
    windows.addApp("app", 1, {live("app", 0, "W")});
    spaces.count = 3;
    spaces.current = 1;
    const ApplyResult result = apply({}, std::nullopt, /*withSpaces=*/false);
    EXPECT_EQ(result.applied, 1);
    EXPECT_EQ(spaces.calls, 0);
}

// Both saved rows pair with untitled live windows by index, and the failure names the saved title
// rather than the live window's absent one. The refused frame does not stop window 0 moving from
// Space 1 to its saved 2.
TEST_F(ApplyEngineTest, RefusedFrameStillMovesTheSpaceAndNamesTheWindow) {
    save("app", 0, "Saved title", Rect{100, 200, 800, 600}, 2);
    save("app", 1, std::nullopt);
    windows.addApp("app", 1, {live("app", 0, std::nullopt), live("app", 1, std::nullopt)});
    windows.refuseAll = true;
    spaces.count = 2;
    spaces.current = 1;
    const ApplyResult result = apply();

    EXPECT_EQ(result.failedWindows, (std::vector<FailedWindow>{FailedWindow{"app", "Saved title"},
                                                               FailedWindow{"app", std::nullopt}}));
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(spaces.moves, std::vector<std::int64_t>{2});
    EXPECT_EQ(result.spaceFailures, 0);
}

// Dropping the windows table through a second connection makes the store's read fail. The SqlError
// reaches the test with no provider call, so the read comes before the desktop is queried.
TEST_F(ApplyEngineTest, StoreErrorsReachTheCallerBeforeAnyProviderCall) {
    save("app", 0, "W");
    windows.addApp("app", 1, {live("app", 0, "W")});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE windows", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_THROW(apply(), SqlError);
    EXPECT_EQ(windows.providerCalls(), 0);
}

TEST_F(ApplyEngineTest, WaitsOnceAfterEverySetAndFailsTheWindowsTheWindowManagerNeverPlaced) {
    for (const char* title : {"A", "Vanished", "C", "Ignored"}) {
        // The log's size serves as a counter giving indexes 0 to 3, and the log is cleared before
        // apply.
        save("editor", static_cast<std::int64_t>(windows.log.size()), title);
        windows.log.push_back(title);
    }
    windows.log.clear();
    windows.addApp("editor", 1,
                   {live("editor", 0, "A"), live("editor", 1, "Vanished"), live("editor", 2, "C"),
                    live("editor", 3, "Ignored")});
    windows.unansweredTitles = {"Vanished", "Ignored"};
    windows.refusingTitles = {"Ignored"};  // refused at once: already a failure

    const ApplyResult result = apply();

    // The requests go out back to back; the one wait comes before the report.
    EXPECT_EQ(windows.log,
              (std::vector<std::string>{"set A", "set Vanished", "set C", "set Ignored", "await"}));
    // A and C land, Vanished fails after the wait, and Ignored fails at once; only Vanished,
    // editor#1, is unlanded.
    EXPECT_EQ(result.matched, 4);
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.failedWindows,
              (std::vector<FailedWindow>{{"editor", "Vanished"}, {"editor", "Ignored"}}));
    // Only a frame that went out can still be carried out after the wait.
    EXPECT_EQ(result.unlandedWindows, std::vector<std::string>{"editor#1"});
}

// A 50 by 50 frame is never sent, so there is nothing to wait for and the log stays empty.
TEST_F(ApplyEngineTest, NoWaitWhenNoFrameWasSent) {
    save("editor", 0, "Tiny", Rect{0, 0, 50, 50});
    windows.addApp("editor", 1, {live("editor", 0, "Tiny")});
    EXPECT_EQ(apply().failed, 1);
    EXPECT_TRUE(windows.log.empty());
}

}  // namespace
}  // namespace tessarine
