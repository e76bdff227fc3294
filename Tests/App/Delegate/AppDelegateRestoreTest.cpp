// Restore orchestration end to end on the simulated desktop: the launch
// restore and what follows it, the unchanged-displays skip, the headless
// stop, the display settle, top-ups with their throttle and pending windows,
// failed windows with their notification, and the settle guard that keeps a
// rearranging desktop out of the previous profile.
#include <algorithm>
#include <chrono>
#include <map>

#include "AppDelegateFixture.h"
#include "TessarineApp/Localization/Localized.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

constexpr double kDay = 86400;

class AppDelegateRestoreTest : public AppDelegateFixture {
  protected:
    std::vector<DisplayConfig> recordedDisplays(const std::string& fingerprint) {
        const auto profile = delegate->store()->profile(fingerprint);
        return profile ? delegate->store()->displayConfigs(profile->id)
                       : std::vector<DisplayConfig>{};
    }
    Rect frameOf(SimWindowId id) { return desktop.window(id)->frame; }
    BundleIdSet pendingKeys() {
        return delegate->pendingRestore() ? delegate->pendingRestore()->keys : BundleIdSet{};
    }
};

TEST_F(AppDelegateRestoreTest, LaunchRestoreAndItsCompletion) {
    const std::string fingerprint = currentFingerprint();
    const double now = secondsSince1970(platform.clock.dateNow());
    seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}},
                              {"com.example.absent", 0, Rect{10, 10, 500, 400}}});
    seedProfile("old", {});
    seedProfile("unused-since-the-previous-run", {});
    ageProfile("old", now - 200 * kDay);
    ageProfile("unused-since-the-previous-run", now - 60 * kDay);
    // The previous run last captured 100 days ago: retention counts from then.
    platform.userDefaults.setDate("watchdog.lastHealthyCaptureAt",
                                  platform.clock.dateNow() - std::chrono::hours(24 * 100));
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});

    launch();

    EXPECT_EQ(frameOf(editor), (Rect{40, 50, 900, 700}));
    const auto apply = lines("apply");
    ASSERT_EQ(apply.size(), 3u);
    EXPECT_EQ(apply[0], "Applied profile " + fingerprint +
                            " (launch): saved=2 runningApps=1 observed=1 matched=1 applied=1 "
                            "spaceFailures=0 failed=0");
    EXPECT_EQ(apply[1], "  unmatched saved windows: com.example.absent#0");
    EXPECT_EQ(apply[2], "  observed per running app: com.example.editor:1");

    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), fingerprint);
    EXPECT_EQ(delegate->pendingRestore(),
              (AppDelegate::PendingRestore{fingerprint, {"com.example.absent#0"}}));
    EXPECT_GT(desktop.accessibility().observersCreated(), 0u);  // capture started
    const auto displays = recordedDisplays(fingerprint);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].displayIdentity, "1552-40994-7");
    EXPECT_EQ(displays[0].name, "Studio");
    EXPECT_EQ(displays[0].resolutionWidth, 2560);
    EXPECT_EQ(displays[0].resolutionHeight, 1440);

    EXPECT_TRUE(hasLine("app", "Pruned 1 stale profile(s) from history"));
    EXPECT_FALSE(delegate->store()->profile("old"));
    EXPECT_TRUE(delegate->store()->profile("unused-since-the-previous-run"));

    ASSERT_TRUE(state().lastApplyResult());
    EXPECT_EQ(state().lastApplyResult()->applied, 1);
    EXPECT_EQ(state().trackedWindowCount(), 1);
    EXPECT_EQ(statusTitle(), "");
    EXPECT_TRUE(desktop.notifications().requests().empty());
}

// One value of the wrong type used to make the restore see no saved window
// at all ("saved=0 ... failed=0").
TEST_F(AppDelegateRestoreTest, AMalformedRowIsLoggedAndTheRestOfTheProfileRestored) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}},
                              {"com.example.damaged", 0, Rect{10, 10, 500, 400}}});
    testing::RawDatabase(storePath().string())
        .exec("UPDATE windows SET width = 'wide' WHERE bundle_id = 'com.example.damaged'");
    const std::string damagedId = testing::RawDatabase(storePath().string())
                                      .scalar(
                                          "SELECT id FROM windows WHERE bundle_id = "
                                          "'com.example.damaged'");
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});

    launch();

    EXPECT_EQ(frameOf(editor), (Rect{40, 50, 900, 700}));
    EXPECT_EQ(lines("apply").at(0), "Applied profile " + fingerprint +
                                        " (launch): saved=1 runningApps=1 observed=1 matched=1 "
                                        "applied=1 spaceFailures=0 failed=0");
    EXPECT_EQ(countLines("app", "Skipped unreadable windows row " + damagedId +
                                    ": column `width`: expected a number, found text"),
              1u);
}

