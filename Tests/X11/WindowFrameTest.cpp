// Window frames as the backend reads and sets them under several window
// managers: a GTK window that draws its own title bar and shadow, maximized
// windows, a set the window manager never carries out, and sets that cannot
// change the frame: the client's size hints round them back to where the
// window is, or the window manager pulls them back onto the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BackendDesktopTest.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineCore/Matching/FrameFitter.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

// A frame as failure messages show it: "x,y wxh", or "none".
std::string shown(const std::optional<Rect>& frame) {
    if (!frame) {
        return "none";
    }
    return std::to_string(static_cast<int>(frame->x)) + "," +
           std::to_string(static_cast<int>(frame->y)) + " " +
           std::to_string(static_cast<int>(frame->width)) + "x" +
           std::to_string(static_cast<int>(frame->height));
}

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

    // An xterm of its own process, and the element that stands for it.
    struct Xterm {
        xcb_window_t window = 0;
        AXUIElement element;
    };
    std::optional<Xterm> startXterm(const std::string& name) {
        pid_t pid = 0;
        const auto window = desktop->startXterm("", name, &pid);
        if (!window) {
            return std::nullopt;
        }
        return Xterm{*window, AXUIElement::window(pid, *window)};
    }

    // Sets the position, then the size, as a restore does; `pause` between
    // them stands for a busy machine.
    bool setFrame(const AXUIElement& window, const Rect& frame,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        Accessibility& ax = backend->accessibility();
        const AXError position = ax.AXUIElementSetAttributeValue(
            window, kAXPositionAttribute, *PlatformValue::AXValueCreate(frame.origin()));
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
        const AXError size = ax.AXUIElementSetAttributeValue(
            window, kAXSizeAttribute, *PlatformValue::AXValueCreate(frame.size()));
        return position == AXError::success && size == AXError::success;
    }

    // Whether a frame shown is the one asked for, give or take a pixel.
    static bool near(const std::optional<Rect>& shown, const Rect& asked) {
        return shown && std::abs(shown->x - asked.x) <= 1 && std::abs(shown->y - asked.y) <= 1 &&
               std::abs(shown->width - asked.width) <= 1 &&
               std::abs(shown->height - asked.height) <= 1;
    }

    // Whether the window is maximized and GTK has taken its shadow away.
    bool maximizedWithoutShadow(xcb_window_t window) {
        const auto shadow = desktop->cardinals(window, "_GTK_FRAME_EXTENTS");
        return desktop->maximized(window) &&
               std::ranges::all_of(shadow, [](auto value) { return value == 0; });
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

// Regression: a GTK window draws no shadow while maximized and publishes
// its shadow again only after the window manager has cleared the state (and,
// unfocused, in steps), so a frame set on it was measured without its final
// shadow: the window came back up to a shadow's width smaller and further in
// at every restore.
TEST_P(ClientDecorationTest, AFrameSetOnAMaximizedGtkWindowIsWhatTheUserSees) {
    pid_t pid = 0;
    const auto window = desktop->startGtkClient("maximized header bar", 400, 300, 200, 150, &pid);
    ASSERT_TRUE(window);
    const AXUIElement element = AXUIElement::window(pid, *window);
    ASSERT_TRUE(desktop->requestMaximized(*window, true));
    ASSERT_TRUE(pumpUntil([&] { return maximizedWithoutShadow(*window); }));

    // Unfocused, GTK animates the shadow back in over a fifth of a second
    // (10 pixels first, then 26). Its last step changes the top by one pixel
    // (24, then 23) without resizing the window: a set that meets that step
    // is one pixel off, the fault 10 to 16.
    const auto other = desktop->startXterm("", "focused");
    ASSERT_TRUE(other);
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-i", "-a", std::to_string(*other)}).exitCode, 0);
    const Rect target{300, 200, 520, 380};
    ASSERT_TRUE(setFrame(element, target));
    backend->accessibility().awaitAttributeSets({element}, 1s);
    EXPECT_TRUE(pumpUntil([&] { return near(visibleFrame(*window), target); }))
        << "the window shows at " << shown(visibleFrame(*window));
    EXPECT_FALSE(desktop->maximized(*window));
}

// Several maximized GTK windows set one after the other and waited for once,
// as a restore does: their shadows come back side by side, and each window
// lands at its own frame, measured with its final shadow; one that closes
// before the wait fails alone.
TEST_P(ClientDecorationTest, MaximizedGtkWindowsSetTogetherEachLandAtTheirFrames) {
    struct Client {
        pid_t pid = 0;
        xcb_window_t window = 0;
        Rect target;
    };
    std::vector<Client> clients(4);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto offset = static_cast<double>(i);
        Client& client = clients[i];
        const auto window = desktop->startGtkClient("maximized " + std::to_string(i), 400, 300, 100,
                                                    100, &client.pid);
        ASSERT_TRUE(window);
        client.window = *window;
        client.target = Rect{40 + 150 * offset, 30 + 90 * offset, 460 + 10 * offset, 340};
        ASSERT_TRUE(desktop->requestMaximized(client.window, true));
    }
    ASSERT_TRUE(pumpUntil([&] {
        return std::ranges::all_of(
            clients, [&](const Client& client) { return maximizedWithoutShadow(client.window); });
    }));
    // Unfocused, as most windows of a restore are.
    const auto other = desktop->startXterm("", "focused");
    ASSERT_TRUE(other);
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-i", "-a", std::to_string(*other)}).exitCode, 0);

    std::vector<AXUIElement> elements;
    for (const Client& client : clients) {
        elements.push_back(AXUIElement::window(client.pid, client.window));
        ASSERT_TRUE(setFrame(elements.back(), client.target));
    }
    desktop->stopClient(clients.back().pid);
    EXPECT_EQ(backend->accessibility().awaitAttributeSets(elements, 1s),
              std::vector<AXUIElement>{elements.back()});
    for (std::size_t i = 0; i + 1 < clients.size(); ++i) {
        const Client& client = clients[i];
        EXPECT_TRUE(pumpUntil([&] { return near(visibleFrame(client.window), client.target); }))
            << "window " << i << " shows at " << shown(visibleFrame(client.window));
        EXPECT_FALSE(desktop->maximized(client.window)) << "window " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ClientDecorationTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::marco),
                         WindowManagerParamName{});

