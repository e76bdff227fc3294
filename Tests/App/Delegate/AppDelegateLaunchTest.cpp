// Start-up of the application delegate on the simulated desktop: the trust
// wait, set-up and its failure, the status item and its warning mark, the
// settings and log windows, and the login-item and watchdog-health handlers.
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QWidget>
#include <chrono>
#include <filesystem>

#include "AppDelegateFixture.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/System/DockPresence.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

class AppDelegateLaunchTest : public AppDelegateFixture {};

TEST_F(AppDelegateLaunchTest, TrustedLaunchCompletesSetUpAtOnce) {
    launch();

    EXPECT_TRUE(hasLine("app", "Accessibility already trusted, completing setup"));
    EXPECT_FALSE(delegate->isWaitingForTrust());
    EXPECT_TRUE(state().isAccessibilityTrusted());
    ASSERT_NE(delegate->store(), nullptr);
    EXPECT_EQ(state().store(), delegate->store());
    EXPECT_TRUE(std::filesystem::exists(storePath()));
    EXPECT_TRUE(hasLine("space", "SkyLightSpaceProvider initialized"));
    EXPECT_TRUE(state().isSpaceBindingAvailable());
    EXPECT_NE(delegate->captureEngine(), nullptr);
    EXPECT_NE(delegate->captureWatchdog(), nullptr);
    EXPECT_EQ(desktop.workspace().observerCount(WorkspaceNotification::activeSpaceDidChange), 1u);
    EXPECT_EQ(desktop.workspace().observerCount(WorkspaceNotification::didActivateApplication), 1u);

    // The status item: the bundled application icon, which the windows wear
    // too, two entries, no mark.
    const StatusItem& item = *delegate->statusItem();
    ASSERT_TRUE(item.image());
    EXPECT_EQ(item.image()->name, "MenuBarIcon");
    EXPECT_FALSE(item.image()->icon.pixmap(64, 64).isNull());
    EXPECT_EQ(item.image()->icon.cacheKey(),
              delegate->settingsWindowController()->window()->windowIcon().cacheKey());
    EXPECT_TRUE(item.image()->isTemplate);
    EXPECT_EQ(item.image()->size, 20);
    ASSERT_EQ(item.menu().size(), 2u);
    EXPECT_EQ(item.menu()[0].title, Localized::string("menu.settings"));
    EXPECT_EQ(item.menu()[0].keyEquivalent, ",");
    EXPECT_EQ(item.menu()[1].title, Localized::string("menu.quit"));
    EXPECT_EQ(item.menu()[1].keyEquivalent, "q");
    EXPECT_EQ(item.title(), "");

    // The settings window exists but stays hidden until asked for.
    QWidget* settings = delegate->settingsWindowController()->window();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle().toStdString(), Localized::string("settings.window.title"));
    EXPECT_EQ(settings->size(), QSize(640, 420));
}

TEST_F(AppDelegateLaunchTest, WithoutSpaceFunctionsBothEnginesRunWithoutSpaces) {
    desktop.skyLight().frameworkPresent = false;
    launch();
    EXPECT_TRUE(hasLine("space", "SkyLightSpaceProvider unavailable on this system"));
    EXPECT_FALSE(state().isSpaceBindingAvailable());
    EXPECT_NE(delegate->captureWatchdog(), nullptr);
    EXPECT_EQ(countLines("apply", "Applied profile"), 1u);
}

TEST_F(AppDelegateLaunchTest, TrustArrivingOnALaterPollCompletesSetUpThen) {
    desktop.accessibility().trusted = false;
    launch();
    EXPECT_TRUE(hasLine("app", "Accessibility not yet trusted, polling until granted"));
    EXPECT_TRUE(delegate->isWaitingForTrust());
    EXPECT_FALSE(state().isAccessibilityTrusted());
    EXPECT_EQ(delegate->store(), nullptr);

    // Nothing observes the displays yet.
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    desktop.advance(2s);
    EXPECT_EQ(countLines("app", "Display configuration changed"), 0u);
    EXPECT_TRUE(delegate->isWaitingForTrust());

    desktop.accessibility().trusted = true;
    desktop.advance(1.9s);
    EXPECT_EQ(delegate->store(), nullptr);
    desktop.advance(0.1s);
    EXPECT_TRUE(hasLine("app", "Accessibility trust granted, completing setup"));
    EXPECT_FALSE(delegate->isWaitingForTrust());
    EXPECT_TRUE(state().isAccessibilityTrusted());
    EXPECT_NE(delegate->store(), nullptr);
    EXPECT_NE(delegate->captureWatchdog(), nullptr);
    // Only the launch asked with the system prompt.
    EXPECT_EQ(desktop.accessibility().promptCount(), 1);

    // Polling has stopped: no second set-up.
    desktop.advance(4s);
    EXPECT_EQ(countLines("app", "Accessibility trust granted"), 1u);
}