TEST_F(AppDelegateRestoreTest, RetentionNeverKeepsEveryProfile) {
    seedProfile("old", {});
    ageProfile("old", 0);
    platform.userDefaults.setString("profiles.retentionPeriod", "never");
    launch();
    EXPECT_TRUE(delegate->store()->profile("old"));
    EXPECT_EQ(countLines("app", "Pruned"), 0u);
}

TEST_F(AppDelegateRestoreTest, UnchangedDisplaysSkipTheRestoreUnlessForced) {
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force);
        const std::string fingerprint = currentFingerprint();
        seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
        const SimWindowId editor =
            addAppWithWindow(100 + force, "com.example.editor", Rect{300, 300, 800, 600});
        seedProfile("old", {});
        ageProfile("old", 0);
        rememberLastRestore(fingerprint);
        if (force) {
            platform.userDefaults.setBool("diag.forceApply", true);
        }
        const std::size_t before = lines("apply").size();

        launch();

        const auto apply = lines("apply");
        ASSERT_GT(apply.size(), before);
        if (force) {
            EXPECT_EQ(apply[before].rfind("Applied profile " + fingerprint + " (launch):", 0), 0u);
            EXPECT_EQ(frameOf(editor), (Rect{40, 50, 900, 700}));
            EXPECT_TRUE(state().lastApplyResult());
        } else {
            EXPECT_EQ(apply[before],
                      "Displays unchanged since last restore (" + fingerprint + ") - skipping");
            EXPECT_EQ(apply.size(), before + 1);
            EXPECT_EQ(frameOf(editor), (Rect{300, 300, 800, 600}));
            EXPECT_FALSE(delegate->pendingRestore());
            EXPECT_FALSE(state().lastApplyResult());
        }
        EXPECT_GT(desktop.accessibility().observersCreated(), 0u);
        EXPECT_EQ(recordedDisplays(fingerprint).size(), 1u);
        EXPECT_FALSE(delegate->store()->profile("old"));  // pruned after the skip too
        delegate.reset();
        desktop.quitApplication(100 + force);
    }
}

TEST_F(AppDelegateRestoreTest, HeadlessLaunchRestoresAndRecordsNothing) {
    desktop.setDisplays({SimDisplay::placeholder(9)}, false);
    seedProfile("old", {});
    ageProfile("old", 0);
    addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});

    launch();
    desktop.advance(2s);

    EXPECT_EQ(lines("apply"),
              std::vector<std::string>{"No real display attached - not restoring or recording"});
    EXPECT_FALSE(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"));
    EXPECT_FALSE(delegate->pendingRestore());
    EXPECT_EQ(desktop.accessibility().observersCreated(), 0u);
    EXPECT_TRUE(delegate->store()->profile("old"));
    EXPECT_EQ(delegate->store()->allProfiles().size(), 1u);

    // A deleted profile while headless changes nothing either.
    state().profileDeleted();
    desktop.runUntilIdle();
    EXPECT_EQ(delegate->store()->allProfiles().size(), 1u);
}

TEST_F(AppDelegateRestoreTest, BurstOfDisplayEventsGivesOneRestoreAfterTheLastSettles) {
    launch();
    const std::size_t launchLines = countLines("apply", "Applied profile");

    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    desktop.advance(1s);
    desktop.setDisplays({studioDisplay(), sideDisplay(-1920)});
    const std::string arranged = currentFingerprint();
    desktop.advance(1.4s);
    EXPECT_EQ(countLines("apply", "Applied profile"), launchLines);
    EXPECT_EQ(countLines("app", "Display configuration settled, reapplying profile"), 0u);

    desktop.advance(0.1s);
    EXPECT_EQ(countLines("app", "Display configuration settled, reapplying profile"), 1u);
    EXPECT_EQ(countLines("apply", "Applied profile " + arranged + " (displayChange):"), 1u);
    EXPECT_EQ(countLines("apply", "Applied profile"), launchLines + 1);
    EXPECT_GE(countLines("app", "Display configuration changed - waiting for it to settle"), 2u);
    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), arranged);
    EXPECT_EQ(recordedDisplays(arranged).size(), 2u);

    desktop.advance(5s);
    EXPECT_EQ(countLines("apply", "Applied profile"), launchLines + 1);
}