using MaximizedWindowTest = WindowFrameTest;

// Regression: a frame set on a maximized window was ignored by the window
// manager (openbox, xfwm4, icewm, metacity), so the window stayed put.
TEST_P(MaximizedWindowTest, AFrameSetLeavesTheMaximizedStateOrEndsInIt) {
    const auto xterm = startXterm("maximized");
    ASSERT_TRUE(xterm);
    const xcb_window_t window = xterm->window;
    const AXUIElement& element = xterm->element;
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return backend->displays().screens().size() == 2; }));
    const auto maximized = [&] { return desktop->maximized(window); };
    ASSERT_TRUE(desktop->requestMaximized(window, true));
    ASSERT_TRUE(pumpUntil(maximized));

    // An ordinary frame on the other monitor: the maximized state goes.
    ASSERT_TRUE(setFrame(element, Rect{2200, 150, 490, 320}));
    ASSERT_TRUE(pumpUntil([&] {
        const auto frame = axFrame(element);
        return frame && frame->origin() == Point{2200, 150} && !maximized();
    })) << "the window is at "
        << axFrame(element).value_or(Rect{}).x << "," << axFrame(element).value_or(Rect{}).y;

    // A frame filling a screen's usable area: the window ends maximized on
    // that screen, from either state.
    const auto areas = LiveDisplayInfoProvider::currentScreenAreas(backend->displays());
    ASSERT_EQ(areas.size(), 2u);
    for (const ScreenArea& area : {areas[1], areas[0]}) {
        ASSERT_TRUE(setFrame(element, area.visibleFrame));
        EXPECT_TRUE(pumpUntil([&] {
            const auto frame = axFrame(element);
            return maximized() && frame &&
                   area.frame.contains(
                       Point{frame->x + frame->width / 2, frame->y + frame->height / 2});
        })) << "not maximized on the screen at "
            << area.frame.x << ": " << maximized() << " " << shown(axFrame(element));
    }
}