TEST_F(AppDelegateLaunchTest, WhatKeepsTrustAwayIsSaidOnceAndPublishedUntilTrustArrives) {
    desktop.accessibility().trusted = false;
    desktop.accessibility().shortfall = AXTrustShortfall::noWindowManager;
    launch();
    EXPECT_TRUE(hasLine("app", "Accessibility not yet trusted, polling until granted"));
    EXPECT_EQ(state().trustShortfall(), AXTrustShortfall::noWindowManager);
    desktop.advance(6s);
    const char* noWindowManager =
        "No EWMH window manager is running: the root window has no _NET_SUPPORTING_WM_CHECK";
    const char* noClientList = "The window manager does not publish _NET_CLIENT_LIST";
    EXPECT_EQ(countLines("app", noWindowManager), 1u);

    // A window manager without a client list: the other part is said, once.
    desktop.accessibility().shortfall = AXTrustShortfall::noClientList;
    desktop.advance(6s);
    EXPECT_EQ(state().trustShortfall(), AXTrustShortfall::noClientList);
    EXPECT_EQ(countLines("app", noClientList), 1u);
    EXPECT_EQ(countLines("app", noWindowManager), 1u);

    desktop.accessibility().trusted = true;
    desktop.advance(2s);
    EXPECT_TRUE(state().isAccessibilityTrusted());
    EXPECT_EQ(state().trustShortfall(), AXTrustShortfall::none);
}

TEST_F(AppDelegateLaunchTest, OnlyTheBeginningOfADisplayChangeStartsTheSettle) {
    launch();
    desktop.displaysFacility().postReconfiguration(1, kCGDisplayAddFlag);
    desktop.displaysFacility().postReconfiguration(1, kCGDisplayRemoveFlag);
    desktop.advance(2s);
    EXPECT_EQ(countLines("app", "Display configuration changed"), 0u);
    desktop.displaysFacility().postReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    desktop.runUntilIdle();
    EXPECT_EQ(countLines("app", "Display configuration changed - waiting for it to settle"), 1u);
}

// Regression: quitting left the engines running while the process tore down
// what they use, and the moves not yet written were lost.
TEST_F(AppDelegateLaunchTest, QuittingSavesPendingMovesAndRunsNothingAfterwards) {
    const SimWindowId window =
        addAppWithWindow(100, "com.example.editor", Rect{100, 100, 800, 600});
    launch();
    desktop.advance(1s);
    desktop.moveWindow(window, Point{300, 300});
    desktop.runUntilIdle();

    // The Quit entry ends the event loop with status 0, and the entry point
    // then quits the delegate.
    QTimer::singleShot(0, [&] { delegate->statusItem()->menu()[1].action(); });
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    hang.start(10s);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    delegate->applicationWillTerminate();
    {
        SQLiteStore store(storePath().string());
        const auto profile = store.profile(currentFingerprint());
        ASSERT_TRUE(profile);
        ASSERT_EQ(store.windowStates(profile->id).size(), 1u);
        EXPECT_EQ(store.windowStates(profile->id)[0].frame(), (Rect{300, 300, 800, 600}));
    }
    EXPECT_TRUE(hasLine("app", "Quitting: capture and restores stopped"));

    // Neither a display change, nor a watchdog tick, nor a restore request runs.
    const std::size_t restoreLines = lines("apply").size();
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    delegate->applyCurrentProfile(AppDelegate::ApplyTrigger::displayChange, false);
    desktop.advance(60s);
    EXPECT_EQ(countLines("app", "Display configuration settled"), 0u);
    EXPECT_EQ(countLines("app", "watchdog: alive"), 0u);
    EXPECT_EQ(lines("apply").size(), restoreLines);
    delegate->applicationWillTerminate();
}