// Two saved windows whose applications start after launch: the first top-up
// restores one, the second (for the other) runs only once 3.0 s have passed
// since the first ran.
class AppDelegateTopUpTest : public AppDelegateRestoreTest,
                             public ::testing::WithParamInterface<double> {};

TEST_P(AppDelegateTopUpTest, TopUpsAreThrottledAndShrinkThePendingWindows) {
    const double gapSeconds = GetParam();
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.b", 0, Rect{100, 100, 600, 400}},
                              {"com.example.c", 0, Rect{800, 100, 600, 400}}});
    launch();
    EXPECT_EQ(pendingKeys(), (BundleIdSet{"com.example.b#0", "com.example.c#0"}));

    const SimWindowId b = addAppWithWindow(200, "com.example.b", Rect{0, 0, 600, 400});
    desktop.activateApplication(200);
    desktop.advance(0.59s);
    EXPECT_EQ(frameOf(b), (Rect{0, 0, 600, 400}));
    desktop.advance(0.01s);  // the first top-up runs now
    EXPECT_EQ(frameOf(b), (Rect{100, 100, 600, 400}));
    EXPECT_TRUE(hasLine("apply", "Applied profile " + fingerprint +
                                     " (topUp): saved=2 runningApps=1 observed=1 matched=1 "
                                     "applied=1 spaceFailures=0 failed=0"));
    EXPECT_EQ(pendingKeys(), BundleIdSet{"com.example.c#0"});
    EXPECT_TRUE(hasLine("apply", "  observed per running app: com.example.b:1"));

    // The next request falls due `gapSeconds` after the first top-up ran.
    const SimWindowId c = addAppWithWindow(300, "com.example.c", Rect{0, 0, 600, 400});
    desktop.advance(durationFromSeconds(gapSeconds - 0.6));
    desktop.activateApplication(300);
    desktop.advance(0.6s);

    const bool ran = gapSeconds >= 3.0;
    EXPECT_EQ(frameOf(c) == (Rect{800, 100, 600, 400}), ran);
    EXPECT_EQ(pendingKeys().empty(), ran);
    EXPECT_EQ(countLines("apply", "Applied profile " + fingerprint + " (topUp)"), ran ? 2u : 1u);
    // A top-up neither restarts capture's profile nor records the fingerprint anew.
    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), fingerprint);
}

INSTANTIATE_TEST_SUITE_P(GapAfterPreviousTopUp, AppDelegateTopUpTest, ::testing::Values(2.9, 3.0));

TEST_F(AppDelegateRestoreTest, SpaceSwitchAndActivationWithinTheDebounceGiveOneTopUp) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.b", 0, Rect{100, 100, 600, 400}},
                              {"com.example.b", 1, Rect{700, 100, 600, 400}}});
    launch();
    const SimWindowId first = addAppWithWindow(200, "com.example.b", Rect{0, 0, 600, 400});
    desktop.switchSpace(1, 12);
    desktop.advance(0.3s);
    desktop.activateApplication(200);
    desktop.advance(0.6s);
    EXPECT_EQ(frameOf(first), (Rect{100, 100, 600, 400}));
    EXPECT_EQ(countLines("apply", "Applied profile " + fingerprint + " (topUp)"), 1u);
    // The second window is still closed: its key stays until the next full restore.
    EXPECT_EQ(pendingKeys(), BundleIdSet{"com.example.b#1"});
}

TEST_F(AppDelegateRestoreTest, TopUpWithoutPendingWindowsSnapshotsOnlyAfterASpaceChange) {
    const std::string fingerprint = currentFingerprint();
    launch();
    ASSERT_TRUE(delegate->pendingRestore());
    EXPECT_TRUE(delegate->pendingRestore()->keys.empty());
    const auto savedWindows = [&] {
        return delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id).size();
    };
    EXPECT_EQ(savedWindows(), 0u);

    // An activation alone takes no snapshot.
    addAppWithWindow(200, "com.example.new", Rect{0, 0, 600, 400});
    desktop.activateApplication(200);
    desktop.advance(0.6s);
    EXPECT_EQ(savedWindows(), 0u);

    // A Space switch does, once.
    desktop.advance(3s);
    desktop.switchSpace(1, 12);
    desktop.advance(0.6s);
    EXPECT_EQ(savedWindows(), 1u);
    EXPECT_EQ(countLines("apply", "Applied profile"), 1u);  // only the launch restore
}

