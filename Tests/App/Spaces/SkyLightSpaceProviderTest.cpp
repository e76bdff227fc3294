// The Space provider over the simulated window server: creation with missing
// functions, Space index and count from the display tables, moves and the
// session-wide stop after a refused move, and malformed answers.
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/SimDesktopFixture.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"

namespace tessarine {
namespace {

constexpr std::int32_t kPid = 701;
constexpr const char* kEditor = "org.example.editor";

// Builds a 1920 by 1080 display at the origin whose Spaces are the given ids in order; a Space's
// index is its 1-based place in this list.
SimDisplay displayWithSpaces(CGDirectDisplayID id, std::vector<std::uint64_t> spaces) {
    SimDisplay display;
    display.id = id;
    display.pixelsWide = 1920;
    display.pixelsHigh = 1080;
    display.frame = {0, 0, 1920, 1080};
    display.spaces = std::move(spaces);
    return display;
}

// Wraps each id in a dictionary under "id64", the shape of a display's "Spaces" list that the
// provider reads.
PlatformValue spaceList(std::vector<PlatformValue> ids) {
    PlatformValue::Array spaces;
    for (PlatformValue& id : ids) {
        spaces.push_back(PlatformValue::dictionary({{"id64", std::move(id)}}));
    }
    return PlatformValue::array(std::move(spaces));
}

class SkyLightSpaceProviderTest : public SimDesktopFixture {
  protected:
    // Display 1 holds Spaces 11, 12 and 13, and display 2 holds 21 and 22; the editor runs as
    // kPid.
    SkyLightSpaceProviderTest() {
        desktop.setDisplays({displayWithSpaces(1, {11, 12, 13}), displayWithSpaces(2, {21, 22})},
                            false);
        addApp(kPid, kEditor);
    }

    // The provider is given a callable rather than a list, so it reads the running applications
    // each time it needs them.
    std::unique_ptr<SkyLightSpaceProvider> create() {
        return SkyLightSpaceProvider::create(platform.skyLight, platform.accessibility,
                                             [this] { return windows.runningApplications(); });
    }

    // Adds a window of the editor on those Spaces; gives its observed form.
    ObservedWindow addWindowOn(std::vector<std::uint64_t> spaces) {
        SimWindow window;
        window.frame = {0, 0, 400, 300};
        window.spaces = std::move(spaces);
        desktop.addWindow(kPid, std::move(window), false);
        // The new window is the last of the editor's windows, so its index is the count minus one;
        // the remaining two fields are left empty.
        return ObservedWindow{kEditor,
                              static_cast<std::int64_t>(desktop.windowsOf(kPid).size()) - 1,
                              std::nullopt, std::nullopt};
    }

    std::vector<std::string> spaceLog() { return desktop.log().messages("space"); }