TEST_F(AppDelegateLaunchTest, StoreThatCannotBeOpenedKeepsTheInterfaceAndIsTriedAgain) {
    // A folder where the database file belongs.
    std::filesystem::create_directories(storePath());
    launch();

    const auto errors = desktop.log().entries();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const OSLogEntry& entry) {
        return entry.category == "app" && entry.level == static_cast<int>(OSLogEntryLevel::error) &&
               entry.message == "Failed to open SQLite store at " + storePath().string();
    }));
    EXPECT_EQ(state().criticalFailureMessage(), Localized::string("settings.status.dbOpenFailed"));
    EXPECT_EQ(statusTitle(), " \u26A0");
    EXPECT_EQ(delegate->store(), nullptr);
    EXPECT_EQ(state().store(), nullptr);
    EXPECT_EQ(delegate->captureEngine(), nullptr);
    EXPECT_EQ(delegate->captureWatchdog(), nullptr);

    // No observer was installed: a display change does nothing.
    desktop.setDisplays({studioDisplay(), sideDisplay(2560)});
    desktop.advance(2s);
    EXPECT_EQ(countLines("app", "Display configuration changed"), 0u);
    EXPECT_TRUE(lines("apply").empty());

    // The menu still opens the settings, on the Status tab.
    delegate->statusItem()->activateMenuEntry(0);
    EXPECT_EQ(state().selectedTab(), SettingsTab::status);
    EXPECT_TRUE(delegate->settingsWindowController()->window()->isVisible());
    EXPECT_EQ(desktop.workspace().activationCount(), 1);

    // Tried again and again, logged once; once the file can be made, set-up
    // completes.
    desktop.advance(60s);
    EXPECT_EQ(countLines("app", "Failed to open SQLite store at "), 1u);
    std::filesystem::remove(storePath());
    desktop.advance(31s);
    ASSERT_NE(delegate->store(), nullptr);
    EXPECT_TRUE(hasLine("app", "Opened SQLite store at " + storePath().string()));
    EXPECT_FALSE(state().criticalFailureMessage());
    EXPECT_EQ(statusTitle(), "");
    EXPECT_NE(delegate->captureWatchdog(), nullptr);
    EXPECT_EQ(countLines("apply", "Applied profile "), 1u);
}

// Window titles in the store were readable by every local user: the folder
// was made 0755 and the file 0644.
TEST_F(AppDelegateLaunchTest, StoreFolderAndFileAreTheOwnersAlone) {
    const auto modeOf = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    using std::filesystem::perms;
    const mode_t previous = umask(022);
    launch();
    EXPECT_EQ(modeOf(storePath().parent_path()), perms::owner_all);
    EXPECT_EQ(modeOf(storePath()), perms::owner_read | perms::owner_write);

    // What an earlier version left behind is tightened at the next start.
    delegate.reset();
    std::filesystem::permissions(storePath().parent_path(),
                                 perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec);
    std::filesystem::permissions(storePath(), perms::owner_read | perms::owner_write |
                                                  perms::group_read | perms::others_read);
    launch();
    EXPECT_EQ(modeOf(storePath().parent_path()), perms::owner_all);
    EXPECT_EQ(modeOf(storePath()), perms::owner_read | perms::owner_write);
    umask(previous);
}

// A data folder another user made first (or owns) could be read or
// replaced by that user: the store is never made below it.
TEST_F(AppDelegateLaunchTest, StoreIsNeverMadeBelowAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const std::filesystem::path data = desktop.dataFolder();
    ::chmod(data.c_str(), 0777);
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    launch();
    EXPECT_EQ(delegate->store(), nullptr);
    EXPECT_TRUE(
        hasLine("app", "Profile store error: " + data.string() + " belongs to another user"));
    EXPECT_EQ(state().criticalFailureMessage(), Localized::string("settings.status.dbOpenFailed"));
    EXPECT_FALSE(std::filesystem::exists(storePath().parent_path()));
    ASSERT_EQ(::chown(data.c_str(), ::geteuid(), ::getegid()), 0);
}