TEST_F(AppDelegateRestoreTest, FailedWindowsAreLoggedPublishedMarkedAndNotifiedAtMostEvery10s) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.fail.one", 0, Rect{100, 100, 600, 400}},
                              {"com.fail.two", 0, Rect{800, 100, 600, 400}}});
    const SimWindowId one = addAppWithWindow(100, "com.fail.one", Rect{0, 0, 600, 400});
    const SimWindowId two = addAppWithWindow(200, "com.fail.two", Rect{0, 0, 600, 400});
    desktop.window(one)->setErrors["AXPosition"] = AXError::cannotComplete;
    desktop.window(two)->setErrors["AXPosition"] = AXError::cannotComplete;
    platform.userDefaults.setBool("diag.forceApply", true);

    launch();  // t = 0

    const auto apply = lines("apply");
    ASSERT_FALSE(apply.empty());
    EXPECT_EQ(apply[0], "Applied profile " + fingerprint +
                            " (launch): saved=2 runningApps=2 observed=2 matched=2 applied=0 "
                            "spaceFailures=0 failed=2 [com.fail.one, com.fail.two]");
    ASSERT_TRUE(state().lastApplyResult());
    EXPECT_EQ(state().lastApplyResult()->failed, 2);
    EXPECT_EQ(statusTitle(), " \u26A0");
    ASSERT_EQ(desktop.notifications().requests().size(), 1u);
    const UNNotificationRequest& request = desktop.notifications().requests()[0];
    EXPECT_EQ(request.identifier, "apply.incomplete");
    EXPECT_EQ(request.content.title, Localized::string("apply.incomplete.title"));
    EXPECT_EQ(request.content.body, Localized::format("apply.incomplete.body", 2));
    EXPECT_NE(request.content.body.find('2'), std::string::npos);
    EXPECT_EQ(request.content.body.find('%'), std::string::npos);
    EXPECT_FALSE(request.content.sound);
    delegate->openSettings();
    EXPECT_EQ(state().selectedTab(), SettingsTab::status);

    // t = 4 + 1.5: failed again, within 10 s of the notification: none.
    desktop.advance(4s);
    desktop.setDisplays({studioDisplay()});
    desktop.advance(1.5s);
    EXPECT_EQ(countLines("apply", "Applied profile " + fingerprint + " (displayChange)"), 1u);
    EXPECT_EQ(desktop.notifications().requests().size(), 1u);

    // t = 9 + 1.5: more than 10 s after the last notification (the suppressed
    // one did not move that time).
    desktop.advance(3.5s);
    desktop.setDisplays({studioDisplay()});
    desktop.advance(1.5s);
    EXPECT_EQ(desktop.notifications().requests().size(), 2u);

    // A restore without failures replaces the result and lifts the mark.
    desktop.window(one)->setErrors.clear();
    desktop.window(two)->setErrors.clear();
    desktop.setDisplays({studioDisplay()});
    desktop.advance(1.5s);
    ASSERT_TRUE(state().lastApplyResult());
    EXPECT_EQ(state().lastApplyResult()->failed, 0);
    EXPECT_EQ(statusTitle(), "");
    EXPECT_EQ(desktop.notifications().requests().size(), 2u);
}

