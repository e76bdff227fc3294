// Spaces as EWMH desktops where desktops are not plain: windows on every
// desktop (sticky), and window managers whose desktops each belong to one
// monitor.
#include <gtest/gtest.h>

#include "BackendDesktopTest.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11SkyLight.h"
#include "Platform/X11/X11WindowQuery.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

TEST(X11SkyLightTest, DesktopsBelongToMonitorsOnlyWhereTheViewportsSaySo) {
    const std::vector<Rect> two{{0, 0, 2048, 1536}, {2048, 0, 1280, 1024}};
    using Lists = std::vector<std::vector<std::uint32_t>>;
    const struct {
        const char* name;
        std::vector<Point> viewports;
        std::uint32_t desktops;
        std::vector<Rect> monitors;
        std::optional<Lists> expected;
    } cases[] = {
        // openbox and icewm list one corner per desktop, xfwm4, fluxbox and
        // metacity one for all: desktops span every monitor.
        {"one corner per desktop", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 4, two, std::nullopt},
        {"one corner for all", {{0, 0}}, 4, two, std::nullopt},
        {"one monitor", {{0, 0}, {0, 0}}, 2, {two[0]}, std::nullopt},
        // i3: workspaces 1 and 3 on the first monitor, 2 on the second.
        {"a monitor each", {{0, 0}, {0, 0}, {2048, 0}}, 3, two, Lists{{0, 1}, {2}}},
        // A desktop on no monitor, or without a corner, is in no list.
        {"a desktop off every monitor", {{0, 0}, {9000, 0}, {2048, 0}}, 3, two, Lists{{0}, {2}}},
        {"fewer corners than desktops", {{0, 0}, {2048, 0}}, 3, two, Lists{{0}, {1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11SkyLight::desktopsPerMonitor(c.viewports, c.desktops, c.monitors), c.expected)
            << c.name;
    }
}

class X11SpacesTest : public BackendDesktopTest {
  protected:
    // The window's Spaces as the window server's table gives them.
    std::vector<std::uint64_t> spacesOf(xcb_window_t window) {
        const auto functions = backend->skyLight().open();
        const auto result = functions->SLSCopySpacesForWindows(
            functions->SLSMainConnectionID(), kSLSAllSpacesMask,
            PlatformValue::array({PlatformValue::integer(window)}));
        std::vector<std::uint64_t> ids;
        for (const PlatformValue& id : *result->arrayValue()) {
            ids.push_back(*id.uint64Value());
        }
        return ids;
    }
    std::int32_t moveToSpace(xcb_window_t window, std::uint64_t space) {
        const auto functions = backend->skyLight().open();
        return functions->SLSMoveWindowsToManagedSpace(
            functions->SLSMainConnectionID(),
            PlatformValue::array({PlatformValue::integer(window)}), space);
    }
    std::optional<std::uint32_t> desktopOf(xcb_window_t window) {
        return queryWindows(backend->connection(), {window}, X11WindowQuery::Desktop)
            .front()
            .desktop;
    }
    std::optional<std::uint32_t> currentDesktop() {
        return X11RootState::read(backend->connection()).currentDesktop;
    }
};

// On the window managers every behaviour must hold on.
class X11StickySpacesTest : public X11SpacesTest, public WindowManagerParam {
  protected:
    X11StickySpacesTest() { windowManager = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11StickySpacesTest,
                         ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});

// Regression: a sticky window's first Space was the current desktop, so a
// restore after a desktop switch moved it to the desktop current when it was
// saved, and the move pinned it there.
TEST_P(X11StickySpacesTest, AStickyWindowKeepsItsSpaceAndStaysOnEveryDesktop) {
    const auto window = desktop->startXterm("TessSticky", "sticky");
    ASSERT_TRUE(window);
    ASSERT_EQ(
        desktop->run({"/usr/bin/xdotool", "set_desktop_for_window", std::to_string(*window), "-1"})
            .exitCode,
        0);
    ASSERT_TRUE(pumpUntil([&] { return desktopOf(*window) == allDesktops; }));
    EXPECT_EQ(spacesOf(*window), (std::vector<std::uint64_t>{1, 2, 3, 4}));

    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-s", "2"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return currentDesktop() == 2u; }));
    EXPECT_EQ(spacesOf(*window).front(), 1u) << "the Space followed the current desktop";

    // A move succeeds, for the window lies on the target too, and leaves it
    // on every desktop.
    EXPECT_EQ(moveToSpace(*window, 2), 0);
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(desktopOf(*window), allDesktops);
}

// i3 keeps each workspace on one monitor and says which in
// _NET_DESKTOP_VIEWPORT.
class X11PerMonitorSpacesTest : public X11SpacesTest {
  protected:
    X11PerMonitorSpacesTest() { windowManager = WindowManager::i3; }
    void TearDown() override {
        spaces.reset();
        windows.reset();
        X11SpacesTest::TearDown();
    }
    bool i3(const std::string& command) {
        return desktop->run({"/usr/bin/i3-msg", command}).exitCode == 0;
    }
    // The corner of the monitor whose desktop holds the window.
    std::optional<Point> monitorCornerOf(xcb_window_t window) {
        const auto desktop = desktopOf(window);
        const X11RootState root = X11RootState::read(backend->connection());
        if (!desktop || *desktop >= root.desktopViewports.size()) {
            return std::nullopt;
        }
        return root.desktopViewports[*desktop];
    }

    std::unique_ptr<AXWindowSystemProvider> windows;
    std::unique_ptr<SkyLightSpaceProvider> spaces;
};

// Regression: every monitor listed every desktop, so on i3 a restore of a
// window's saved desktop index sent it to a workspace of the other monitor.
TEST_F(X11PerMonitorSpacesTest, DesktopMovesStayOnTheWindowsMonitor) {
    // i3 gives the new monitor workspace 2; 1 and 3 go on the first.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    ASSERT_TRUE(i3("workspace 2"));
    const auto right = desktop->startXterm("TessRight", "right");
    ASSERT_TRUE(i3("workspace 1"));
    const auto left = desktop->startXterm("TessLeft", "left");
    // i3 drops an empty workspace that is not shown: this one keeps 1.
    const auto keeper = desktop->startXterm("TessKeeper", "keeper");
    ASSERT_TRUE(right && left && keeper);
    ASSERT_TRUE(i3("workspace 3"));
    ASSERT_TRUE(pumpUntil([&] {
        const X11RootState root = X11RootState::read(backend->connection());
        return root.numberOfDesktops == 3u && root.desktopViewports.size() == 3;
    }));
    ASSERT_EQ(monitorCornerOf(*right), (Point{2048, 0}));

    installPlatform(backend->platform());
    windows =
        std::make_unique<AXWindowSystemProvider>(backend->accessibility(), backend->workspace());
    spaces = SkyLightSpaceProvider::create(backend->skyLight(), backend->accessibility(),
                                           [this] { return windows->runningApplications(); });
    ASSERT_NE(spaces, nullptr);
    const ObservedWindow onRight{"TessRight", 0, std::nullopt, std::nullopt};
    const ObservedWindow onLeft{"TessLeft", 0, std::nullopt, std::nullopt};

    // Its monitor has one desktop: there is nowhere else to go.
    EXPECT_EQ(spaces->spaceCount(onRight), 1);
    EXPECT_EQ(spaces->currentSpaceIndex(onRight), 1);
    EXPECT_FALSE(spaces->moveWindow(onRight, 2));
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(monitorCornerOf(*right), (Point{2048, 0})) << "moved to the other monitor";

    // Between the desktops of one monitor windows still move.
    EXPECT_EQ(spaces->spaceCount(onLeft), 2);
    EXPECT_EQ(spaces->currentSpaceIndex(onLeft), 1);
    EXPECT_TRUE(spaces->moveWindow(onLeft, 2));
    EXPECT_EQ(spaces->currentSpaceIndex(onLeft), 2);
    EXPECT_EQ(monitorCornerOf(*left), (Point{0, 0}));
}

}  // namespace
}  // namespace tessarine::test