    AXWindowSystemProvider windows{platform.accessibility, platform.workspace};
};

// create gives null when any one of the four window server functions is missing, when window
// numbers cannot be looked up, or when the framework is absent; each pass removes only one
// function.
TEST_F(SkyLightSpaceProviderTest, IsNotCreatedWhenAnyFunctionIsMissing) {
    EXPECT_NE(create(), nullptr);
    for (const char* name : {"SLSMainConnectionID", "SLSCopyManagedDisplaySpaces",
                             "SLSCopySpacesForWindows", "SLSMoveWindowsToManagedSpace"}) {
        SCOPED_TRACE(name);
        desktop.skyLight().missingFunctions = {name};
        EXPECT_EQ(create(), nullptr);
    }
    // Restores each precondition before breaking the next, so every null comes from one cause.
    desktop.skyLight().missingFunctions.clear();
    desktop.accessibility().windowNumberLookupAvailable = false;
    EXPECT_EQ(create(), nullptr);
    desktop.accessibility().windowNumberLookupAvailable = true;
    desktop.skyLight().frameworkPresent = false;
    EXPECT_EQ(create(), nullptr);
}

TEST_F(SkyLightSpaceProviderTest, CountsTheWindowsSpaceWithinItsOwnDisplay) {
    const auto provider = create();
    ASSERT_NE(provider, nullptr);
    const ObservedWindow onSecondDisplay = addWindowOn({22});
    const ObservedWindow onFirstDisplay = addWindowOn({11});
    // Shown on every Space: only the first Space id it reports counts.
    const ObservedWindow onAllSpaces = addWindowOn({12, 21, 22});
    const ObservedWindow lost = addWindowOn({99});
    const ObservedWindow nowhere = addWindowOn({});

    // Index and count are taken within the display holding the window's first Space. Space 22 is 2
    // of 2, Space 11 is 1 of 3, and {12, 21, 22} counts by 12, so it is 2 of 3 on display 1. Space
    // 99 belongs to no display and an empty list has no first Space, so both give no index, a
    // count of 0 and a refused move.
    EXPECT_EQ(provider->currentSpaceIndex(onSecondDisplay), 2);
    EXPECT_EQ(provider->spaceCount(onSecondDisplay), 2);
    EXPECT_EQ(provider->currentSpaceIndex(onFirstDisplay), 1);
    EXPECT_EQ(provider->spaceCount(onFirstDisplay), 3);
    EXPECT_EQ(provider->currentSpaceIndex(onAllSpaces), 2);
    EXPECT_EQ(provider->spaceCount(onAllSpaces), 3);
    for (const ObservedWindow& window : {lost, nowhere}) {
        EXPECT_EQ(provider->currentSpaceIndex(window), std::nullopt);
        EXPECT_EQ(provider->spaceCount(window), 0);
        EXPECT_FALSE(provider->moveWindow(window, 1));
    }
    // None of the refused moves reached the window server.
    EXPECT_TRUE(desktop.skyLight().moves().empty());
}

// A snapshot looks many windows up at once: each gets the index it gets
// alone, and the running applications are read once, not once a window
// (which among 500 windows made most of a start-up).
TEST_F(SkyLightSpaceProviderTest, LooksManyWindowsUpWithOneReadOfTheApplications) {
    int applicationReads = 0;
    const auto provider = SkyLightSpaceProvider::create(platform.skyLight, platform.accessibility,
                                                        [this, &applicationReads] {
                                                            ++applicationReads;
                                                            return windows.runningApplications();
                                                        });
    ASSERT_NE(provider, nullptr);
    const std::vector<ObservedWindow> looked = {
        addWindowOn({22}),
        addWindowOn({11}),
        addWindowOn({12, 21, 22}),
        addWindowOn({99}),
        addWindowOn({}),
        ObservedWindow{"org.example.absent", 0, std::nullopt, std::nullopt}};
    // Each window gets the index it would get alone, and the unknown bundle id gets none.
    const std::vector<std::optional<std::int64_t>> expected = {
        2, 1, 2, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(provider->currentSpaceIndexes(looked), expected);
    // A single read of the applications serves all six windows.
    EXPECT_EQ(applicationReads, 1);
    EXPECT_TRUE(provider->currentSpaceIndexes({}).empty());
}

TEST_F(SkyLightSpaceProviderTest, FindsNoSpaceForAWindowItCannotIdentify) {
    const auto provider = create();
    ASSERT_NE(provider, nullptr);
    const ObservedWindow unnumbered = addWindowOn({12});
    // An error from the window number lookup leaves this window without an id.
    desktop.window(desktop.windowsOf(kPid).back())->windowNumberError = AXError::cannotComplete;
    // A second instance holds a window on Space 12, but lookups stop at the first.
    addApp(kPid + 1, kEditor);
    SimWindow other;
    other.spaces = {12};
    desktop.addWindow(kPid + 1, other, false);
    desktop.addWindow(kPid + 1, other, false);

    // The first editor instance has only index 0, so index 1 fails even though the second instance
    // has a window at index 1. The bundle "org.example.gone" is not running.
    for (const ObservedWindow& window : {unnumbered, ObservedWindow{kEditor, 1, {}, {}},
                                         ObservedWindow{"org.example.gone", 0, {}, {}}}) {
        EXPECT_EQ(provider->currentSpaceIndex(window), std::nullopt);
        EXPECT_EQ(provider->spaceCount(window), 0);
        EXPECT_FALSE(provider->moveWindow(window, 1));
    }
    EXPECT_TRUE(desktop.skyLight().moves().empty());
}

TEST_F(SkyLightSpaceProviderTest, MovesWithinTheDisplayAndLogsEveryServerCall) {
    const auto provider = create();
    ASSERT_NE(provider, nullptr);
    const ObservedWindow window = addWindowOn({22});
    const std::uint32_t windowId = desktop.windowsOf(kPid).back();

    // Targets outside 1 to the display's count, here 3, 0 and -1, are refused before any call to
    // the window server, so nothing is moved or logged.
    EXPECT_FALSE(provider->moveWindow(window, 3)) << "display 2 has only two Spaces";
    EXPECT_FALSE(provider->moveWindow(window, 0));
    EXPECT_FALSE(provider->moveWindow(window, -1));
    EXPECT_TRUE(desktop.skyLight().moves().empty());
    EXPECT_TRUE(spaceLog().empty());

    EXPECT_TRUE(provider->moveWindow(window, 1));

    // Target 1 on display 2 is Space id 21; the simulated move puts the window there, so the index
    // reads 1 afterwards.
    const std::vector<SimSpaceMove> expected = {{{windowId}, 21, 0}};
    EXPECT_EQ(desktop.skyLight().moves(), expected);
    EXPECT_EQ(provider->currentSpaceIndex(window), 1);
    EXPECT_EQ(spaceLog(), std::vector<std::string>{
                              "moveWindow to space 1 (id 21): SLSMoveWindowsToManagedSpace "
                              "returned 0"});
}

TEST_F(SkyLightSpaceProviderTest, ARefusedMoveDisablesMovesButNotReadsForTheSession) {
    const auto provider = create();
    ASSERT_NE(provider, nullptr);
    const ObservedWindow first = addWindowOn({11});
    const ObservedWindow second = addWindowOn({21});
    // A non-zero status from the move call counts as a refusal.
    desktop.skyLight().moveStatus = 5;

    EXPECT_FALSE(provider->moveWindow(first, 2));
    desktop.skyLight().moveStatus = 0;
    // After the refusal, moves return false without calling the server, even once the status is 0
    // again, so only one move is recorded.
    EXPECT_FALSE(provider->moveWindow(second, 2));
    EXPECT_FALSE(provider->moveWindow(first, 3));

    EXPECT_EQ(desktop.skyLight().moves().size(), 1u);
    EXPECT_EQ(spaceLog(), (std::vector<std::string>{
                              "moveWindow to space 2 (id 12): SLSMoveWindowsToManagedSpace "
                              "returned 5",
                              "Space moves disabled for this session - "
                              "SLSMoveWindowsToManagedSpace errored"}));
    const auto& entries = desktop.log().entries();
    ASSERT_EQ(entries.size(), 2u);
    // The call line is written at notice and the disabling line at error.
    EXPECT_EQ(entries[0].level, static_cast<std::int32_t>(OSLogEntryLevel::notice));
    EXPECT_EQ(entries[1].level, static_cast<std::int32_t>(OSLogEntryLevel::error));
    // Reads keep working after the refusal: Space 21 is still 1 of 2 on display 2.
    EXPECT_EQ(provider->currentSpaceIndex(second), 1);
    EXPECT_EQ(provider->spaceCount(second), 2);
}

TEST_F(SkyLightSpaceProviderTest, ReadsMalformedServerAnswersAsUnknown) {
    const auto provider = create();
    ASSERT_NE(provider, nullptr);
    const ObservedWindow window = addWindowOn({22});
    using Answer = std::optional<std::optional<PlatformValue>>;
    // In Answer, an outer empty value leaves the simulation's own answer in place, while an
    // engaged but empty inner value is what the case names call "no" answer.
    struct Case {
        const char* name;
        Answer spacesForWindows;
        Answer displaySpaces;
        std::optional<std::int64_t> index;
        std::int64_t count;
    };
    // Describes a display with Spaces 21 and 22.0; when this table is accepted, the window's Space
    // 22 is 2 of 2.
    const PlatformValue secondDisplay = PlatformValue::dictionary(
        {{"Spaces", spaceList({PlatformValue::integer(21), PlatformValue::real(22.0)})}});
    // A window list with one non-number, a window list that is not an array, or a display table
    // holding a non-dictionary display makes the whole answer unknown. A display dictionary
    // without "Spaces" is skipped, and 22.0 counts as 22. A Spaces list of bare integers gives no
    // index. Entries without an integer id64 (missing, "21", 21.5) are skipped, leaving 22 as 1 of
    // 1.
    const Case cases[] = {
        {"no window Spaces", std::optional<PlatformValue>{}, {}, std::nullopt, 0},
        {"window Spaces not an array", PlatformValue::integer(22), {}, std::nullopt, 0},
        {"window Spaces not numbers",
         PlatformValue::array({PlatformValue::integer(22), PlatformValue::string("x")}),
         {},
         std::nullopt,
         0},
        {"no display table", {}, std::optional<PlatformValue>{}, std::nullopt, 0},
        {"display table not an array", {}, PlatformValue::dictionary({}), std::nullopt, 0},
        {"a display that is not a dictionary",
         {},
         PlatformValue::array({PlatformValue::integer(1), secondDisplay}),
         std::nullopt,
         0},
        {"a real Space id still counts", {}, PlatformValue::array({secondDisplay}), 2, 2},
        {"a display without Spaces holds nothing",
         {},
         PlatformValue::array({PlatformValue::dictionary({}), secondDisplay}),
         2,
         2},
        {"Spaces not made of dictionaries",
         {},
         PlatformValue::array({PlatformValue::dictionary(
             {{"Spaces", PlatformValue::array({PlatformValue::integer(22)})}})}),
         std::nullopt,
         0},
        {"Spaces without a numeric id64 are skipped",
         {},
         PlatformValue::array({PlatformValue::dictionary(
             {{"Spaces",
               PlatformValue::array(
                   {PlatformValue::dictionary({}),
                    PlatformValue::dictionary({{"id64", PlatformValue::string("21")}}),
                    PlatformValue::dictionary({{"id64", PlatformValue::real(21.5)}}),
                    PlatformValue::dictionary({{"id64", PlatformValue::integer(22)}})})}})}),
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both overrides are set on every pass, so no case inherits the previous case's answer.
        desktop.skyLight().spacesForWindowsOverride = c.spacesForWindows;
        desktop.skyLight().managedDisplaySpacesOverride = c.displaySpaces;

        EXPECT_EQ(provider->currentSpaceIndex(window), c.index);
        EXPECT_EQ(provider->spaceCount(window), c.count);
    }
}

}  // namespace
}  // namespace tessarine