// A window manager stopped during a restore (SIGSTOP) carries out none of its
// sets. The restore counts those windows failed, and what the window manager
// does with them once it goes on again (the restore's frames, or a place of
// its own) is its doing, not a move of the user's to save.
TEST_F(AppDelegateRestoreTest, AFrozenWindowManagerFailsTheRestoreAndItsLateFramesAreNotSaved) {
    const std::string fingerprint = currentFingerprint();
    const Rect editorSaved{40, 50, 900, 700};
    const Rect viewerSaved{1000, 100, 600, 500};
    seedProfile(fingerprint,
                {{"com.example.editor", 0, editorSaved}, {"com.example.viewer", 0, viewerSaved}});
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    const SimWindowId viewer = addAppWithWindow(200, "com.example.viewer", Rect{0, 0, 600, 500});
    desktop.freezeWindowManager();

    launch();

    EXPECT_EQ(lines("apply").at(0),
              "Applied profile " + fingerprint +
                  " (launch): saved=2 runningApps=2 observed=2 matched=2 applied=0 "
                  "spaceFailures=0 failed=2 [com.example.editor, com.example.viewer]");
    EXPECT_EQ(frameOf(editor), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(desktop.notifications().requests().size(), 1u);
    const auto savedFrames = [&] {
        std::map<std::string, Rect> frames;
        for (const WindowState& saved :
             delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id)) {
            frames[saved.bundleId] = saved.frame();
        }
        return frames;
    };
    const std::map<std::string, Rect> restored{{"com.example.editor", editorSaved},
                                               {"com.example.viewer", viewerSaved}};

    // It goes on: the editor lands late, and the viewer then goes where the
    // window manager wants it (as awesome moves a window whose desktop it
    // changed).
    desktop.advance(1s);
    desktop.resumeWindowManager();
    desktop.moveWindow(viewer, Point{1080, 200});
    EXPECT_EQ(frameOf(editor), editorSaved);
    desktop.advance(3s);
    EXPECT_EQ(savedFrames(), restored);

    // Once the window manager has had its time, moves are the user's again.
    desktop.advance(2s);
    desktop.moveWindow(viewer, Point{700, 400});
    desktop.moveWindow(editor, Point{60, 80});
    desktop.advance(2s);
    EXPECT_EQ(savedFrames(),
              (std::map<std::string, Rect>{{"com.example.editor", Rect{60, 80, 900, 700}},
                                           {"com.example.viewer", Rect{700, 400, 600, 500}}}));
}

TEST_F(AppDelegateRestoreTest, RestoreCompletingWhileDisplaysSettleLeavesTheOldProfileAlone) {
    const std::string before = currentFingerprint();
    addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    delegate = std::make_unique<AppDelegate>(platform);
    delegate->applicationDidFinishLaunching();
    // Set-up has completed and queued the launch restore.
    ASSERT_TRUE(desktop.runUntil([&] { return delegate->store() != nullptr; }));
    // A second display arrives while the launch restore is still queued.
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    const std::string after = currentFingerprint();
    desktop.runUntilIdle();

    // The launch restore completed, but the desktop is mid-rearrangement:
    // nothing of the new arrangement is written into the launch profile and
    // capture has not started.
    EXPECT_EQ(countLines("apply", "Applied profile " + before + " (launch)"), 1u);
    EXPECT_TRUE(recordedDisplays(before).empty());
    EXPECT_EQ(desktop.accessibility().observersCreated(), 0u);

    // Nor does a profile deletion record or start anything meanwhile.
    state().profileDeleted();
    desktop.runUntilIdle();
    EXPECT_FALSE(delegate->store()->profile(after));
    EXPECT_EQ(desktop.accessibility().observersCreated(), 0u);

    // The settle's own restore does both.
    desktop.advance(1.5s);
    EXPECT_EQ(countLines("apply", "Applied profile " + after + " (displayChange)"), 1u);
    EXPECT_EQ(recordedDisplays(after).size(), 2u);
    EXPECT_TRUE(recordedDisplays(before).empty());
    EXPECT_GT(desktop.accessibility().observersCreated(), 0u);
}

// A slow restore: while it sets the first frame the display goes away and
// the settle delay passes; the stop for want of a display waits for the
// restore, which then neither starts capture nor records its displays.
TEST_F(AppDelegateRestoreTest, DisplayDecisionDuringARestoreWaitsAndLeavesCaptureAlone) {
    const std::string before = currentFingerprint();
    seedProfile(before, {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    bool unplugged = false;
    desktop.accessibility().setInterceptor = [&](const AXUIElement&,
                                                 std::string_view) -> std::optional<AXError> {
        if (!unplugged) {
            unplugged = true;
            desktop.setDisplays({SimDisplay::placeholder(9)});
            desktop.advance(2s);
        }
        return std::nullopt;
    };
    launch();
    desktop.accessibility().setInterceptor = nullptr;
    desktop.runUntilIdle();  // the completion, queued at the clock's new reading

    ASSERT_TRUE(unplugged);
    EXPECT_EQ(lines("apply"),
              (std::vector<std::string>{"Applied profile " + before +
                                            " (launch): saved=1 runningApps=1 observed=1 "
                                            "matched=1 applied=1 spaceFailures=0 failed=0",
                                        "  observed per running app: com.example.editor:1",
                                        "No real display attached - not restoring or recording"}));
    // Neither the placeholder display nor capture went into the old profile.
    // The restore ran to its end: its arrangement is the one last applied.
    EXPECT_TRUE(recordedDisplays(before).empty());
    EXPECT_EQ(desktop.accessibility().observersCreated(), 0u);
    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), before);
}