// A store locked by another program at start-up used to disable the
// application for the whole session.
TEST_F(AppDelegateLaunchTest, StoreLockedAtStartUpOpensOnceTheLockIsReleased) {
    seedProfile(currentFingerprint(), {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    {
        // Migrating an up-to-date file reads it: an exclusive lock stops that.
        testing::RawDatabase lock(storePath().string());
        lock.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
        launch();
        EXPECT_EQ(delegate->store(), nullptr);
        EXPECT_EQ(state().criticalFailureMessage(),
                  Localized::string("settings.status.dbOpenFailed"));
        EXPECT_EQ(statusTitle(), " ⚠");
        lock.exec("ROLLBACK");
    }
    desktop.advance(2s);

    ASSERT_NE(delegate->store(), nullptr);
    EXPECT_FALSE(state().criticalFailureMessage());
    EXPECT_EQ(statusTitle(), "");
    EXPECT_EQ(desktop.window(editor)->frame, (Rect{40, 50, 900, 700}));
    EXPECT_GT(desktop.accessibility().observersCreated(), 0u);
}

// A store that opens but cannot be written used to leave capture silent: no
// move saved, nothing logged, and the Status tab reading "Healthy".
TEST_F(AppDelegateLaunchTest, CaptureThatCannotSaveIsShownAndRecoversByItself) {
    enum class Cause { readOnlyFile, readOnlyFolder, unreadableProfileRow };
    const std::pair<Cause, const char*> cases[] = {
        {Cause::readOnlyFile, "read-only file"},
        {Cause::readOnlyFolder, "read-only folder"},
        {Cause::unreadableProfileRow, "unreadable profile row"},
    };
    std::int32_t pid = 100;
    for (const auto& [cause, name] : cases) {
        SCOPED_TRACE(name);
        const std::string fingerprint = currentFingerprint();
        seedProfile(fingerprint, {});
        // Unchanged displays: capture starts at launch, without a restore.
        rememberLastRestore(fingerprint);
        const SimWindowId window =
            addAppWithWindow(++pid, "com.example.editor", Rect{0, 0, 800, 600});
        std::optional<testing::ReadOnlyFile> readOnly;
        if (cause == Cause::unreadableProfileRow) {
            testing::RawDatabase(storePath().string())
                .exec("UPDATE profiles SET created_at = 'then'");
        } else {
            readOnly.emplace(cause == Cause::readOnlyFile ? storePath().string()
                                                          : storePath().parent_path().string());
            if (!readOnly->effective()) {
                GTEST_SKIP() << "cannot make a file read-only here";
            }
        }
        const std::size_t before = lines("capture").size();
        const auto linesSince = [&](const std::string& prefix) {
            const auto all = lines("capture");
            return std::count_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        };

        launch();
        desktop.moveWindow(window, Point{200, 150});
        desktop.advance(10s);
        EXPECT_EQ(state().captureFailureMessage(),
                  Localized::string("settings.status.captureSaveFailed"));
        EXPECT_EQ(statusTitle(), " \u26A0");
        EXPECT_EQ(delegate->statusItem()->problems(),
                  std::vector<std::string>{Localized::string("settings.status.captureSaveFailed")});
        EXPECT_EQ(linesSince("Capture cannot save to the profile store: "), 1);

        if (readOnly) {
            readOnly->restore();
        } else {
            testing::RawDatabase(storePath().string()).exec("UPDATE profiles SET created_at = 0");
        }
        desktop.advance(31s);
        EXPECT_FALSE(state().captureFailureMessage());
        EXPECT_EQ(statusTitle(), "");
        EXPECT_EQ(linesSince("Capture saves to the profile store again"), 1);
        const auto profile = delegate->store()->profile(fingerprint);
        ASSERT_TRUE(profile);
        const auto saved = delegate->store()->windowStates(profile->id);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].frame(), (Rect{200, 150, 800, 600}));

        delegate.reset();
        desktop.quitApplication(pid);
        std::filesystem::remove(storePath());
    }
}

// A sync tool removing the store file, or a backup moved over it, made every
// later save fail ("attempt to write a readonly database") until a restart,
// and the moves held for retry were thrown away at quit: 3 of 3 lost.
TEST_F(AppDelegateLaunchTest, StoreFileRemovedOrReplacedWhileRunningTakesTheMovesHeldForRetry) {
    const std::string fingerprint = currentFingerprint();
    const std::filesystem::path backup = storePath().parent_path() / "backup.db";
    std::int32_t pid = 100;
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a backup" : "removed");
        if (replaced) {
            // The backup knows other displays, under the id the running file
            // gave to these.
            SQLiteStore(backup.string()).upsertProfile("other-displays", "Elsewhere");
        }
        std::vector<std::pair<SimWindowId, Rect>> moved;
        for (int i = 0; i < 3; ++i) {
            ++pid;
            const SimWindowId window =
                addAppWithWindow(pid, "com.example.app" + std::to_string(i), Rect{0, 0, 800, 600});
            moved.emplace_back(window, Rect{100.0 * (i + 1), 200, 800, 600});
        }
        launch();
        desktop.advance(1s);

        // Saves fail for now: the moves are held for retry.
        testing::RawDatabase(storePath().string())
            .exec("ALTER TABLE windows RENAME TO windows_away");
        for (const auto& [window, frame] : moved) {
            desktop.moveWindow(window, frame.origin());
        }
        desktop.advance(3s);
        ASSERT_EQ(state().captureFailureMessage(),
                  Localized::string("settings.status.captureSaveFailed"));
        if (replaced) {
            std::filesystem::rename(backup, storePath());
        } else {
            std::filesystem::remove(storePath());
        }
        delegate->applicationWillTerminate();

        SQLiteStore store(storePath().string());
        const auto profile = store.profile(fingerprint);
        ASSERT_TRUE(profile);
        std::vector<Rect> saved;
        for (const WindowState& state : store.windowStates(profile->id)) {
            saved.push_back(state.frame());
        }
        std::sort(saved.begin(), saved.end(),
                  [](const Rect& a, const Rect& b) { return a.x < b.x; });
        EXPECT_EQ(saved, (std::vector<Rect>{moved[0].second, moved[1].second, moved[2].second}));
        if (replaced) {
            EXPECT_TRUE(store.windowStates(store.profile("other-displays")->id).empty());
        }
        EXPECT_EQ(countLines("app", "Reopened SQLite store at " + storePath().string() +
                                        ": the file was removed or replaced"),
                  replaced ? 2u : 1u);

        delegate.reset();
        for (std::int32_t quitting = pid - 2; quitting <= pid; ++quitting) {
            desktop.quitApplication(quitting);
        }
        std::filesystem::remove(storePath());
    }
}

