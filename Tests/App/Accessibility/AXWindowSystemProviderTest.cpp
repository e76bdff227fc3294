// The window provider: which applications run, how their windows are
// observed when titles or frames cannot be read, and how frames are set.
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Support/SimDesktopFixture.h"

namespace tessarine {
namespace {

// Arbitrary process id for the tested editor; kPid + 1 adds a second application.
constexpr std::int32_t kPid = 601;
constexpr const char* kEditor = "org.example.editor";

class AXWindowSystemProviderTest : public SimDesktopFixture {
  protected:
    // Reads applications through the workspace and windows through accessibility, both from the
    // fixture's simulated platform.
    AXWindowSystemProvider provider{platform.accessibility, platform.workspace};
};

// Prohibited processes and processes without a bundle id are dropped. Accessory ones stay, and a
// repeated bundle id keeps one entry per process, in launch order.
TEST_F(AXWindowSystemProviderTest, RunningApplicationsLeaveOutProhibitedAndUnnamedProcesses) {
    addApp(10, "org.example.first");
    addApp(11, "org.example.daemon", ActivationPolicy::prohibited);
    addApp(12, std::nullopt);
    addApp(13, "org.example.menuExtra", ActivationPolicy::accessory);
    addApp(14, "org.example.first");

    const std::vector<RunningAppInfo> expected = {
        {"org.example.first", 10}, {"org.example.menuExtra", 13}, {"org.example.first", 14}};
    EXPECT_EQ(provider.runningApplications(), expected);
}

// Every arrangeable window is reported with its index, even when little of it can be read. An
// empty title stays "", distinct from a missing one. A failed or mistyped title read gives no
// title. A failed or mistyped position or size read gives no frame at all.
TEST_F(AXWindowSystemProviderTest, ReportsEveryListedWindowWithWhatCouldBeRead) {
    addApp(kPid, kEditor);
    const Rect frame{40, 60, 800, 600};
    const auto addWith = [&](std::optional<std::string> title, auto script) {
        SimWindow window;
        window.frame = frame;
        window.title = std::move(title);
        script(window);
        desktop.addWindow(kPid, std::move(window), false);
    };
    const auto none = [](SimWindow&) {};
    addWith("Notes", none);
    addWith("", none);
    addWith(std::nullopt, none);
    addWith("t", [](SimWindow& w) { w.copyErrors.emplace(kAXTitleAttribute, AXError::failure); });
    addWith("t", [](SimWindow& w) {
        w.copyOverrides.emplace(kAXTitleAttribute, PlatformValue::integer(5));
    });
    addWith("Sized",
            [](SimWindow& w) { w.copyErrors.emplace(kAXSizeAttribute, AXError::cannotComplete); });
    addWith("Unplaced", [](SimWindow& w) {
        w.copyErrors.emplace(kAXPositionAttribute, AXError::cannotComplete);
    });
    addWith("Swapped", [](SimWindow& w) {
        // A position attribute holding a size value counts as unreadable.
        w.copyOverrides.emplace(kAXPositionAttribute, PlatformValue::AXValueCreate(Size{1, 2}));
    });
    addWith("Plain number", [](SimWindow& w) {
        w.copyOverrides.emplace(kAXSizeAttribute, PlatformValue::integer(800));
    });
    addWith("No size value",
            [](SimWindow& w) { w.copyOverrides.emplace(kAXSizeAttribute, std::nullopt); });
    // The sheet is not arrangeable, so it is not reported and takes no index; "Last" gets 10.
    SimWindow sheet;
    sheet.role = "AXSheet";
    desktop.addWindow(kPid, sheet, false);
    addWith("Last", none);

    const std::vector<ObservedWindow> expected = {
        {kEditor, 0, "Notes", frame},
        {kEditor, 1, "", frame},
        {kEditor, 2, std::nullopt, frame},
        {kEditor, 3, std::nullopt, frame},
        {kEditor, 4, std::nullopt, frame},
        {kEditor, 5, "Sized", std::nullopt},
        {kEditor, 6, "Unplaced", std::nullopt},
        {kEditor, 7, "Swapped", std::nullopt},
        {kEditor, 8, "Plain number", std::nullopt},
        {kEditor, 9, "No size value", std::nullopt},
        {kEditor, 10, "Last", frame},
    };
    EXPECT_EQ(provider.observedWindows({kEditor, kPid}), expected);

    // When the windows attribute cannot be read, the result is an empty list, not a failure.
    desktop.application(kPid)->windowsError = AXError::cannotComplete;
    EXPECT_TRUE(provider.observedWindows({kEditor, kPid}).empty());
}

// A null entry is reported as no window, but it still uses index 0, so the real window is at 1.
TEST_F(AXWindowSystemProviderTest, AKeptPlaceIsNoWindowAndTheNextKeepsItsIndex) {
    addApp(kPid, kEditor);
    const Rect frame{40, 60, 800, 600};
    const SimWindowId last = addWindow(kPid, frame);
    desktop.application(kPid)->windowsOverride = PlatformValue::array(
        {PlatformValue(), PlatformValue::element(desktop.windowElement(last))});

    const auto observed = provider.observedWindows({kEditor, kPid});
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0].windowIndex, 1);
    EXPECT_EQ(observed[0].frame, frame);
}