// Regression: when the size set came more than a moment after the position
// set (a busy machine), the position had gone out on its own and the size
// set forgot it: the frame was measured at the old place, so a window set to
// fill a screen was never maximized there (metacity, under load).
TEST_P(MaximizedWindowTest, ASizeSetLongAfterItsPositionStillEndsMaximized) {
    const auto xterm = startXterm("slow sets");
    ASSERT_TRUE(xterm);
    const auto areas = LiveDisplayInfoProvider::currentScreenAreas(backend->displays());
    ASSERT_FALSE(areas.empty());
    const Rect target = areas[0].visibleFrame;
    ASSERT_TRUE(setFrame(xterm->element, target, 150ms));
    EXPECT_TRUE(pumpUntil([&] { return desktop->maximized(xterm->window); }))
        << "the window is at " << shown(axFrame(xterm->element));
}

// A frame set on a maximized window waits for whoever waits for the set (a
// restore's single wait, a read of the frame): with nobody waiting, it goes
// out all the same.
TEST_P(MaximizedWindowTest, AFrameSetThatNobodyWaitsForStillGoesOut) {
    const auto xterm = startXterm("unwaited");
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(desktop->requestMaximized(xterm->window, true));
    ASSERT_TRUE(pumpUntil([&] { return desktop->maximized(xterm->window); }));
    const Rect target{200, 150, 490, 320};
    ASSERT_TRUE(setFrame(xterm->element, target));
    // Read by the harness: a read through the backend would wait for the set.
    EXPECT_TRUE(pumpUntil([&] {
        const auto frame = visibleFrame(xterm->window);
        return frame && frame->origin() == target.origin() && !desktop->maximized(xterm->window);
    })) << "the window is at "
        << shown(visibleFrame(xterm->window));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximizedWindowTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::fluxbox, WindowManager::icewm,
                                           WindowManager::metacity, WindowManager::jwm,
                                           WindowManager::marco),
                         WindowManagerParamName{});

using MaximizeCaptureTest = WindowFrameTest;

// Regression: a window manager that changes _NET_FRAME_EXTENTS just before it
// moves a window (openbox drops the borders of a maximized window) left the
// cache with the new client area inside the old decoration, so capture saved
// a maximized window a border off and larger than the screen.
TEST_P(MaximizeCaptureTest, TheFrameReadAfterMaximizingIsTheWindowsFrame) {
    const auto xterm = startXterm("maximize");
    ASSERT_TRUE(xterm);
    const xcb_window_t window = xterm->window;
    const AXUIElement& element = xterm->element;
    // Moves first: the event thread trusts a window manager's synthetic
    // ConfigureNotify once one of that window agreed with its geometry.
    for (const int x : {300, 340}) {
        ASSERT_EQ(desktop
                      ->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(window), "-e",
                             "0," + std::to_string(x) + ",200,-1,-1"})
                      .exitCode,
                  0);
        ASSERT_TRUE(pumpUntil([&] {
            const auto frame = axFrame(element);
            return frame && frame == visibleFrame(window) && frame->x == x;
        }));
    }
    for (const bool maximize : {true, false, true, false}) {
        const char* action = maximize ? "maximized" : "restored";
        ASSERT_TRUE(desktop->requestMaximized(window, maximize));
        ASSERT_TRUE(pumpUntil([&] { return desktop->maximized(window) == maximize; }));
        EXPECT_TRUE(pumpUntil([&] { return axFrame(element) == visibleFrame(window); }))
            << action << ": read " << shown(axFrame(element)) << ", shown "
            << shown(visibleFrame(window));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximizeCaptureTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::icewm, WindowManager::metacity,
                                           WindowManager::jwm, WindowManager::marco),
                         WindowManagerParamName{});

using PlainRequestFrameTest = WindowFrameTest;