// A table or column dropped in a user's sqlite3 session stayed missing: every
// start said the schema was current and capture failed on every move.
TEST_F(AppDelegateLaunchTest, MissingTablesAndColumnsAreRecreatedAtStartKeepingTheRows) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    testing::RawDatabase(storePath().string())
        .exec("DROP TABLE displays; ALTER TABLE windows DROP COLUMN title_hint");
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    launch();

    EXPECT_TRUE(hasLine("app", "Recreated missing table displays in the SQLite store"));
    EXPECT_TRUE(hasLine("app", "Added missing column windows.title_hint to the SQLite store"));
    // The saved window was kept, and restored.
    EXPECT_EQ(desktop.window(editor)->frame, (Rect{40, 50, 900, 700}));
    const auto profile = delegate->store()->profile(fingerprint);
    ASSERT_TRUE(profile);
    EXPECT_EQ(delegate->store()->displayConfigs(profile->id).size(), 1u);
    desktop.moveWindow(editor, Point{200, 150});
    desktop.advance(2s);
    const auto saved = delegate->store()->windowStates(profile->id);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].frame(), (Rect{200, 150, 900, 700}));
    EXPECT_FALSE(state().captureFailureMessage());
}

// The record of applied migrations dropped in a user's sqlite3 session made
// the next start run them all again, deleting every profile.
TEST_F(AppDelegateLaunchTest, ALostRecordOfMigrationsIsRebuiltAndSaidKeepingTheProfiles) {
    seedProfile(currentFingerprint(), {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    testing::RawDatabase(storePath().string()).exec("DROP TABLE tessarine_migrations");
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    launch();

    EXPECT_TRUE(hasLine("app",
                        "The record of applied migrations (tessarine_migrations) in the SQLite "
                        "store was missing or damaged - rebuilt from the tables present, keeping "
                        "every row"));
    EXPECT_TRUE(hasLine("app",
                        "Recorded migration v3-stable-fingerprint as applied without running it: "
                        "the SQLite store went through it before its record was lost"));
    EXPECT_EQ(desktop.window(editor)->frame, (Rect{40, 50, 900, 700}));
}

// Rows of windows whose profile went with a dropped profiles table are kept,
// but no profile made afterwards takes them over: they are neither shown nor
// restored.
TEST_F(AppDelegateLaunchTest, WindowsOfProfilesThatNoLongerExistAreNeverShownOrRestored) {
    const std::string fingerprint = currentFingerprint();
    seedProfile(fingerprint, {{"com.example.editor", 0, Rect{40, 50, 900, 700}}});
    testing::RawDatabase(storePath().string()).exec("DROP TABLE profiles");
    const SimWindowId editor =
        addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
    launch();

    EXPECT_TRUE(hasLine("app", "Recreated missing table profiles in the SQLite store"));
    EXPECT_EQ(desktop.window(editor)->frame, (Rect{300, 300, 800, 600}));
    const std::vector<ProfileSummary> listed = delegate->store()->allProfiles();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].profile.fingerprint, fingerprint);
    const auto shown = delegate->store()->windowStates(listed[0].profile.id);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].frame(), (Rect{300, 300, 800, 600}));
    testing::RawDatabase raw(storePath().string());
    EXPECT_EQ(raw.count("windows"), 2);
}

TEST_F(AppDelegateLaunchTest, StoredLastHealthyCaptureOlderThanAnHourIsReported) {
    struct Case {
        int ageSeconds;
        bool reported;
    };
    for (const Case c : {Case{3600, false}, Case{3601, true}}) {
        SCOPED_TRACE(c.ageSeconds);
        const Date stored = platform.clock.dateNow() - std::chrono::seconds(c.ageSeconds);
        platform.userDefaults.setDate("watchdog.lastHealthyCaptureAt", stored);
        launch();
        EXPECT_EQ(delegate->previousRunLastActiveAt(), stored);
        const std::string line =
            "watchdog: last healthy capture was " + std::to_string(c.ageSeconds) + "s ago";
        EXPECT_EQ(hasLine("app", line), c.reported);
        EXPECT_EQ(state().lastHealthyCaptureAt().has_value(), c.reported);
        delegate.reset();
    }
}

TEST_F(AppDelegateLaunchTest, FirstRunHasNoPreviousCaptureTime) {
    launch();
    EXPECT_FALSE(delegate->previousRunLastActiveAt());
    EXPECT_FALSE(state().lastHealthyCaptureAt());
    EXPECT_EQ(countLines("app", "watchdog:"), 0u);
}