// The displays of the last restore come back while the restore for a
// short-lived arrangement is still moving windows. The settle used to skip
// them as unchanged and start capture at once: the windows stayed where the
// other restore put them, and that layout was saved into this profile.
TEST_F(AppDelegateRestoreTest, SettleBackToTheLastArrangementWaitsForTheRunningRestore) {
    const std::string single = currentFingerprint();
    const Rect home{40, 50, 900, 700};
    seedProfile(single, {{"com.example.editor", 0, home}});
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)}, false);
    const std::string dual = currentFingerprint();
    seedProfile(dual, {{"com.example.editor", 0, Rect{2700, 100, 800, 600}}});
    desktop.setDisplays({studioDisplay()}, false);
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    launch();
    ASSERT_EQ(frameOf(editor), home);

    // The side display comes; while its restore sets the first frame it goes
    // again, and that change settles before the restore is done.
    bool unplugged = false;
    desktop.accessibility().setInterceptor = [&](const AXUIElement&,
                                                 std::string_view) -> std::optional<AXError> {
        if (!unplugged) {
            unplugged = true;
            desktop.setDisplays({studioDisplay()});
            desktop.advance(2s);
        }
        return std::nullopt;
    };
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    desktop.advance(1.5s);
    desktop.accessibility().setInterceptor = nullptr;
    desktop.runUntilIdle();
    desktop.advance(5s);  // any capture flush

    ASSERT_TRUE(unplugged);
    EXPECT_EQ(countLines("apply", "Applied profile " + dual + " (displayChange)"), 1u);
    EXPECT_EQ(countLines("apply", "Displays unchanged since last restore"), 0u);
    EXPECT_EQ(countLines("apply", "Applied profile " + single + " (displayChange)"), 1u);
    EXPECT_EQ(frameOf(editor), home);
    const auto saved = delegate->store()->windowStates(delegate->store()->profile(single)->id);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].frame(), home);
    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), single);
    EXPECT_TRUE(recordedDisplays(dual).empty());
}

// A slow top-up after a Space switch: while it sets the first frame a second
// display arrives and the settle delay passes, so a restore for the new
// arrangement is queued before the top-up completes. The windows seen then
// are mid-rearrangement and stay out of the old profile.
TEST_F(AppDelegateRestoreTest, TopUpOvertakenByALaterDisplayDecisionTakesNoSnapshot) {
    const std::string before = currentFingerprint();
    seedProfile(before, {{"com.example.b", 0, Rect{100, 100, 600, 400}}});
    launch();
    ASSERT_EQ(pendingKeys(), BundleIdSet{"com.example.b#0"});
    addAppWithWindow(200, "com.example.b", Rect{0, 0, 600, 400});
    addAppWithWindow(300, "com.example.new", Rect{900, 100, 600, 400});
    std::string after;
    desktop.accessibility().setInterceptor = [&](const AXUIElement&,
                                                 std::string_view) -> std::optional<AXError> {
        if (after.empty()) {
            desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
            after = currentFingerprint();
            desktop.advance(2s);
        }
        return std::nullopt;
    };
    desktop.switchSpace(1, 12);
    desktop.advance(0.6s);
    desktop.accessibility().setInterceptor = nullptr;
    desktop.runUntilIdle();

    ASSERT_FALSE(after.empty());
    EXPECT_EQ(countLines("apply", "Applied profile " + before + " (topUp)"), 1u);
    EXPECT_EQ(countLines("apply", "Applied profile " + after + " (displayChange)"), 1u);
    const auto bundleIdsSaved = [&](const std::string& fingerprint) {
        std::vector<std::string> bundleIds;
        for (const WindowState& window :
             delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id)) {
            bundleIds.push_back(window.bundleId);
        }
        return bundleIds;
    };
    EXPECT_EQ(bundleIdsSaved(before), std::vector<std::string>{"com.example.b"});
    // The new arrangement's restore started capture, which saved it there.
    const auto saved = bundleIdsSaved(after);
    EXPECT_NE(std::find(saved.begin(), saved.end(), "com.example.new"), saved.end());
}

