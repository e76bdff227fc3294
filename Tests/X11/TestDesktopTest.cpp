// The test desktop itself under every window manager of its table: the window
// manager starts and manages windows, plain xterms share one class, and the
// GTK client draws its own title bar (with a shadow where the window manager
// composites). The other X11 tests rely on all of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class TestDesktopTest : public DesktopTest, public WindowManagerParam {
  protected:
    TestDesktopTest() { windowManager = GetParam(); }
};

TEST_P(TestDesktopTest, ManagesXtermsOfOneClassAndTheGtkHeaderBarClient) {
    const auto first = desktop->startXterm("", "first");
    const auto second = desktop->startXterm("", "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(desktop->windowClass(*first), "XTerm");
    EXPECT_EQ(desktop->windowClass(*second), "XTerm");
    // Only the probe's absence, the two xterms and nothing else the window
    // manager started on its own (a wallpaper setter's message, say) beyond
    // the windows its row names.
    const std::vector<std::string>& own = windowManagerSpec(GetParam()).ownClientClasses;
    std::vector<xcb_window_t> others;
    for (const xcb_window_t client : desktop->clientList()) {
        if (std::find(own.begin(), own.end(), desktop->windowClass(client)) == own.end()) {
            others.push_back(client);
        }
    }
    EXPECT_EQ(others.size(), 2u);

    const auto gtk = desktop->startGtkClient("header bar", 400, 300, 200, 150);
    ASSERT_TRUE(gtk);
    const auto clients = desktop->clientList();
    EXPECT_NE(std::find(clients.begin(), clients.end(), *gtk), clients.end());
    const auto shadow = desktop->cardinals(*gtk, "_GTK_FRAME_EXTENTS");
    if (windowManagerSpec(GetParam()).compositing) {
        ASSERT_EQ(shadow.size(), 4u);
        EXPECT_GT(shadow[0], 0u) << "GTK draws a shadow only on a composited screen";
        // The window manager draws no frame around a window that draws its
        // own: it publishes empty extents (xfwm4) or none (marco).
        const auto frame = desktop->cardinals(*gtk, "_NET_FRAME_EXTENTS");
        EXPECT_TRUE(frame.empty() || frame == (std::vector<std::uint32_t>{0, 0, 0, 0}))
            << frame.size() << " extents, the first " << (frame.empty() ? 0 : frame[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TestDesktopTest,
                         ::testing::ValuesIn(floatingWindowManagers()), WindowManagerParamName{});

}  // namespace
}  // namespace tessarine::test