TEST_F(AppDelegateLaunchTest, LoginItemOutcomesBecomeLinesMessagesAndTheMark) {
    launch();
    struct Case {
        LoginItem::Outcome outcome;
        const char* line;  // "" for none
        std::optional<std::string> message;
        const char* title;
    };
    const Case cases[] = {
        {LoginItem::Outcome::unchanged(), "", std::nullopt, "sentinel"},
        {LoginItem::Outcome::reRegistered(),
         "Launch at login was lost by the system - re-registered", std::nullopt, ""},
        {LoginItem::Outcome::needsApproval(),
         "Launch at login was lost by the system and needs approval in Login Items",
         Localized::string("settings.status.loginItem.needsApproval"), " \u26A0"},
        {LoginItem::Outcome::failed("service refused"),
         "Launch at login was lost by the system, re-register failed: service refused",
         Localized::string("settings.status.loginItem.failed"), " \u26A0"},
    };
    for (const Case& c : cases) {
        state().setLoginItemMessage(std::nullopt);
        delegate->statusItem()->setTitle("sentinel");
        const std::size_t before = lines("app").size();
        delegate->handleLoginItemOutcome(c.outcome);
        const auto after = lines("app");
        if (*c.line == '\0') {
            EXPECT_EQ(after.size(), before);
        } else {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back(), c.line);
        }
        EXPECT_EQ(state().loginItemMessage(), c.message);
        EXPECT_EQ(statusTitle(), c.title);
    }
}

TEST_F(AppDelegateLaunchTest, WatchdogHealthIsHandledOnTheMainQueue) {
    launch();
    const Date healthyAt = platform.clock.dateNow() - 30s;
    platform.userDefaults.setDate("watchdog.lastHealthyCaptureAt", healthyAt);

    delegate->handleWatchdogHealth(CaptureWatchdog::Health::blindPermission);
    EXPECT_FALSE(state().captureHealthMessage());  // not before the main queue runs
    desktop.runUntilIdle();
    EXPECT_EQ(state().captureHealthMessage(), Localized::string("watchdog.blind.permission"));
    EXPECT_EQ(statusTitle(), " \u26A0");

    // Recovering keeps the message and recomputes the mark.
    delegate->statusItem()->setTitle("");
    delegate->handleWatchdogHealth(CaptureWatchdog::Health::recovering);
    desktop.runUntilIdle();
    EXPECT_EQ(state().captureHealthMessage(), Localized::string("watchdog.blind.permission"));
    EXPECT_EQ(statusTitle(), " \u26A0");

    delegate->handleWatchdogHealth(CaptureWatchdog::Health::blindObservers);
    desktop.runUntilIdle();
    EXPECT_EQ(state().captureHealthMessage(), Localized::string("watchdog.blind.observers"));

    delegate->handleWatchdogHealth(CaptureWatchdog::Health::healthy);
    desktop.runUntilIdle();
    EXPECT_FALSE(state().captureHealthMessage());
    EXPECT_EQ(state().lastHealthyCaptureAt(), healthyAt);
    EXPECT_EQ(statusTitle(), "");
}

TEST_F(AppDelegateLaunchTest, ReopenOpensSettingsOnlyWithoutAVisibleWindow) {
    launch();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_FALSE(state().selectedTab());
    EXPECT_FALSE(delegate->settingsWindowController()->window()->isVisible());

    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(state().selectedTab(), SettingsTab::general);
    EXPECT_TRUE(delegate->settingsWindowController()->window()->isVisible());
}

// An XEmbed tray (trayer, stalonetray) shows the icon as a top-level widget
// of ours; counting it as a visible window made a second start do nothing.
// A minimized window is not on screen either, and comes back restored.
TEST_F(AppDelegateLaunchTest, ReopenCountsOnlyTheSettingsAndLogWindowsOnScreen) {
    launch();
    QWidget trayIconWidget;
    trayIconWidget.show();
    EXPECT_FALSE(delegate->hasVisibleWindows());
    delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows());
    QWidget* settings = delegate->settingsWindowController()->window();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(delegate->hasVisibleWindows());

    settings->showMinimized();
    EXPECT_FALSE(delegate->hasVisibleWindows());
    delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->isMinimized());

    settings->close();
    state().showLogs();
    EXPECT_TRUE(delegate->hasVisibleWindows());
}

