// The simulated desktop beyond accessibility: displays and their change
// reports, Spaces, the on-screen window list, workspace notifications, and
// the login service, notifications, log store, defaults and data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// Scripted displays become screens in the order given, with their frames copied. visibleFrame
// defaults to the frame, and a display with hasScreenNumber false has no screen-number entry in
// its device description.
TEST(SimDisplaysTest, ScreensAndDisplayFactsFollowTheScriptedDisplays) {
    SimDesktop sim;
    SimDisplay builtIn = SimDisplay::make(1, Rect{0, 0, 1440, 900}, 1552, 41000, 7);
    builtIn.builtIn = true;
    builtIn.pixelsWide = 2880;
    builtIn.pixelsHigh = 1800;
    builtIn.visibleFrame = Rect{0, 0, 1440, 875};
    SimDisplay external = SimDisplay::make(2, Rect{-1920, 900, 1920, 1080}, 4268, 41234);
    external.hasScreenNumber = false;
    sim.setDisplays({builtIn, external}, false);

    Displays& displays = sim.platform().displays;
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1440, 875}));
    ASSERT_NE(screens[0].deviceDescription.find(kNSScreenNumberKey), nullptr);
    EXPECT_EQ(screens[0].deviceDescription.find(kNSScreenNumberKey)->uint32Value(), 1u);
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame) << "visible frame defaults to the frame";
    EXPECT_EQ(screens[1].deviceDescription.find(kNSScreenNumberKey), nullptr);

    // The CGDisplay queries look up the scripted vendor, model, serial and pixel counts by display
    // id.
    EXPECT_TRUE(displays.CGDisplayIsBuiltin(1));
    EXPECT_EQ(displays.CGDisplayVendorNumber(1), 1552u);
    EXPECT_EQ(displays.CGDisplaySerialNumber(1), 7u);
    EXPECT_EQ(displays.CGDisplayPixelsWide(1), 2880u);
    EXPECT_EQ(displays.CGDisplayModelNumber(2), 41234u);
    EXPECT_EQ(displays.CGDisplayPixelsHigh(2), 1080u);
    // A display that is gone reads as zero.
    EXPECT_EQ(displays.CGDisplayVendorNumber(99), 0u);
    EXPECT_FALSE(displays.CGDisplayIsBuiltin(99));

    // placeholder(id) fills in fixed vendor and model numbers and a zero serial; the test pins
    // those exact values.
    const SimDisplay placeholder = SimDisplay::placeholder(3);
    EXPECT_EQ(placeholder.vendor, 1970170734u);
    EXPECT_EQ(placeholder.model, 1986622068u);
    EXPECT_EQ(placeholder.serial, 0u);
}

// When display 1 is replaced by display 2, both displays first report flags 1. Then the old one
// reports 32 and the new one 16, and only after these do the screen-parameter observers run.
// Everything arrives through the main queue.
TEST(SimDisplaysTest, ADisplayChangeReportsBeginThenOutcomeThenScreenParameters) {
    SimDesktop sim;
    sim.setDisplays({SimDisplay::make(1, Rect{0, 0, 1440, 900})}, false);
    std::vector<std::string> reports;
    int userInfo = 0;
    Displays& displays = sim.platform().displays;
    EXPECT_EQ(displays.CGDisplayRegisterReconfigurationCallback(
                  [&](CGDirectDisplayID id, CGDisplayChangeSummaryFlags flags, void* info) {
                      EXPECT_EQ(info, &userInfo);
                      EXPECT_TRUE(sim.platform().dispatch.isMainThread());
                      reports.push_back(std::to_string(id) + ":" + std::to_string(flags));
                  },
                  &userInfo),
              kCGErrorSuccess);
    // The observer reads the screens at delivery time, so "screens:1" shows the new display set is
    // already in place when it runs.
    displays.addScreenParametersObserver([&] {
        reports.push_back("screens:" + std::to_string(sim.platform().displays.screens().size()));
    });

    sim.setDisplays({SimDisplay::make(2, Rect{0, 0, 2560, 1440})});
    EXPECT_TRUE(reports.empty()) << "reports arrive through the main queue";
    sim.runUntilIdle();
    EXPECT_EQ(reports, (std::vector<std::string>{"1:1", "2:1", "1:32", "2:16", "screens:1"}));
}