// Regression: window managers that do not list _NET_MOVERESIZE_WINDOW ignore
// it, so no set ever moved a window there. Sets go out as plain requests on
// the client then, placed by its gravity, and land where the user sees them.
TEST_P(PlainRequestFrameTest, AFrameSetLandsWithoutTheMoveMessage) {
    const auto xterm = startXterm("plain request");
    ASSERT_TRUE(xterm);
    const xcb_window_t window = xterm->window;
    const AXUIElement& element = xterm->element;
    for (const Rect& target : {Rect{420, 310, 490, 320}, Rect{160, 140, 610, 400}}) {
        ASSERT_TRUE(setFrame(element, target));
        EXPECT_EQ(backend->accessibility().awaitAttributeSets({element}, 2s),
                  std::vector<AXUIElement>{})
            << "the window shows at " << shown(visibleFrame(window));
        const auto shownFrame = visibleFrame(window);
        ASSERT_TRUE(shownFrame);
        EXPECT_EQ(shownFrame->origin(), target.origin()) << shown(shownFrame);
        // xterm's cells are 6 x 13 pixels.
        EXPECT_LT(std::abs(shownFrame->width - target.width), 6) << shown(shownFrame);
        EXPECT_LT(std::abs(shownFrame->height - target.height), 13) << shown(shownFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PlainRequestFrameTest,
                         ::testing::Values(WindowManager::bspwm, WindowManager::wmaker,
                                           WindowManager::awesome),
                         WindowManagerParamName{});

using RefusedFrameTest = WindowFrameTest;

// Regression: a frame set the window manager never carried out counted as
// applied, so a restore that moved nothing reported no failure.
TEST_P(RefusedFrameTest, AFrameSetThatNeverHappensFails) {
    const auto xterm = startXterm("refused");
    ASSERT_TRUE(xterm);
    const AXUIElement& element = xterm->element;
    const auto before = axFrame(element);
    ASSERT_TRUE(before);
    desktop->pauseWindowManager();
    // The sets are on their way; the wait for them tells they never happened.
    ASSERT_TRUE(setFrame(element, Rect{600, 400, 490, 320}));
    EXPECT_EQ(backend->accessibility().awaitAttributeSets({element}, 300ms),
              std::vector<AXUIElement>{element});
    EXPECT_EQ(axFrame(element), before);
    desktop->resumeWindowManager();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, RefusedFrameTest,
                         ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});

using FrameAtItsLimitTest = WindowFrameTest;

// Regression: a set the window manager carried out but that left the frame as
// it was, because the client's size hints (xterm's 6 x 13 cells, its minimum
// size) round the request back to it or the window manager keeps part of the
// window on screen, was reported failed after the whole wait, and the
// restore warned of windows it had put where they can be.
TEST_P(FrameAtItsLimitTest, ASetThatCannotChangeTheFrameIsApplied) {
    const auto xterm = startXterm("hinted");
    ASSERT_TRUE(xterm);
    const AXUIElement& element = xterm->element;
    Accessibility& ax = backend->accessibility();

    // Less than a cell larger: openbox keeps the size (xfwm4 gives it as
    // asked, ignoring the increments).
    const auto start = axFrame(element);
    ASSERT_TRUE(start);
    const Rect larger{start->x, start->y, start->width + 2, start->height + 5};
    ASSERT_TRUE(setFrame(element, larger));
    EXPECT_TRUE(ax.awaitAttributeSets({element}, 300ms).empty());
    const auto frame = axFrame(element);
    ASSERT_TRUE(frame == start || frame == larger);

    // Far off the screen's left edge: the window manager keeps part of the
    // window on it, the first time and again.
    const Rect away{-3000, frame->y, frame->width, frame->height};
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(setFrame(element, away));
        EXPECT_TRUE(ax.awaitAttributeSets({element}, 300ms).empty()) << "time " << time;
    }
    const auto pulledBack = axFrame(element);
    ASSERT_TRUE(pulledBack);
    EXPECT_GT(pulledBack->x, away.x);
    EXPECT_LT(pulledBack->x, 0);

    // Below the minimum size: the first set shrinks the window to it, the
    // next finds it there already.
    const Rect tiny{start->x, start->y, 8, 8};
    ASSERT_TRUE(setFrame(element, tiny));
    EXPECT_TRUE(ax.awaitAttributeSets({element}, 1s).empty());
    const auto smallest = axFrame(element);
    ASSERT_TRUE(smallest);
    ASSERT_LT(smallest->width, start->width);
    ASSERT_TRUE(setFrame(element, tiny));
    EXPECT_TRUE(ax.awaitAttributeSets({element}, 300ms).empty());
    EXPECT_EQ(axFrame(element), smallest);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FrameAtItsLimitTest,
                         ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});

}  // namespace
}  // namespace tessarine::test