// Without a tray nothing of the application could be reached: no menu, no
// Quit, no warning mark.
TEST_F(AppDelegateLaunchTest, WithoutATrayTheTaskbarEntryAndTheSettingsWindowStandIn) {
    AppDelegate::applyStartupActivationPolicy(platform);
    launch([] { return false; });
    QWidget* settings = delegate->settingsWindowController()->window();
    // A panel started with the session may still bring its tray up.
    desktop.advance(4s);
    EXPECT_FALSE(delegate->isTrayMissing());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::accessory);

    desktop.advance(1s);
    EXPECT_TRUE(delegate->isTrayMissing());
    EXPECT_TRUE(hasLine("app",
                        "No system tray is available: showing a taskbar entry and the settings "
                        "window instead"));
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(settings->isVisible());
    // The menu's other entries sit in the window: Quit, with its key.
    QWidget* row = delegate->settingsWindowController()->menuRow();
    EXPECT_TRUE(row->isVisibleTo(settings));
    const auto buttons = row->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text().toStdString(), Localized::string("menu.quit"));
    EXPECT_EQ(buttons[0]->shortcut(), QKeySequence("Ctrl+Q"));
    state().setLanguageOverride(AppLanguage::es);
    const auto retitled = row->findChildren<QPushButton*>();
    ASSERT_EQ(retitled.size(), 1);
    EXPECT_EQ(retitled[0]->text().toStdString(), Localized::string("menu.quit"));

    // Turning the taskbar entry off would leave a minimized window unreachable.
    state().setShowInDock(false);
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::regular);

    // The mark shows on the taskbar entry's icon.
    const qint64 plain = QApplication::windowIcon().cacheKey();
    state().setCaptureHealthMessage("Window moves are lost.");
    delegate->refreshStatusBadge();
    EXPECT_NE(QApplication::windowIcon().cacheKey(), plain);
    state().setCaptureHealthMessage(std::nullopt);
    delegate->refreshStatusBadge();
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), plain);

    delegate.reset();
    EXPECT_FALSE(DockPresence::isTrayMissing());
}

TEST_F(AppDelegateLaunchTest, ATrayAppearingDuringTheWaitLeavesEverythingAsUsual) {
    AppDelegate::applyStartupActivationPolicy(platform);
    bool trayUp = false;
    launch([&] { return trayUp; });
    desktop.advance(3s);
    trayUp = true;
    desktop.advance(10s);
    EXPECT_FALSE(delegate->isTrayMissing());
    EXPECT_FALSE(delegate->settingsWindowController()->window()->isVisible());
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(delegate->settingsWindowController()->menuRow()->isVisibleTo(
        delegate->settingsWindowController()->window()));
}

// The tray menu shows Ctrl+, and Ctrl+Q beside its entries; only an open
// menu heard them.
TEST_F(AppDelegateLaunchTest, TheMenuKeysWorkInTheSettingsAndLogWindows) {
    launch();
    state().showLogs();
    QWidget* logs = delegate->logWindowController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(logs));
    QWidget* settings = delegate->settingsWindowController()->window();
    ASSERT_FALSE(settings->isVisible());
    QTest::keyClick(logs, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settings->isVisible());

    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    // Quit ends the running event loop; one still running later missed it.
    QTimer::singleShot(0, settings,
                       [settings] { QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier); });
    QTimer missed;
    missed.setSingleShot(true);
    QObject::connect(&missed, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    missed.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(AppDelegateLaunchTest, EscapeAndControlWCloseTheSettingsAndLogWindows) {
    seedProfile(currentFingerprint(), {{"com.example.editor", 0, Rect{0, 0, 800, 600}}});
    launch();
    delegate->openSettings();
    QWidget* settings = delegate->settingsWindowController()->window();
    ASSERT_TRUE(settings->isVisible());
    // Pressed in a control of the window, which leaves the key alone.
    auto* control = settings->findChild<QCheckBox*>();
    ASSERT_NE(control, nullptr);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(settings->isVisible());

    // Escape in a profile's rename field ends the renaming, not the window.
    delegate->openSettings();
    state().setSelectedTab(SettingsTab::profiles);
    // The stack shows its new pane from the event loop; the pane reads its
    // list on the store queue, and its rows show from the event loop.
    QCoreApplication::processEvents();
    desktop.runUntilIdle();
    QCoreApplication::processEvents();
    const auto shown = [settings](auto* widget) { return widget->isVisibleTo(settings); };
    const auto renames = settings->findChildren<QToolButton*>("renameButton");
    const auto rename = std::find_if(renames.begin(), renames.end(), shown);
    ASSERT_NE(rename, renames.end());
    (*rename)->click();
    const auto fields = settings->findChildren<QLineEdit*>("renameField");
    const auto found = std::find_if(fields.begin(), fields.end(), shown);
    ASSERT_NE(found, fields.end());
    QLineEdit* field = *found;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisibleTo(settings));
    EXPECT_TRUE(settings->isVisible());
    settings->close();

    state().showLogs();
    QWidget* logs = delegate->logWindowController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(logs));
    QTest::keyClick(logs, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(logs->isVisible());

    // General again: a pane built afresh.
    delegate->openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    control = settings->findChild<QCheckBox*>();
    ASSERT_NE(control, nullptr);
    QTest::keyClick(control, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings->isVisible());
}