// SLSCopyManagedDisplaySpaces returns one dictionary per display, in display order, each listing
// the 64-bit ids of that display's Spaces.
TEST(SimSkyLightTest, ManagedDisplaySpacesAndWindowSpacesAsTheServerListsThem) {
    SimDesktop sim;
    SimDisplay left = SimDisplay::make(1, Rect{0, 0, 1440, 900});
    left.spaces = {11, 12, 13};
    SimDisplay right = SimDisplay::make(2, Rect{1440, 0, 1920, 1080});
    right.spaces = {21, 22};
    sim.setDisplays({left, right}, false);
    sim.addApplication(SimApplication::make("org.example.a", 10));
    SimWindow window = SimWindow::make(Rect{0, 0, 10, 10});
    window.spaces = {22};
    const SimWindowId id = sim.addWindow(10, window, false);
    // Unsigned 64-bit Space ids survive the round trip.
    SimWindow sticky = SimWindow::make(Rect{0, 0, 10, 10});
    // This id is above INT64_MAX, so reading it back equal shows that Space ids stay unsigned
    // through the PlatformValue round trip.
    sticky.spaces = {0xFFFF'FFFF'FFFF'FFF0ULL, 11};
    const SimWindowId stickyId = sim.addWindow(10, sticky, false);

    // open returns the function table, or nothing when the framework is absent; each entry in the
    // table can also be empty on its own.
    const auto functions = sim.platform().skyLight.open();
    ASSERT_TRUE(functions);
    const SLSConnectionID connection = functions->SLSMainConnectionID();
    const auto managed = functions->SLSCopyManagedDisplaySpaces(connection);
    ASSERT_TRUE(managed && managed->isArrayOf(PlatformValue::Type::dictionary));
    std::vector<std::vector<std::uint64_t>> lists;
    for (const PlatformValue& display : *managed->arrayValue()) {
        std::vector<std::uint64_t> ids;
        for (const PlatformValue& space : *display.find(kSLSSpacesKey)->arrayValue()) {
            ids.push_back(*space.find(kSLSSpaceId64Key)->uint64Value());
        }
        lists.push_back(ids);
    }
    EXPECT_EQ(lists, (std::vector<std::vector<std::uint64_t>>{{11, 12, 13}, {21, 22}}));

    // Asks for one window's Spaces with the all-Spaces mask and reads each entry as a uint64.
    const auto spacesOf = [&](SimWindowId windowId) {
        const auto spaces = functions->SLSCopySpacesForWindows(
            connection, kSLSAllSpacesMask,
            PlatformValue::array({PlatformValue::integer(windowId)}));
        std::vector<std::uint64_t> ids;
        for (const PlatformValue& space : *spaces->arrayValue()) {
            ids.push_back(*space.uint64Value());
        }
        return ids;
    };
    EXPECT_EQ(spacesOf(id), (std::vector<std::uint64_t>{22}));
    EXPECT_EQ(spacesOf(stickyId), (std::vector<std::uint64_t>{0xFFFF'FFFF'FFFF'FFF0ULL, 11}));

    const auto windowIds = PlatformValue::array({PlatformValue::integer(id)});
    // A move returns the scripted moveStatus, 0 by default. A nonzero status leaves the window's
    // Spaces unchanged, yet moves() still records each attempt with its window ids, target Space
    // and status.
    EXPECT_EQ(functions->SLSMoveWindowsToManagedSpace(connection, windowIds, 21), 0);
    EXPECT_EQ(spacesOf(id), (std::vector<std::uint64_t>{21}));
    sim.skyLight().moveStatus = 5;
    EXPECT_EQ(functions->SLSMoveWindowsToManagedSpace(connection, windowIds, 22), 5);
    EXPECT_EQ(spacesOf(id), (std::vector<std::uint64_t>{21})) << "a refused move moves nothing";
    EXPECT_EQ(sim.skyLight().moves(), (std::vector<SimSpaceMove>{{{id}, 21, 0}, {{id}, 22, 5}}));
}

// missingFunctions empties only the named table entries. The overrides replace answers with a
// wrong type or with nothing, and setting frameworkPresent to false makes open fail.
TEST(SimSkyLightTest, MissingFrameworkOrFunctionsAndMalformedAnswersAreScriptable) {
    SimDesktop sim;
    sim.skyLight().missingFunctions = {"SLSMoveWindowsToManagedSpace"};
    auto functions = sim.platform().skyLight.open();
    ASSERT_TRUE(functions);
    EXPECT_TRUE(functions->SLSMainConnectionID);
    EXPECT_TRUE(functions->SLSCopySpacesForWindows);
    EXPECT_FALSE(functions->SLSMoveWindowsToManagedSpace);

    sim.skyLight().managedDisplaySpacesOverride = PlatformValue::string("not an array");
    sim.skyLight().spacesForWindowsOverride = std::optional<PlatformValue>{};
    EXPECT_FALSE(functions->SLSCopyManagedDisplaySpaces(1)->isArray());
    EXPECT_FALSE(functions->SLSCopySpacesForWindows(1, 7, PlatformValue::array({})));

    sim.skyLight().frameworkPresent = false;
    EXPECT_FALSE(sim.platform().skyLight.open());
}

// The on-screen list keeps windows on a shown Space, drops off-screen ones, and puts the higher
// layer first. The panel has no Space set here, yet it is listed whichever Space is shown.
TEST(SimWindowListTest, OnScreenWindowsOfShownSpacesFrontToBack) {
    SimDesktop sim;
    SimDisplay display = SimDisplay::make(1, Rect{0, 0, 1440, 900});
    display.spaces = {11, 12};
    sim.setDisplays({display}, false);
    sim.addApplication(SimApplication::make("org.example.a", 10));
    SimWindow shown = SimWindow::make(Rect{5, 6, 700, 500});
    shown.spaces = {11};
    SimWindow otherSpace = shown;
    otherSpace.spaces = {12};
    SimWindow hidden = shown;
    hidden.onScreen = false;
    SimWindow panel = SimWindow::make(Rect{0, 0, 1440, 25});
    panel.layer = 25;
    const SimWindowId shownId = sim.addWindow(10, shown, false);
    sim.addWindow(10, otherSpace, false);
    sim.addWindow(10, hidden, false);
    const SimWindowId panelId = sim.addWindow(10, panel, false);

    // Without the on-screen option all four windows are listed, including the hidden one and the
    // one on the other Space.
    WindowList& list = sim.platform().windowList;
    const auto onScreen = list.CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    ASSERT_TRUE(onScreen && onScreen->isArrayOf(PlatformValue::Type::dictionary));
    const auto& windows = *onScreen->arrayValue();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].find(kCGWindowNumber)->uint32Value(), panelId);
    EXPECT_EQ(windows[0].find(kCGWindowLayer)->int64Value(), 25);
    EXPECT_EQ(windows[1].find(kCGWindowNumber)->uint32Value(), shownId);
    EXPECT_EQ(windows[1].find(kCGWindowOwnerPID)->int32Value(), 10);
    // Bounds come as a dictionary holding the window frame under keys such as X and Height.
    const PlatformValue* bounds = windows[1].find(kCGWindowBounds);
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->find("X")->doubleValue(), 5);
    EXPECT_EQ(bounds->find("Height")->doubleValue(), 500);

    EXPECT_EQ(list.CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID)
                  ->arrayValue()
                  ->size(),
              4u);
    // Showing Space 12 on display 1 changes which of the two plain windows is listed, so the count
    // stays at two.
    sim.switchSpace(1, 12);
    EXPECT_EQ(list.CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID)
                  ->arrayValue()
                  ->size(),
              2u)
        << "the panel and the window of the now shown Space";
}

