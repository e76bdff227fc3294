// Spaces as EWMH desktops where desktops are not plain: windows on every
// desktop (sticky), and window managers whose desktops each belong to one
// monitor.
#include <gtest/gtest.h>

#include "BackendDesktopTest.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11WindowQuery.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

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

// Regression: a sticky window's first Space was the current desktop, so a
// restore after a desktop switch moved it to the desktop current when it was
// saved, and the move pinned it there.
TEST_F(X11SpacesTest, AStickyWindowKeepsItsSpaceAndStaysOnEveryDesktop) {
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

}  // namespace
}  // namespace tessarine::test