// Index 1 picks the second window. Position is set before size, one call each, and the fractional
// negative x reaches the window as it is.
TEST_F(AXWindowSystemProviderTest, SetFrameSetsPositionThenSizeOfTheLookedUpWindow) {
    addApp(kPid, kEditor);
    addWindow(kPid, {0, 0, 300, 200});
    const SimWindowId target = addWindow(kPid, {0, 0, 300, 200});
    const Rect frame{-1200.5, 40, 1000, 700};

    EXPECT_TRUE(provider.setFrame(frame, {kEditor, 1, std::nullopt, std::nullopt}));

    EXPECT_EQ(desktop.window(target)->frame, frame);
    const auto& calls = desktop.accessibility().setCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].element, desktop.windowElement(target));
    EXPECT_EQ(calls[0].attribute, kAXPositionAttribute);
    EXPECT_EQ(calls[1].attribute, kAXSizeAttribute);
}

// A refused position makes the result false, but size is still set. The window keeps its old
// origin {10, 20} and takes the new size 640x480.
TEST_F(AXWindowSystemProviderTest, SetFrameStillSetsTheSizeWhenThePositionIsRefused) {
    addApp(kPid, kEditor);
    const SimWindowId id = addWindow(kPid, {10, 20, 300, 200});
    desktop.window(id)->setErrors.emplace(kAXPositionAttribute, AXError::cannotComplete);

    EXPECT_FALSE(provider.setFrame({500, 500, 640, 480}, {kEditor, 0, std::nullopt, std::nullopt}));

    EXPECT_EQ(desktop.window(id)->frame, (Rect{10, 20, 640, 480}));
    EXPECT_EQ(desktop.accessibility().setCalls().size(), 2u);
}

// None of these targets or frames is usable, so no set call is made and the window keeps its
// frame.
TEST_F(AXWindowSystemProviderTest, SetFrameTouchesNothingWhenTheWindowOrFrameIsUnusable) {
    addApp(kPid, kEditor);
    const SimWindowId id = addWindow(kPid, {10, 20, 300, 200});
    addApp(kPid + 1, "org.example.hidden", ActivationPolicy::prohibited);
    addWindow(kPid + 1, {10, 20, 300, 200});
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Only window 0 exists, so index 1 matches nothing.
    EXPECT_FALSE(provider.setFrame({0, 0, 400, 400}, {kEditor, 1, std::nullopt, std::nullopt}));
    EXPECT_FALSE(provider.setFrame({0, 0, 400, 400}, {"org.example.gone", 0, {}, {}}));
    // The prohibited application is not among the running applications, so its window cannot be
    // found.
    EXPECT_FALSE(provider.setFrame({0, 0, 400, 400}, {"org.example.hidden", 0, {}, {}}));
    // A NaN coordinate is refused before any lookup.
    EXPECT_FALSE(provider.setFrame({nan, 0, 400, 400}, {kEditor, 0, std::nullopt, std::nullopt}));

    EXPECT_TRUE(desktop.accessibility().setCalls().empty());
    EXPECT_EQ(desktop.window(id)->frame, (Rect{10, 20, 300, 200}));
}

// All three sets succeed at once; the wait afterwards names the windows whose set went unanswered
// or which closed.
TEST_F(AXWindowSystemProviderTest, TheWaitAfterTheSetsNamesTheWindowsThatWereNotPlaced) {
    addApp(kPid, kEditor);
    const SimWindowId placed = addWindow(kPid, {0, 0, 300, 200});
    const SimWindowId ignored = addWindow(kPid, {0, 0, 300, 200});
    const SimWindowId closed = addWindow(kPid, {0, 0, 300, 200});
    const ObservedWindow windows[] = {{kEditor, 0, std::nullopt, std::nullopt},
                                      {kEditor, 1, std::nullopt, std::nullopt},
                                      {kEditor, 2, std::nullopt, std::nullopt}};
    for (const ObservedWindow& window : windows) {
        ASSERT_TRUE(provider.setFrame({100, 100, 400, 300}, window));
    }
    // Sets on this window never get an answer, so the wait times out for it.
    desktop.accessibility().unansweredSets.insert(ignored);
    desktop.closeWindow(closed);

    EXPECT_EQ(provider.awaitFrameSets(), (std::vector<ObservedWindow>{windows[1], windows[2]}));
    // One wait for all three, its deadline grown by their number.
    EXPECT_EQ(desktop.accessibility().awaitTimeouts(),
              std::vector<std::chrono::milliseconds>{AXWindowSystemProvider::awaitTimeout(3)});
    // The timeout grows with the number of windows waited for: 500 windows get a longer wait than
    // 3.
    EXPECT_GT(AXWindowSystemProvider::awaitTimeout(500), AXWindowSystemProvider::awaitTimeout(3));
    EXPECT_EQ(desktop.window(placed)->frame, (Rect{100, 100, 400, 300}));

    // Every set was waited for: the next wait has nothing to wait for.
    EXPECT_TRUE(provider.awaitFrameSets().empty());
    EXPECT_EQ(desktop.accessibility().awaitTimeouts().size(), 1u);
}

}  // namespace
}  // namespace tessarine