// Workspace notifications are queued on the main queue. Each carries the application under
// kNSWorkspaceApplicationKey when there is one, and an observer removed before delivery gets
// nothing.
TEST(SimWorkspaceTest, NotificationsCarryTheApplicationAndReachOnlyLiveObservers) {
    SimDesktop sim;
    Workspace& workspace = sim.platform().workspace;
    std::vector<std::string> seen;
    // Returns a handler that appends the label plus, when present, the application's bundle id.
    // The label is captured by copy because record's parameter ends when record returns.
    const auto record = [&](std::string what) {
        return [&seen, what](const PlatformValue& userInfo) {
            const PlatformValue* app = userInfo.find(kNSWorkspaceApplicationKey);
            seen.push_back(what + (app != nullptr ? ":" + *app->applicationValue()->bundleIdentifier
                                                  : std::string()));
        };
    };
    workspace.addObserver(WorkspaceNotification::didLaunchApplication, record("launch"));
    workspace.addObserver(WorkspaceNotification::didActivateApplication, record("activate"));
    workspace.addObserver(WorkspaceNotification::activeSpaceDidChange, record("space"));
    workspace.addObserver(WorkspaceNotification::screensDidSleep, record("sleep"));
    const auto wake = workspace.addObserver(WorkspaceNotification::screensDidWake, record("wake"));

    // Only the launched application appears in the launch report, so addApplication registers this
    // one without a launch notification.
    sim.addApplication(SimApplication::make("org.example.quiet", 9));
    sim.launchApplication(SimApplication::make("org.example.new", 10));
    sim.activateApplication(10);
    sim.switchSpace(1, 5);
    sim.sleepScreens();
    sim.wakeScreens();
    // The wake observer is removed after the event but before runUntilIdle, so its delivery is
    // dropped.
    workspace.removeObserver(wake);  // before the queued delivery runs
    EXPECT_TRUE(seen.empty());
    sim.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"launch:org.example.new", "activate:org.example.new",
                                              "space", "sleep"}));
}