TEST_F(AppDelegateRestoreTest, ProfileDeletionRecreatesTheCurrentProfile) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.absent", 0, Rect{10, 10, 500, 400}}});
    launch();
    ASSERT_TRUE(delegate->pendingRestore());

    delegate->store()->deleteProfile(delegate->store()->profile(fingerprint)->id);
    state().profileDeleted();
    desktop.runUntilIdle();

    EXPECT_FALSE(delegate->pendingRestore());
    EXPECT_TRUE(delegate->store()->profile(fingerprint));
    EXPECT_EQ(recordedDisplays(fingerprint).size(), 1u);
}

// Regression: two monitors of one model (one EDID) shared one display row, so
// the profile named one monitor.
TEST_F(AppDelegateRestoreTest, IdenticalDisplaysAreRecordedARowEach) {
    const auto office = [](CGDirectDisplayID id, double originX) {
        SimDisplay display = SimDisplay::make(id, Rect{originX, 0, 1920, 1080}, 4268, 1);
        display.name = "Office24";
        return display;
    };
    desktop.setDisplays({office(1, 1920), office(2, 0)}, false);

    launch();

    std::vector<std::pair<std::string, std::int64_t>> rows;
    for (const DisplayConfig& display : recordedDisplays(currentFingerprint())) {
        EXPECT_EQ(display.name, "Office24");
        rows.emplace_back(display.displayIdentity, display.originX);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int64_t>>{{"4268-1", 0},
                                                                       {"4268-1#2", 1920}}));
}

// Top-ups leave alone what the user is arranging right now, and a top-up
// that set no frame is silent but still retires the windows it attempted.
TEST_F(AppDelegateRestoreTest, TopUpSkipsRecentlyMovedApplications) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.b", 0, Rect{100, 100, 600, 400}}});
    launch();
    desktop.launchApplication(SimApplication::make("com.example.b", 200));
    const SimWindowId b = desktop.addWindow(200, SimWindow::make(Rect{0, 0, 600, 400}));
    desktop.runUntilIdle();
    desktop.moveWindow(b, Point{50, 50});

    desktop.advance(1s);
    desktop.activateApplication(200);
    desktop.advance(0.6s);  // the move is 1.6 s old: skipped
    EXPECT_EQ(pendingKeys(), BundleIdSet{"com.example.b#0"});
    EXPECT_EQ(countLines("apply", "Applied profile " + fingerprint + " (topUp)"), 0u);

    desktop.advance(2.5s);
    desktop.activateApplication(200);
    desktop.advance(0.6s);  // 4.7 s: attempted
    EXPECT_TRUE(pendingKeys().empty());
}

// Capture records while a top-up runs: where the window manager puts a window
// the top-up set, while the top-up waits for it, is not the user's doing.
TEST_F(AppDelegateRestoreTest, WhatTheWindowManagerDoesWithATopUpsWindowIsNotSaved) {
    const std::string fingerprint = currentFingerprint();
    const Rect saved{100, 100, 600, 400};
    seedProfile(fingerprint, {{"com.example.b", 0, saved}});
    launch();
    desktop.launchApplication(SimApplication::make("com.example.b", 200));
    const SimWindowId b = desktop.addWindow(200, SimWindow::make(Rect{0, 0, 600, 400}));
    desktop.advance(4s);  // its creation is no recent move
    ASSERT_EQ(pendingKeys(), BundleIdSet{"com.example.b#0"});

    // The window manager takes the frame, then puts the window a place of
    // its own while the top-up waits to see it land.
    desktop.accessibility().unansweredSets.insert(b);
    desktop.activateApplication(200);
    platform.dispatch.mainQueue()->asyncAfter(std::chrono::milliseconds(800), [&] {
        desktop.moveWindow(b, Point{900, 500});
    });
    desktop.advance(0.6s);
    desktop.advance(3s);
    EXPECT_TRUE(pendingKeys().empty());  // attempted
    EXPECT_EQ(frameOf(b), (Rect{900, 500, 600, 400}));
    const auto rows = delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].frame(), saved);
    EXPECT_EQ(countLines("capture", "Captured com.example.b"), 0u);
}

