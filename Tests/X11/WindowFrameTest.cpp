// Window frames as the backend reads and sets them under several window
// managers: a GTK window that draws its own title bar and shadow, and
// maximized windows.
#include <gtest/gtest.h>

#include "BackendDesktopTest.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineCore/Matching/FrameFitter.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class WindowFrameTest : public BackendDesktopTest, public WindowManagerParam {
  protected:
    WindowFrameTest() { windowManager = GetParam(); }

    // What the user sees of a window, read by the harness itself: the client
    // area less the client's shadow, plus the window manager's frame.
    std::optional<Rect> visibleFrame(xcb_window_t window) {
        const auto outer = desktop->outerFrame(window);
        if (!outer) {
            return std::nullopt;
        }
        const auto shadow = desktop->cardinals(window, "_GTK_FRAME_EXTENTS");
        const auto at = [&shadow](std::size_t i) {
            return shadow.size() == 4 ? static_cast<double>(shadow[i]) : 0.0;
        };
        return Rect{outer->x + at(0), outer->y + at(2), outer->width - at(0) - at(1),
                    outer->height - at(2) - at(3)};
    }

    bool setFrame(const AXUIElement& window, const Rect& frame) {
        Accessibility& ax = backend->accessibility();
        const AXError position = ax.AXUIElementSetAttributeValue(
            window, kAXPositionAttribute, *PlatformValue::AXValueCreate(frame.origin()));
        const AXError size = ax.AXUIElementSetAttributeValue(
            window, kAXSizeAttribute, *PlatformValue::AXValueCreate(frame.size()));
        return position == AXError::success && size == AXError::success;
    }
};

using ClientDecorationTest = WindowFrameTest;

// Regression: the frame of a GTK window included its invisible shadow
// (_GTK_FRAME_EXTENTS), so a window touching the screen's edge was saved
// beyond it and pushed a shadow's width inward by every restore.
TEST_P(ClientDecorationTest, AGtkWindowsFrameIsWhatTheUserSees) {
    pid_t pid = 0;
    const auto window = desktop->startGtkClient("header bar", 400, 300, 200, 150, &pid);
    ASSERT_TRUE(window);
    const AXUIElement element = AXUIElement::window(pid, *window);
    EXPECT_EQ(axFrame(element), visibleFrame(*window));

    const Rect corner{0, 0, 500, 400};
    ASSERT_TRUE(setFrame(element, corner));
    ASSERT_TRUE(pumpUntil([&] { return visibleFrame(*window) == corner; }))
        << "the window shows at " << visibleFrame(*window).value_or(Rect{}).x << ","
        << visibleFrame(*window).value_or(Rect{}).y;
    EXPECT_EQ(axFrame(element), corner);
    // Restoring what was read leaves the window where it is.
    EXPECT_EQ(FrameFitter::fit(*axFrame(element),
                               LiveDisplayInfoProvider::currentScreenAreas(backend->displays())),
              corner);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ClientDecorationTest,
                         ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});

}  // namespace
}  // namespace tessarine::test