// runningApplications keeps insertion order and every activation policy, and allows an application
// without a bundle id. quitApplication removes one application from the list.
TEST(SimWorkspaceTest, RunningApplicationsKeepEveryPolicyAndOrder) {
    SimDesktop sim;
    sim.addApplication(SimApplication::make("org.example.regular", 1));
    sim.addApplication(SimApplication::make("org.example.agent", 2, ActivationPolicy::accessory));
    sim.addApplication(SimApplication::make("org.example.daemon", 3, ActivationPolicy::prohibited));
    sim.addApplication(SimApplication::make(std::nullopt, 4));
    const auto apps = sim.platform().workspace.runningApplications();
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[1].activationPolicy, ActivationPolicy::accessory);
    EXPECT_EQ(apps[2].activationPolicy, ActivationPolicy::prohibited);
    EXPECT_FALSE(apps[3].bundleIdentifier);

    sim.quitApplication(2);
    EXPECT_EQ(sim.platform().workspace.runningApplications().size(), 3u);

    // The process's own activation policy is set and read apart from the listed applications.
    sim.platform().workspace.setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(sim.platform().workspace.activationPolicy(), ActivationPolicy::accessory);
}

// The login service starts as notRegistered and outside an app bundle. registerService returns an
// empty optional on success and the error text on failure.
TEST(SimServicesTest, LoginServiceStatusesAndFailingCalls) {
    SimDesktop sim;
    LoginService& login = sim.platform().loginService;
    EXPECT_EQ(login.status(), SMAppServiceStatus::notRegistered);
    EXPECT_FALSE(login.isAppBundle());

    // statusAfterRegister sets the status that a successful register moves to.
    sim.loginService().statusAfterRegister = SMAppServiceStatus::requiresApproval;
    EXPECT_FALSE(login.registerService());
    EXPECT_EQ(login.status(), SMAppServiceStatus::requiresApproval);

    sim.loginService().currentStatus = SMAppServiceStatus::notFound;
    // registerError makes register fail with that text and keep the current status; registerCalls
    // counts both attempts.
    sim.loginService().registerError = "Operation not permitted";
    EXPECT_EQ(login.registerService(), "Operation not permitted");
    EXPECT_EQ(login.status(), SMAppServiceStatus::notFound) << "a failed register changes nothing";
    EXPECT_EQ(sim.loginService().registerCalls(), 2);

    // Unregistering from enabled succeeds and returns the status to notRegistered.
    sim.loginService().currentStatus = SMAppServiceStatus::enabled;
    EXPECT_FALSE(login.unregisterService());
    EXPECT_EQ(login.status(), SMAppServiceStatus::notRegistered);
}

// The authorization answer comes through the main queue, so it is still empty right after the
// request. grantsAuthorization scripts what the answer is.
TEST(SimServicesTest, NotificationsAreRecordedAndAuthorizationIsAnsweredLater) {
    SimDesktop sim;
    UserNotificationCenter& center = sim.platform().notifications;
    std::optional<bool> answer;
    sim.notifications().grantsAuthorization = false;
    center.requestAuthorization(true, true, [&](bool granted, const auto&) { answer = granted; });
    EXPECT_FALSE(answer);
    sim.runUntilIdle();
    EXPECT_EQ(answer, false);

    // Added requests are recorded in order with their identifier and content, including the
    // Boolean sound flag.
    center.add({"watchdog.blind", {"Capture stalled", "Grant access", true}});
    center.add({"apply.incomplete", {"Restore incomplete", "2 windows", false}});
    ASSERT_EQ(sim.notifications().requests().size(), 2u);
    EXPECT_EQ(sim.notifications().requests()[0].identifier, "watchdog.blind");
    EXPECT_TRUE(sim.notifications().requests()[0].content.sound);
}

