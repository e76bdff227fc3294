// AppState: initial values read once from the stored settings, every
// published assignment announced, and the three persisted settings written
// through on every assignment.
#include "TessarineApp/Delegate/AppState.h"

#include <QSignalSpy>
#include <functional>
#include <vector>

#include "Support/SimDesktopFixture.h"
#include "TessarineApp/Localization/Localized.h"

namespace tessarine {
namespace {

// Fixture whose SimDesktopFixture base supplies the platform user defaults and the simulated
// desktop that AppState reads and writes; the two counters record how often the delegate callbacks
// run.
class AppStateTest : public SimDesktopFixture {
  protected:
    // Builds a state whose show-logs and profile-deleted callbacks bump the fixture counters, so a
    // test can count calls without a real delegate.
    AppState makeState(bool launchAtLogin = false) {
        return AppState(
            launchAtLogin, [this] { ++showLogsCalls; }, [this] { ++profileDeletedCalls; });
    }
    int showLogsCalls = 0;
    int profileDeletedCalls = 0;
};

// With nothing stored, each setting takes its default: system language, no dock icon, a month of
// retention, and every optional value empty.
TEST_F(AppStateTest, FreshStateWithoutStoredSettings) {
    // Both callbacks are null here; the calls at the end check that an absent callback is
    // tolerated.
    AppState state(false, nullptr, nullptr);
    EXPECT_EQ(state.languageOverride(), AppLanguage::system);
    EXPECT_FALSE(state.showInDock());
    EXPECT_EQ(state.retentionPeriod(), RetentionPeriod::month);
    EXPECT_FALSE(state.selectedTab());
    EXPECT_FALSE(state.isAccessibilityTrusted());
    EXPECT_EQ(state.trackedWindowCount(), 0);
    EXPECT_FALSE(state.lastApplyResult());
    EXPECT_FALSE(state.isSpaceBindingAvailable());
    EXPECT_FALSE(state.loginItemMessage());
    EXPECT_FALSE(state.criticalFailureMessage());
    EXPECT_FALSE(state.captureHealthMessage());
    EXPECT_FALSE(state.lastHealthyCaptureAt());
    EXPECT_EQ(state.store(), nullptr);
    // Callbacks that are absent do nothing.
    state.showLogs();
    state.profileDeleted();
}

// Stored values are taken when the state is built, not looked up again on each read.
TEST_F(AppStateTest, ReadsStoredSettingsOnceAtConstruction) {
    platform.userDefaults.setString("settings.languageOverride", "fa");
    platform.userDefaults.setBool("general.showInDock", true);
    platform.userDefaults.setString("profiles.retentionPeriod", "never");
    // Launch at login comes from the constructor argument, not from the stored settings.
    AppState state = makeState(true);
    EXPECT_EQ(state.languageOverride(), AppLanguage::fa);
    EXPECT_TRUE(state.showInDock());
    EXPECT_EQ(state.retentionPeriod(), RetentionPeriod::never);
    EXPECT_TRUE(state.isLaunchAtLoginEnabled());

    // A stored value changed after construction does not reach the state: the retention period
    // stays never.
    platform.userDefaults.setString("profiles.retentionPeriod", "week");
    EXPECT_EQ(state.retentionPeriod(), RetentionPeriod::never);
}

// Setters announce even when the new value equals the old one, through their own signal and
// through stateChanged alike.
TEST_F(AppStateTest, EveryAssignmentIsAnnouncedAlsoWithTheSameValue) {
    AppState state = makeState();
    // Each case pairs a setter with the signal it must emit; the signal is a member pointer so
    // QSignalSpy can watch it.
    struct Case {
        const char* name;
        void (AppState::*signal)();
        std::function<void()> assign;
    };
    // Most cases assign the value the state already holds (0, false, nullopt, system, month), so a
    // setter that skipped equal values would fail here.
    const std::vector<Case> cases = {
        {"selectedTab", &AppState::selectedTabChanged,
         [&] { state.setSelectedTab(SettingsTab::status); }},
        {"accessibilityTrusted", &AppState::accessibilityTrustedChanged,
         [&] { state.setAccessibilityTrusted(true); }},
        {"trackedWindowCount", &AppState::trackedWindowCountChanged,
         [&] { state.setTrackedWindowCount(0); }},
        {"lastApplyResult", &AppState::lastApplyResultChanged,
         [&] { state.setLastApplyResult(ApplyResult{}); }},
        {"spaceBindingAvailable", &AppState::spaceBindingAvailableChanged,
         [&] { state.setSpaceBindingAvailable(false); }},
        {"launchAtLoginEnabled", &AppState::launchAtLoginEnabledChanged,
         [&] { state.setLaunchAtLoginEnabled(false); }},
        {"loginItemMessage", &AppState::loginItemMessageChanged,
         [&] { state.setLoginItemMessage(std::nullopt); }},
        {"criticalFailureMessage", &AppState::criticalFailureMessageChanged,
         [&] { state.setCriticalFailureMessage("db"); }},
        {"captureHealthMessage", &AppState::captureHealthMessageChanged,
         [&] { state.setCaptureHealthMessage(""); }},
        {"lastHealthyCaptureAt", &AppState::lastHealthyCaptureAtChanged,
         [&] { state.setLastHealthyCaptureAt(std::nullopt); }},
        {"languageOverride", &AppState::languageOverrideChanged,
         [&] { state.setLanguageOverride(AppLanguage::system); }},
        {"showInDock", &AppState::showInDockChanged, [&] { state.setShowInDock(false); }},
        {"retentionPeriod", &AppState::retentionPeriodChanged,
         [&] { state.setRetentionPeriod(RetentionPeriod::month); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each case, so counts do not carry over from the previous setter.
        QSignalSpy own(&state, c.signal);
        QSignalSpy any(&state, &AppState::stateChanged);
        // The second assignment changes nothing, yet it must still emit, giving a count of 2 on
        // both spies.
        c.assign();
        c.assign();
        EXPECT_EQ(own.count(), 2);
        EXPECT_EQ(any.count(), 2);
    }
    // These checks show that the setters also stored the values they were given.
    EXPECT_EQ(state.selectedTab(), SettingsTab::status);
    EXPECT_EQ(state.criticalFailureMessage(), "db");
    // An empty message is still a present message.
    EXPECT_EQ(state.captureHealthMessage(), "");
}

TEST_F(AppStateTest, LanguageIsPersistedAndAnnouncedToTheMenuOnEveryAssignment) {
    AppState state = makeState();
    // Without a languageChanged callback the assignment still writes "ru" to the stored settings.
    state.setLanguageOverride(AppLanguage::ru);  // no languageChanged yet: nothing to call
    EXPECT_EQ(platform.userDefaults.stringForKey("settings.languageOverride"), "ru");

    int menuRebuilds = 0;
    AppLanguage seen = AppLanguage::system;
    // The callback reads Localized::languageOverride when it runs, recording what a menu rebuild
    // would see.
    state.setLanguageChanged([&] {
        ++menuRebuilds;
        seen = Localized::languageOverride();
    });
    // Assigning ru again still triggers a rebuild, so the two assignments give two calls.
    state.setLanguageOverride(AppLanguage::ru);
    state.setLanguageOverride(AppLanguage::system);
    EXPECT_EQ(menuRebuilds, 2);
    // The choice is stored before the menu is told.
    EXPECT_EQ(seen, AppLanguage::system);
    EXPECT_EQ(platform.userDefaults.stringForKey("settings.languageOverride"), "system");
}

// Writes and side effects happen on every call, including setShowInDock(false) over a false
// default.
TEST_F(AppStateTest, DockAndRetentionChoicesWriteThroughEvenWhenUnchanged) {
    AppState state = makeState();
    state.setShowInDock(false);
    state.setShowInDock(true);
    // Lets queued desktop work finish before the policy changes are checked.
    desktop.runUntilIdle();
    EXPECT_EQ(platform.userDefaults.boolForKey("general.showInDock"), true);
    // Each assignment gives one policy change in call order (false gives accessory, true gives
    // regular) and one activation, so the count is 2.
    EXPECT_EQ(
        desktop.workspace().policyChanges(),
        (std::vector<ActivationPolicy>{ActivationPolicy::accessory, ActivationPolicy::regular}));
    EXPECT_EQ(desktop.workspace().activationCount(), 2);

    // Month equals the default, yet it is still written out.
    state.setRetentionPeriod(RetentionPeriod::month);
    EXPECT_EQ(platform.userDefaults.stringForKey("profiles.retentionPeriod"), "month");
    state.setRetentionPeriod(RetentionPeriod::twoWeeks);
    EXPECT_EQ(platform.userDefaults.stringForKey("profiles.retentionPeriod"), "twoWeeks");
}

// One showLogs and two profileDeleted calls must give counts of 1 and 2: each call is forwarded
// exactly once.
TEST_F(AppStateTest, CallbacksReachTheDelegate) {
    AppState state = makeState();
    state.showLogs();
    state.profileDeleted();
    state.profileDeleted();
    EXPECT_EQ(showLogsCalls, 1);
    EXPECT_EQ(profileDeletedCalls, 2);
}

}  // namespace
}  // namespace tessarine