TEST_F(AppDelegateLaunchTest, FailedWindowsOfTheLastRestoreOpenTheStatusTab) {
    launch();
    ApplyResult result;
    result.failed = 1;
    result.failedWindows = {FailedWindow{"com.example.editor", std::nullopt}};
    state().setLastApplyResult(result);
    delegate->openSettings();
    EXPECT_EQ(state().selectedTab(), SettingsTab::status);
    // The tooltip names the problem, with any message present after it.
    state().setLoginItemMessage(Localized::string("settings.status.loginItem.failed"));
    delegate->refreshStatusBadge();
    EXPECT_EQ(delegate->statusItem()->problems(),
              (std::vector<std::string>{Localized::string("apply.incomplete.title"),
                                        Localized::string("settings.status.loginItem.failed")}));
    state().setLoginItemMessage(std::nullopt);

    // A message cleared elsewhere leaves the mark until the next recomputation.
    state().setLastApplyResult(ApplyResult{});
    delegate->refreshStatusBadge();
    EXPECT_EQ(statusTitle(), "");
    delegate->openSettings();
    EXPECT_EQ(state().selectedTab(), SettingsTab::general);
}

TEST_F(AppDelegateLaunchTest, AnyPresentMessageFlagsAProblemEvenWhenEmpty) {
    launch();
    const std::vector<std::pair<const char*, void (AppState::*)(std::optional<std::string>)>>
        messages = {{"critical", &AppState::setCriticalFailureMessage},
                    {"captureHealth", &AppState::setCaptureHealthMessage},
                    {"captureFailure", &AppState::setCaptureFailureMessage},
                    {"loginItem", &AppState::setLoginItemMessage}};
    for (const auto& [name, set] : messages) {
        SCOPED_TRACE(name);
        (state().*set)(std::string());
        delegate->refreshStatusBadge();
        EXPECT_EQ(statusTitle(), " \u26A0");
        // Nothing to name in the tooltip: the mark alone.
        EXPECT_TRUE(delegate->statusItem()->problems().empty());
        (state().*set)(std::string("Something is wrong."));
        delegate->refreshStatusBadge();
        EXPECT_EQ(delegate->statusItem()->problems(),
                  std::vector<std::string>{"Something is wrong."});
        delegate->openSettings();
        EXPECT_EQ(state().selectedTab(), SettingsTab::status);

        (state().*set)(std::nullopt);
        delegate->refreshStatusBadge();
        EXPECT_EQ(statusTitle(), "");
        delegate->openSettings();
        EXPECT_EQ(state().selectedTab(), SettingsTab::general);
    }
}

// An open log window kept its language until its next refresh.
TEST_F(AppDelegateLaunchTest, ChangingTheLanguageRetitlesTheMenuAndAnOpenLogWindow) {
    launch();
    state().showLogs();
    QWidget* logs = delegate->logWindowController()->window();
    const auto refreshText = [logs] {
        return logs->findChild<QPushButton*>("refresh")->text().toStdString();
    };
    const std::string english = delegate->statusItem()->menu()[0].title;
    state().setLanguageOverride(AppLanguage::ru);
    const std::string russian = delegate->statusItem()->menu()[0].title;
    EXPECT_NE(russian, english);
    EXPECT_EQ(russian, Localized::string("menu.settings"));
    EXPECT_EQ(delegate->statusItem()->menu()[1].title, Localized::string("menu.quit"));
    EXPECT_FALSE(delegate->statusItem()->isMenuRightToLeft());
    EXPECT_EQ(logs->windowTitle().toStdString(), Localized::string("settings.logs.window.title"));
    EXPECT_EQ(refreshText(), Localized::string("settings.logs.refresh"));
    EXPECT_EQ(refreshText(), "Обновить");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // Persian is written right to left: the menu and the window are mirrored,
    // also a menu the tray draws itself, which takes the application's
    // direction.
    state().setLanguageOverride(AppLanguage::fa);
    EXPECT_TRUE(delegate->statusItem()->isMenuRightToLeft());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(refreshText(), Localized::string("settings.logs.refresh"));
    EXPECT_EQ(logs->layoutDirection(), Qt::RightToLeft);
}

TEST_F(AppDelegateLaunchTest, LogWindowIsBuiltOnFirstUseAndKept) {
    launch();
    EXPECT_EQ(delegate->logWindowController(), nullptr);
    state().showLogs();
    LogWindowController* first = delegate->logWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_EQ(first->window()->size(), QSize(720, 460));
    state().showLogs();
    EXPECT_EQ(delegate->logWindowController(), first);
    EXPECT_EQ(desktop.workspace().activationCount(), 2);
}

TEST_F(AppDelegateLaunchTest, StartUpActivationPolicyFollowsTheDockSetting) {
    AppDelegate::applyStartupActivationPolicy(platform);
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::accessory);
    platform.userDefaults.setBool("general.showInDock", true);
    AppDelegate::applyStartupActivationPolicy(platform);
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::regular);
}

}  // namespace
}  // namespace tessarine