// entriesSinceBoot keeps only entries of the given subsystem, drops those dated before bootDate,
// and returns them oldest first whatever order they were added in. Levels from write are mapped
// from OSLogType, while raw levels given to append pass through unchanged.
TEST(SimServicesTest, LogStoreReadsThisBootsEntriesOfTheSubsystemOldestFirst) {
    SimDesktop sim;
    UnifiedLog& log = sim.platform().log;
    sim.advance(2s);
    log.write("app.tessarine", "apply", OSLogType::defaultLevel, "second");
    log.write("org.other", "apply", OSLogType::error, "foreign");
    // This entry is dated one second before now, so it sorts ahead of "second" even though it was
    // added later.
    sim.log().append({sim.scheduler().dateNow() - 1s, "app.tessarine", "app", 99, "first"});
    sim.log().append({sim.log().bootDate - 1s, "app.tessarine", "app", 4, "previous boot"});
    sim.advance(1s);
    log.write("app.tessarine", "space", OSLogType::error, "third");

    const auto read = log.entriesSinceBoot("app.tessarine");
    ASSERT_FALSE(read.error);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].message, "first");
    EXPECT_EQ(read.entries[0].level, 99) << "raw levels pass through";
    EXPECT_EQ(read.entries[1].level, static_cast<int>(OSLogEntryLevel::notice));
    EXPECT_EQ(read.entries[2].category, "space");
    EXPECT_EQ(read.entries[2].level, static_cast<int>(OSLogEntryLevel::error));
    EXPECT_EQ(read.entries[2].date - read.entries[1].date, 1s) << "lines carry virtual time";

    // readError makes the read report that text as its error.
    sim.log().readError = "The log store could not be opened";
    EXPECT_EQ(log.entriesSinceBoot("app.tessarine").error, "The log store could not be opened");
}

// Typed reads return nothing for a missing key or for a value of another type, so a string stored
// under a date key reads as no date.
TEST(SimServicesTest, UserDefaultsReadTypedValuesAndTreatOtherTypesAsAbsent) {
    SimDesktop sim;
    UserDefaults& defaults = sim.platform().userDefaults;
    EXPECT_FALSE(defaults.boolForKey("general.showInDock"));
    defaults.setBool("general.showInDock", true);
    defaults.setString("launchAtLogin.intent", "enabled");
    const Date when = sim.scheduler().dateNow();
    defaults.setDate("watchdog.lastHealthyCaptureAt", when);
    EXPECT_TRUE(defaults.boolForKey("general.showInDock"));
    EXPECT_EQ(defaults.stringForKey("launchAtLogin.intent"), "enabled");
    EXPECT_EQ(defaults.dateForKey("watchdog.lastHealthyCaptureAt"), when);

    defaults.setString("watchdog.lastHealthyCaptureAt", "yesterday");
    EXPECT_FALSE(defaults.dateForKey("watchdog.lastHealthyCaptureAt"));
    EXPECT_FALSE(defaults.stringForKey("general.showInDock"));
    defaults.removeObject("launchAtLogin.intent");
    EXPECT_FALSE(defaults.object("launchAtLogin.intent"));
}

// Each SimDesktop creates its own data folder on construction and deletes it when destroyed, which
// is checked after the inner scope ends.
TEST(SimServicesTest, DataFolderIsPrivateToTheDesktopAndRemovedWithIt) {
    std::filesystem::path folder;
    {
        SimDesktop sim;
        const auto support = sim.platform().resources.applicationSupportDirectory();
        ASSERT_TRUE(support);
        EXPECT_TRUE(std::filesystem::is_directory(*support));
        folder = *support;
        SimDesktop other;
        EXPECT_NE(other.dataFolder(), folder);

        // Setting bundleOverride to an empty optional makes the resource bundle lookup find
        // nothing.
        sim.resources().bundleOverride = std::optional<std::filesystem::path>{};
        EXPECT_FALSE(sim.platform().resources.resourceBundle(kResourceBundleName));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace tessarine