TEST_F(AppDelegateRestoreTest, TopUpThatSetsNoFramePublishesNothingButRetiresItsKeys) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.fail.b", 0, Rect{100, 100, 600, 400}}});
    launch();
    ASSERT_TRUE(state().lastApplyResult());
    const ApplyResult launchResult = *state().lastApplyResult();
    int announcements = 0;
    QObject::connect(&state(), &AppState::stateChanged, [&] { ++announcements; });

    const SimWindowId b = addAppWithWindow(200, "com.fail.b", Rect{0, 0, 600, 400});
    desktop.window(b)->setErrors["AXPosition"] = AXError::cannotComplete;
    desktop.window(b)->setErrors["AXSize"] = AXError::cannotComplete;
    desktop.activateApplication(200);
    desktop.advance(0.6s);
    desktop.runUntilIdle();

    EXPECT_EQ(countLines("apply", "Applied profile " + fingerprint + " (topUp)"), 0u);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(state().lastApplyResult(), launchResult);
    EXPECT_TRUE(desktop.notifications().requests().empty());
    EXPECT_EQ(statusTitle(), "");
    EXPECT_TRUE(pendingKeys().empty());
}

TEST_F(AppDelegateRestoreTest, TopUpWithoutARealDisplayClearsThePendingWindowsAndSuspendsCapture) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.b", 0, Rect{100, 100, 600, 400}}});
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    launch();
    ASSERT_FALSE(pendingKeys().empty());
    const auto savedEditorFrame = [&]() -> std::optional<Rect> {
        for (const WindowState& window :
             delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id)) {
            if (window.bundleId == "com.example.editor") {
                return window.frame();
            }
        }
        return std::nullopt;
    };
    ASSERT_EQ(savedEditorFrame(), (Rect{300, 300, 800, 600}));
    const std::size_t applyLines = lines("apply").size();

    desktop.setDisplays({SimDisplay::placeholder(9)}, false);
    addAppWithWindow(200, "com.example.b", Rect{0, 0, 600, 400});
    desktop.activateApplication(200);
    desktop.advance(0.6s);

    const auto apply = lines("apply");
    ASSERT_EQ(apply.size(), applyLines + 1);
    EXPECT_EQ(apply.back(), "No real display attached - not restoring or recording");
    EXPECT_FALSE(delegate->pendingRestore());
    // Capture is suspended: a move is not recorded.
    desktop.moveWindow(editor, Point{10, 10});
    desktop.advance(2s);
    EXPECT_EQ(savedEditorFrame(), (Rect{300, 300, 800, 600}));
}

// The store fails under the queued launch restore: the summary still goes
// out with every count 0, and capture, the displays and the last fingerprint
// follow as after any full restore, but nothing is published.
TEST_F(AppDelegateRestoreTest, RestoreThatThrowsIsLoggedAndFollowedButNotPublished) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    delegate = std::make_unique<AppDelegate>(platform);
    delegate->applicationDidFinishLaunching();
    // The table goes once the store is open and the launch restore queued.
    ASSERT_TRUE(desktop.runUntil([&] { return delegate->store() != nullptr; }));
    {
        testing::RawDatabase raw(storePath().string());
        raw.exec("DROP TABLE windows");
    }
    desktop.runUntilIdle();

    const auto apply = lines("apply");
    ASSERT_FALSE(apply.empty());
    EXPECT_EQ(apply[0], "Applied profile " + fingerprint +
                            " (launch): saved=0 runningApps=0 observed=0 matched=0 applied=0 "
                            "spaceFailures=0 failed=0");
    EXPECT_EQ(delegate->pendingRestore(), (AppDelegate::PendingRestore{fingerprint, {}}));
    EXPECT_EQ(platform.userDefaults.stringForKey("apply.lastAppliedFingerprint"), fingerprint);
    EXPECT_GT(desktop.accessibility().observersCreated(), 0u);
    EXPECT_EQ(recordedDisplays(fingerprint).size(), 1u);
    EXPECT_FALSE(state().lastApplyResult());
    EXPECT_EQ(state().trackedWindowCount(), 0);
    EXPECT_TRUE(desktop.notifications().requests().empty());
}

// A Space switch while a display change settles: the snapshot waits, since
// the windows are still being moved by the system.
TEST_F(AppDelegateRestoreTest, SpaceSwitchWhileDisplaysSettleTakesNoSnapshot) {
    const std::string fingerprint = currentFingerprint();
    launch();
    const auto savedWindows = [&] {
        return delegate->store()->windowStates(delegate->store()->profile(fingerprint)->id).size();
    };
    addAppWithWindow(200, "com.example.new", Rect{0, 0, 600, 400});
    desktop.displaysFacility().postReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    desktop.runUntilIdle();
    desktop.switchSpace(1, 12);
    desktop.advance(0.6s);
    EXPECT_EQ(savedWindows(), 0u);
}

}  // namespace
}  // namespace tessarine
