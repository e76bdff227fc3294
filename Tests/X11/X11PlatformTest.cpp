// The X11 backend's platform facilities against the test desktop: elements
// and attributes of xterm windows, frames set and read back, observers and
// workspace notifications on the main thread, Spaces as EWMH desktops,
// displays from RandR monitors, and windows that vanish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "BackendDesktopTest.h"
#include "OddClient.h"
#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineCore/Fingerprint/MonitorFingerprint.h"
#include "TessarineCore/Matching/FrameFitter.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

constexpr const char* bundleId = "org.tessarine.Tessarine";

// Gives the tests below the fixture's test desktop, backend and helpers (windowsOf, axFrame,
// listedWindow, pumpUntil) without adding state of its own.
class X11PlatformTest : public BackendDesktopTest {};

// Checks that one xterm comes back the same way through the accessibility, workspace and
// window-list facilities: the same window id, process, title and outer frame in each.
TEST_F(X11PlatformTest, ReadsTheElementsAndAttributesOfXtermWindows) {
    pid_t pid = 0;
    // The first argument is expected back as the application's bundle identifier and the second as
    // the window title, so the later checks compare against these two strings.
    const auto window = desktop->startXterm("TessElements", "Elements title", &pid);
    ASSERT_TRUE(window);
    Accessibility& ax = backend->accessibility();
    EXPECT_TRUE(ax.AXIsProcessTrusted());

    const auto apps = backend->workspace().runningApplications();
    const auto app = std::find_if(apps.begin(), apps.end(), [pid](const RunningApplication& a) {
        return a.processIdentifier == pid;
    });
    ASSERT_NE(app, apps.end());
    EXPECT_EQ(app->bundleIdentifier, "TessElements");
    // The test process itself must be listed too, under the fixed bundle identifier, not under a
    // name taken from its executable.
    const auto self = std::find_if(apps.begin(), apps.end(), [](const RunningApplication& a) {
        return a.processIdentifier == ::getpid();
    });
    ASSERT_NE(self, apps.end());
    EXPECT_EQ(self->bundleIdentifier, bundleId);

    // Exactly one element is expected for the xterm's pid; a second window of that process would
    // fail the size check before the attributes are read.
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].windowRef, *window);
    const auto text = [&](std::string_view attribute) {
        // The copied value is dereferenced without a check, so each attribute read here must
        // succeed for the test to reach its expectation.
        return ax.AXUIElementCopyAttributeValue(windows[0], attribute).value->stringValue();
    };
    EXPECT_EQ(text(kAXRoleAttribute), "AXWindow");
    EXPECT_EQ(text(kAXSubroleAttribute), "AXStandardWindow");
    EXPECT_EQ(text(kAXTitleAttribute), "Elements title");
    // The accessibility frame must equal the window manager's outer rectangle, frame decorations
    // included, not just the client area.
    const auto expected = desktop->outerRect(*window);
    ASSERT_TRUE(expected);
    EXPECT_EQ(axFrame(windows[0]), expected);

    std::uint32_t id = 0;
    // The resolved window-id function fills id through its reference argument; it must give the
    // same X window that startXterm returned.
    EXPECT_EQ(ax.resolveAXUIElementGetWindow()(windows[0], id), AXError::success);
    EXPECT_EQ(id, *window);
    // An attribute name the backend does not know is reported as unsupported instead of being
    // answered with an empty value.
    EXPECT_EQ(
        ax.AXUIElementCopyAttributeValue(ax.AXUIElementCreateApplication(pid), "AXBogus").error,
        AXError::attributeUnsupported);

    // Same options a caller would use to list visible application windows; the xterm must be among
    // them with its owner pid, layer 0 and the outer frame's x.
    const auto list = backend->windowList().CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    ASSERT_TRUE(list && list->arrayValue());
    const PlatformValue* entry = listedWindow(*list, *window);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->find(kCGWindowOwnerPID)->int64Value(), pid);
    EXPECT_EQ(entry->find(kCGWindowLayer)->int64Value(), 0);
    EXPECT_EQ(entry->find(kCGWindowBounds)->find("X")->doubleValue(), expected->x);
}

// Position and size are set as two separate requests, and the frame read back, through both the
// backend and the window manager, must match what was asked after each pair.
TEST_F(X11PlatformTest, AFrameSetIsTheFrameReadBack) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessFrame", "Frame", &pid);
    ASSERT_TRUE(window);
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 1u);
    const auto start = axFrame(windows[0]);
    ASSERT_TRUE(start);
    Accessibility& ax = backend->accessibility();

    // Sizes grow in whole xterm cells (6 x 13), which the terminal keeps exactly.
    const struct {
        Point position;
        int columns;
        int rows;
    } cases[] = {{{300, 200}, 10, 5}, {{-40, 30}, 0, 0}, {{1500, 1100}, -20, -8}};
    for (const auto& c : cases) {
        const Size size{start->width + 6 * c.columns, start->height + 13 * c.rows};
        ASSERT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXPositionAttribute,
                                                  *PlatformValue::AXValueCreate(c.position)),
                  AXError::success);
        ASSERT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXSizeAttribute,
                                                  *PlatformValue::AXValueCreate(size)),
                  AXError::success);
        const Rect wanted{c.position.x, c.position.y, size.width, size.height};
        // The new frame is not guaranteed right after the set calls return, so the main loop is
        // pumped for up to two seconds until the backend reports it.
        EXPECT_TRUE(pumpUntil([&] { return axFrame(windows[0]) == wanted; }, 2s))
            << "wanted " << wanted.x << "," << wanted.y << " " << wanted.width << "x"
            << wanted.height;
        // The window manager's own view is compared too, so a frame that only looks right inside
        // the backend's cache would fail here.
        const auto outside = desktop->outerRect(*window);
        ASSERT_TRUE(outside);
        EXPECT_EQ(*outside, wanted);
    }
    // A position set with no size set after it, and nothing reading the
    // window through the backend, still reaches the window manager.
    ASSERT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXPositionAttribute,
                                              *PlatformValue::AXValueCreate(Point{420, 260})),
              AXError::success);
    // Polled through the test desktop rather than the backend, so the move has to reach the X
    // server by itself, without a later backend call pushing it out.
    EXPECT_TRUE(pumpUntil([&] {
        const auto outside = desktop->outerFrame(*window);
        return outside && outside->x == 420 && outside->y == 260;
    }));
    // A value of the wrong type for the position attribute is rejected as an illegal argument
    // rather than ignored or coerced.
    EXPECT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXPositionAttribute,
                                              PlatformValue::string("not a point")),
              AXError::illegalArgument);
    // A position no window can take is clamped into X's range, not wrapped.
    EXPECT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXPositionAttribute,
                                              *PlatformValue::AXValueCreate(Point{1e12, -1e12})),
              AXError::success);
    // After the out-of-range position the window must still answer a frame read, showing it was
    // not lost or left in a broken state.
    EXPECT_TRUE(axFrame(windows[0]));
}

// Four reader threads and the main thread use the same backend objects at once; any failed call on
// any thread is counted and the total must stay zero.
TEST_F(X11PlatformTest, SeveralQueuesReadAndSetWindowsAtOnce) {
    pid_t pids[2] = {0, 0};
    ASSERT_TRUE(desktop->startXterm("TessShareA", "A", &pids[0]));
    ASSERT_TRUE(desktop->startXterm("TessShareB", "B", &pids[1]));
    const auto moving = windowsOf(pids[0]);
    ASSERT_EQ(moving.size(), 1u);
    Accessibility& ax = backend->accessibility();
    Workspace& workspace = backend->workspace();
    // One SkyLight function table is opened up front and shared by every reader thread.
    const auto spaces = backend->skyLight().open();
    ASSERT_TRUE(spaces);

    // Capture, registration and watchdog read while the apply queue sets: the
    // one request connection answers each caller its own replies.
    std::atomic<int> failures{0};
    // Threads 0 and 2 read the first xterm's process and threads 1 and 3 the second's, through t %
    // 2, so both windows are read from two threads while the first is being moved.
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // The pid is captured by value per thread; everything else, including failures and the
        // backend objects, is shared by reference.
        readers.emplace_back([&, pid = pids[t % 2]] {
            // 30 rounds per thread, 120 in all, each one doing a window list, application list,
            // frame read, title read and space query.
            for (int i = 0; i < 30; ++i) {
                const auto windows = windowsOf(pid);
                const auto apps = workspace.runningApplications();
                const bool listed = std::any_of(apps.begin(), apps.end(), [&](const auto& app) {
                    // An application only counts as listed when it also has a bundle identifier,
                    // so a half-filled entry during the concurrent calls counts as a failure.
                    return app.processIdentifier == pid && app.bundleIdentifier;
                });
                if (windows.size() != 1 || !listed || !axFrame(windows[0]) ||
                    ax.AXUIElementCopyAttributeValue(windows[0], kAXTitleAttribute).error !=
                        AXError::success ||
                    !spaces->SLSCopySpacesForWindows(
                        1, 7,
                        PlatformValue::array({PlatformValue::integer(windows[0].windowRef)}))) {
                    ++failures;
                }
            }
        });
    }
    // Ten moves run on the main thread meanwhile, stepping x by 20 from 100.
    for (int i = 0; i < 10; ++i) {
        if (ax.AXUIElementSetAttributeValue(
                moving[0], kAXPositionAttribute,
                *PlatformValue::AXValueCreate(Point{100.0 + 20 * i, 100})) != AXError::success) {
            ++failures;
        }
    }
    // The readers are joined before failures is read, so every increment is counted.
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // The last move asked for x = 100 + 20 * 9 = 280, so the window must settle there once the
    // queued moves are done.
    EXPECT_TRUE(pumpUntil([&] {
        const auto frame = axFrame(moving[0]);
        return frame && frame->origin() == (Point{280, 100});
    }));
}

// Move and resize notifications for an xterm, and a window-created notification for this process,
// must reach their observer callbacks on the main thread only while the observer's source is on
// the main run loop.
TEST_F(X11PlatformTest, MovesResizesAndNewWindowsReachObserversOnTheMainThread) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessObserved", "Observed", &pid);
    ASSERT_TRUE(window);
    Accessibility& ax = backend->accessibility();
    struct Heard {
        AXUIElement element;
        std::string notification;
        bool onMainThread;
    };
    // Filled by the callback and read by the pumped predicates; both run on the main thread, which
    // the callback records and has checks for.
    std::vector<Heard> heard;
    // Only its address matters: the callback checks that the refcon given at registration comes
    // back unchanged.
    int context = 0;
    std::shared_ptr<AXObserver> observer;
    ASSERT_EQ(ax.AXObserverCreate(
                  pid,
                  [&](AXObserver&, const AXUIElement& element, const std::string& notification,
                      void* given) {
                      EXPECT_EQ(given, &context);
                      heard.push_back({element, notification, backend->dispatch().isMainThread()});
                  },
                  observer),
              AXError::success);
    // Notifications are registered on the application element, yet each heard entry is compared
    // against the window's element, so delivery names the window that changed.
    const AXUIElement app = ax.AXUIElementCreateApplication(pid);
    for (const auto name : {kAXMovedNotification, kAXResizedNotification}) {
        ASSERT_EQ(observer->AXObserverAddNotification(app, name, &context), AXError::success);
    }
    // A second registration of the same notification for the same element is refused instead of
    // being added twice.
    EXPECT_EQ(observer->AXObserverAddNotification(app, kAXMovedNotification, &context),
              AXError::notificationAlreadyRegistered);
    // A notification the backend cannot produce is refused at registration time.
    EXPECT_EQ(observer->AXObserverAddNotification(app, "AXFocusedWindowChanged", &context),
              AXError::notificationUnsupported);
    // Registration alone delivers nothing; the observer must be put on the main run loop before
    // the moves below are heard.
    observer->addRunLoopSourceToMainRunLoop();

    const auto has = [&](std::string_view name) {
        return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
            return h.notification == name && h.element == AXUIElement::window(pid, *window) &&
                   h.onMainThread;
        });
    };
    ASSERT_EQ(
        desktop->run({"/usr/bin/xdotool", "windowmove", std::to_string(*window), "400", "300"})
            .exitCode,
        0);
    // A move must produce the moved notification without also producing a resized one.
    EXPECT_TRUE(pumpUntil([&] { return has(kAXMovedNotification); }));
    EXPECT_FALSE(has(kAXResizedNotification));
    ASSERT_EQ(
        desktop->run({"/usr/bin/xdotool", "windowsize", std::to_string(*window), "500", "400"})
            .exitCode,
        0);
    EXPECT_TRUE(pumpUntil([&] { return has(kAXResizedNotification); }));

    // A new window of a process reaches that process's observer.
    std::shared_ptr<AXObserver> own;
    std::vector<AXUIElement> created;
    // The test process is the owner here, since the window below is created on the test desktop's
    // connection.
    const auto self = static_cast<std::int32_t>(::getpid());
    ASSERT_EQ(
        ax.AXObserverCreate(
            self,
            [&](AXObserver&, const AXUIElement& element, const std::string& notification, void*) {
                EXPECT_EQ(notification, kAXWindowCreatedNotification);
                created.push_back(element);
            },
            own),
        AXError::success);
    // A null refcon is allowed; this callback ignores its last argument.
    ASSERT_EQ(own->AXObserverAddNotification(ax.AXUIElementCreateApplication(self),
                                             kAXWindowCreatedNotification, nullptr),
              AXError::success);
    own->addRunLoopSourceToMainRunLoop();
    const xcb_window_t mine = desktop->createWindow();
    // Every notification the second observer hears must be window-created, and exactly one is
    // expected, for the window just created.
    EXPECT_TRUE(pumpUntil([&] { return !created.empty(); }));
    EXPECT_EQ(created, std::vector<AXUIElement>{AXUIElement::window(self, mine)});

    // Off the run loop, nothing is delivered.
    observer->removeRunLoopSourceFromMainRunLoop();
    heard.clear();
    desktop->run({"/usr/bin/xdotool", "windowmove", std::to_string(*window), "20", "30"});
    // With a predicate that is never true this pumps the full 300 ms, giving any delivery time to
    // happen before the empty check.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(heard.empty());
}

// Launches, activations and desktop switches arrive as workspace notifications; removing an
// observer stops its deliveries.
TEST_F(X11PlatformTest, LaunchActivationAndSpaceChangesAreWorkspaceNotifications) {
    Workspace& workspace = backend->workspace();
    std::vector<RunningApplication> launched;
    std::vector<RunningApplication> activated;
    int spaceChanges = 0;
    workspace.addObserver(
        WorkspaceNotification::didLaunchApplication, [&](const PlatformValue& info) {
            // The application value is dereferenced without a check, so every launch and
            // activation notification must carry one.
            launched.push_back(*info.find(kNSWorkspaceApplicationKey)->applicationValue());
        });
    workspace.addObserver(
        WorkspaceNotification::didActivateApplication, [&](const PlatformValue& info) {
            activated.push_back(*info.find(kNSWorkspaceApplicationKey)->applicationValue());
        });
    // Only this observation is kept, because it is the one removed later in the test.
    const WorkspaceObservation spaces = workspace.addObserver(
        WorkspaceNotification::activeSpaceDidChange, [&](const PlatformValue&) { ++spaceChanges; });

    pid_t first = 0;
    pid_t second = 0;
    ASSERT_TRUE(desktop->startXterm("TessFirst", "first", &first));
    const auto secondWindow = desktop->startXterm("TessSecond", "second", &second);
    ASSERT_TRUE(secondWindow);
    const auto launchedPid = [&](pid_t pid) {
        return std::any_of(launched.begin(), launched.end(), [pid](const RunningApplication& a) {
            return a.processIdentifier == pid;
        });
    };
    // Both launches must be seen, and the count below requires the first process to be reported
    // once, not again for the second launch.
    EXPECT_TRUE(pumpUntil([&] { return launchedPid(first) && launchedPid(second); }));
    EXPECT_EQ(
        std::count_if(launched.begin(), launched.end(),
                      [&](const RunningApplication& a) { return a.processIdentifier == first; }),
        1);

    // Cleared first so that activations during the launches cannot satisfy the check below.
    activated.clear();
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-a", "first"}).exitCode, 0);
    // The last activation, not any activation, must be the one wmctrl asked for by window title.
    EXPECT_TRUE(pumpUntil(
        [&] { return !activated.empty() && activated.back().bundleIdentifier == "TessFirst"; }));

    // One switch to desktop 2 must produce exactly one space change.
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-s", "2"}).exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return spaceChanges == 1; }));
    workspace.removeObserver(spaces);
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-s", "0"}).exitCode, 0);
    // Pumped for 200 ms with nothing to wait for, so a space-change delivery after removal would
    // have had time to arrive and raise the count above 1.
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(spaceChanges, 1);
}

// EWMH desktops are presented as managed spaces numbered from 1, one per desktop, and moving a
// window to a space moves it to that desktop.
TEST_F(X11PlatformTest, SpacesAreEwmhDesktops) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessSpaces", "spaces", &pid);
    ASSERT_TRUE(window);
    const auto functions = backend->skyLight().open();
    ASSERT_TRUE(functions);
    const SLSConnectionID connection = functions->SLSMainConnectionID();

    const auto displays = functions->SLSCopyManagedDisplaySpaces(connection);
    ASSERT_TRUE(displays && displays->isArrayOf(PlatformValue::Type::dictionary));
    // The test desktop starts with a single monitor, so one display entry is expected.
    ASSERT_EQ(displays->arrayValue()->size(), 1u);
    const PlatformValue* spaces = displays->arrayValue()->front().find(kSLSSpacesKey);
    ASSERT_TRUE(spaces && spaces->arrayValue());
    std::vector<std::uint64_t> ids;
    for (const PlatformValue& space : *spaces->arrayValue()) {
        ids.push_back(*space.find(kSLSSpaceId64Key)->uint64Value());
    }
    // Four desktops give space ids 1 to 4: the desktop index plus one.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));

    const PlatformValue windowIds = PlatformValue::array({PlatformValue::integer(*window)});
    // Reads only the first space given for the window, or nullopt when the call fails or the list
    // is empty.
    const auto spaceOf = [&] {
        const auto result =
            functions->SLSCopySpacesForWindows(connection, kSLSAllSpacesMask, windowIds);
        return result && !result->arrayValue()->empty()
                   ? result->arrayValue()->front().uint64Value()
                   : std::nullopt;
    };
    EXPECT_EQ(spaceOf(), 1u);
    // A move returns 0 on success; space 3 is the third desktop.
    EXPECT_EQ(functions->SLSMoveWindowsToManagedSpace(connection, windowIds, 3), 0);
    EXPECT_EQ(spaceOf(), 3u);
    // 5 lies past the four spaces and 0 below the first id, so both moves fail and the window
    // stays on space 3.
    EXPECT_NE(functions->SLSMoveWindowsToManagedSpace(connection, windowIds, 5), 0);
    EXPECT_NE(functions->SLSMoveWindowsToManagedSpace(connection, windowIds, 0), 0);
    EXPECT_EQ(spaceOf(), 3u);

    // A sticky window lies on every desktop, in their order.
    ASSERT_EQ(
        desktop->run({"/usr/bin/xdotool", "set_desktop_for_window", std::to_string(*window), "-1"})
            .exitCode,
        0);
    // The sticky change is made by another client, so the query is polled until it lists all four
    // spaces.
    ASSERT_TRUE(pumpUntil([&] {
        const auto all =
            functions->SLSCopySpacesForWindows(connection, kSLSAllSpacesMask, windowIds);
        return all && all->arrayValue()->size() == 4;
    }));
    // The sticky window's spaces come in desktop order, so the first one is space 1, not its
    // previous space 3.
    EXPECT_EQ(spaceOf(), 1u);

    // Desktops span every monitor: each display lists them all.
    ASSERT_TRUE(desktop->setMonitor("TESSSPACES", 1024, 768, 2048, 0));
    const auto twoDisplays = functions->SLSCopyManagedDisplaySpaces(connection);
    ASSERT_TRUE(twoDisplays && twoDisplays->arrayValue());
    ASSERT_EQ(twoDisplays->arrayValue()->size(), 2u);
    // Both display entries must be equal, space lists included, because every desktop covers every
    // monitor.
    EXPECT_EQ(twoDisplays->arrayValue()->at(1), twoDisplays->arrayValue()->at(0));
}

// Screens and display-change callbacks follow RandR monitors: attaching an output fires both
// callbacks, and a virtual monitor fires the screen observer with no RandR event.
TEST_F(X11PlatformTest, ScreensAndDisplayChangesComeFromRandrMonitors) {
    Displays& displays = backend->displays();
    std::vector<std::pair<CGDirectDisplayID, CGDisplayChangeSummaryFlags>> reports;
    int userInfo = 0;
    displays.CGDisplayRegisterReconfigurationCallback(
        [&](CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags, void* given) {
            // Reconfiguration callbacks must run on the main thread and pass the user-info pointer
            // given at registration.
            EXPECT_EQ(given, &userInfo);
            EXPECT_TRUE(backend->dispatch().isMainThread());
            reports.emplace_back(display, flags);
        },
        &userInfo);
    int screenChanges = 0;
    displays.addScreenParametersObserver([&] { ++screenChanges; });

    auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1u);
    // The single starting screen covers the whole 2048 x 1536 root.
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 2048, 1536}));

    // The new output is placed at root x = 2048, y = 0 with an identity whose vendor, model,
    // serial and name are checked below.
    ASSERT_TRUE(desktop->attachOutput(2, 1280, 1024, 2048, 0,
                                      TestDesktop::Identity{"GSM", 0x5B09, 777, "Side"}));
    ASSERT_TRUE(pumpUntil([&] { return screenChanges >= 1; }));
    // The first report must be the begin-configuration one, before any later reports for the same
    // change.
    EXPECT_EQ(reports.front().second & kCGDisplayBeginConfigurationFlag,
              kCGDisplayBeginConfigurationFlag);
    // The EDID arrives after the mode-set; wait until the screens show it.
    ASSERT_TRUE(pumpUntil([&] {
        screens = displays.screens();
        return screens.size() == 2 && screens[1].localizedName == "Side";
    }));
    // Bottom-left system: the side screen's top edge is level with the primary's.
    EXPECT_EQ(screens[1].frame, (Rect{2048, 512, 1280, 1024}));
    // The screen's number from its device description is the display id used by the CGDisplay
    // calls below.
    const auto id = screens[1].deviceDescription.find(kNSScreenNumberKey)->uint32Value();
    ASSERT_TRUE(id);
    EXPECT_EQ(displays.CGDisplayVendorNumber(*id), 0x1E6Du);  // "GSM"
    EXPECT_EQ(displays.CGDisplayModelNumber(*id), 0x5B09u);
    EXPECT_EQ(displays.CGDisplaySerialNumber(*id), 777u);
    EXPECT_EQ(displays.CGDisplayPixelsWide(*id), 1280u);
    EXPECT_FALSE(displays.CGDisplayIsBuiltin(*id));
    // An id no display has gives vendor 0 instead of failing.
    EXPECT_EQ(displays.CGDisplayVendorNumber(0xFFFFFF), 0u);

    // A virtual monitor sends no RandR event, only a root ConfigureNotify.
    const int before = screenChanges;
    ASSERT_TRUE(desktop->setMonitor("TESSVIRT", 1024, 768, 0, 1536));
    EXPECT_TRUE(pumpUntil([&] { return screenChanges > before; }));
    EXPECT_EQ(displays.screens().size(), 3u);
    const int afterAttach = screenChanges;
    // Deleting the virtual monitor must notify again and drop the screen count back to 2.
    ASSERT_TRUE(desktop->deleteMonitor("TESSVIRT"));
    EXPECT_TRUE(pumpUntil([&] { return screenChanges > afterAttach; }));
    EXPECT_EQ(displays.screens().size(), 2u);
}

// A dock with a strut shrinks the visible frame and notifies screen observers, but sends no
// display reconfiguration, since no display changed.
TEST_F(X11PlatformTest, APanelChangesTheVisibleFramesButNoDisplay) {
    Displays& displays = backend->displays();
    int reconfigurations = 0;
    int screenChanges = 0;
    displays.CGDisplayRegisterReconfigurationCallback(
        [&](CGDirectDisplayID, CGDisplayChangeSummaryFlags, void*) { ++reconfigurations; },
        nullptr);
    displays.addScreenParametersObserver([&] { ++screenChanges; });
    // Before the panel, the visible frame equals the full 2048 x 1536 frame.
    ASSERT_EQ(displays.screens().at(0).visibleFrame, (Rect{0, 0, 2048, 1536}));

    // A 30-point panel along the top, reserved with a strut (EWMH
    // _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the ranges).
    xcb_connection_t* c = desktop->connection();
    const auto atom = [c](const char* name) { return internAtom(c, name); };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The panel is created directly on the test desktop's X connection, not through an xterm.
    const xcb_window_t panel = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0, 2048, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);
    // Top reservation 30 across x from 0 to 2047, the whole width; every other side reserves 0.
    const std::uint32_t strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, 2047, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(c, panel);
    // Without the flush the requests could stay buffered and the window manager would never see
    // the panel.
    xcb_flush(c);

    EXPECT_TRUE(pumpUntil([&] { return screenChanges > 0; }));
    EXPECT_EQ(reconfigurations, 0);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 2048, 1536}));
    // Bottom-left system: the visible frame keeps its bottom edge and loses
    // 30 points at the top.
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 2048, 1506}));
}

// The visible frame follows the current desktop's entry in _NET_WORKAREA, so switching desktops
// alone can change it.
TEST_F(X11PlatformTest, SwitchingToADesktopWithAnotherWorkAreaChangesTheVisibleFrames) {
    Displays& displays = backend->displays();
    int screenChanges = 0;
    displays.addScreenParametersObserver([&] { ++screenChanges; });
    // One work area per desktop; the second desktop's lacks its top 100 points.
    OddClient root(desktop->connection(), desktop->root());
    // Four entries of x, y, width, height, one per desktop; only desktop 1 differs, starting 100
    // down with height 1436.
    const std::uint32_t areas[16] = {0, 0, 2048, 1536, 0, 100, 2048, 1436,
                                     0, 0, 2048, 1536, 0, 0,   2048, 1536};
    root.set("_NET_WORKAREA", "CARDINAL", 32, areas, 16);
    // The property must reach the server before the switch, or the switch could be handled with
    // the old work areas.
    root.sync();
    ASSERT_EQ(desktop->run({"/usr/bin/wmctrl", "-s", "1"}).exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return screenChanges > 0; }));
    // Flipped to the bottom-left system: the area's bottom is at root y 100 + 1436 = 1536, so y is
    // 0 and the height 1436.
    EXPECT_EQ(displays.screens().at(0).visibleFrame, (Rect{0, 0, 2048, 1436}));
}

// The window type decides the listed layer: normal windows and dialogs are on layer 0, utility,
// popup-menu and notification windows on layer 3.
TEST_F(X11PlatformTest, OnlyNormalWindowsAndDialogsAreListedOnLayerZero) {
    const struct {
        const char* type;
        std::int64_t layer;
    } cases[] = {{"_NET_WM_WINDOW_TYPE_NORMAL", 0},
                 {"_NET_WM_WINDOW_TYPE_DIALOG", 0},
                 {"_NET_WM_WINDOW_TYPE_UTILITY", 3},
                 {"_NET_WM_WINDOW_TYPE_POPUP_MENU", 3},
                 {"_NET_WM_WINDOW_TYPE_NOTIFICATION", 3}};
    // Client i is made from cases[i], so the later loop matches entries to expected layers by
    // index.
    std::vector<OddClient> clients;
    for (const auto& c : cases) {
        OddClient& client = clients.emplace_back(desktop->connection());
        const xcb_atom_t type = client.atom(c.type);
        client.set("_NET_WM_WINDOW_TYPE", "ATOM", 32, &type, 1);
        client.map();
    }
    // The list is only read once the window manager manages every one of the five clients.
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        const auto managed = desktop->clientList();
        return std::all_of(clients.begin(), clients.end(), [&](const OddClient& client) {
            return std::find(managed.begin(), managed.end(), client.window()) != managed.end();
        });
    }));
    const auto list = backend->windowList().CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    ASSERT_TRUE(list && list->arrayValue());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const PlatformValue* entry = listedWindow(*list, clients[i].window());
        ASSERT_NE(entry, nullptr) << cases[i].type;
        EXPECT_EQ(entry->find(kCGWindowLayer)->int64Value(), cases[i].layer) << cases[i].type;
    }
}

// After an xterm has exited and its window left the window manager's client list, reads and writes
// through stale elements return errors.
TEST_F(X11PlatformTest, AVanishedWindowGivesErrorsNotCrashes) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessVanish", "vanish", &pid);
    ASSERT_TRUE(window);
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 1u);
    // The element list was taken before the client stops, so windows[0] now names a window that is
    // gone.
    desktop->stopClient(pid);
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        const auto clients = desktop->clientList();
        return std::find(clients.begin(), clients.end(), *window) == clients.end();
    }));
    Accessibility& ax = backend->accessibility();
    // Window attribute reads and the position write on the gone window all answer
    // invalidUIElement.
    for (const auto attribute : {kAXRoleAttribute, kAXTitleAttribute, kAXPositionAttribute}) {
        EXPECT_EQ(ax.AXUIElementCopyAttributeValue(windows[0], attribute).error,
                  AXError::invalidUIElement)
            << attribute;
    }
    EXPECT_EQ(ax.AXUIElementSetAttributeValue(windows[0], kAXPositionAttribute,
                                              *PlatformValue::AXValueCreate(Point{10, 10})),
              AXError::invalidUIElement);
    // The application element gives cannotComplete instead, as its process is no longer there to
    // list windows for.
    EXPECT_EQ(
        ax.AXUIElementCopyAttributeValue(ax.AXUIElementCreateApplication(pid), kAXWindowsAttribute)
            .error,
        AXError::cannotComplete);
    const auto functions = backend->skyLight().open();
    ASSERT_TRUE(functions);
    // Moving the gone window to space 2 must fail with a nonzero result rather than report
    // success.
    EXPECT_NE(functions->SLSMoveWindowsToManagedSpace(
                  1, PlatformValue::array({PlatformValue::integer(*window)}), 2),
              0);
}

// Activating and resetting the X screen saver produce screens-did-sleep and screens-did-wake, in
// that order and once each.
TEST_F(X11PlatformTest, TheScreenSaverIsSleepAndWake) {
    std::vector<std::string> heard;
    backend->workspace().addObserver(WorkspaceNotification::screensDidSleep,
                                     [&](const PlatformValue&) { heard.push_back("sleep"); });
    backend->workspace().addObserver(WorkspaceNotification::screensDidWake,
                                     [&](const PlatformValue&) { heard.push_back("wake"); });
    ASSERT_EQ(desktop->run({"/usr/bin/xset", "s", "activate"}).exitCode, 0);
    // The whole vector is compared, so any repeated or extra notification fails the check.
    EXPECT_TRUE(pumpUntil([&] { return heard == std::vector<std::string>{"sleep"}; }));
    ASSERT_EQ(desktop->run({"/usr/bin/xset", "s", "reset"}).exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return heard == std::vector<std::string>{"sleep", "wake"}; }));
}

// Regression: coordinates started at the primary monitor's corner, so making
// the other monitor primary (the same arrangement, the same profile) moved an
// untouched window from x=101 to x=2149 on the next restore.
TEST_F(X11PlatformTest, FramesAreRootCoordinatesWhicheverMonitorIsPrimary) {
    // The xterm is started before the second output is attached, so its frame is read again after
    // the primary changes.
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessOrigin", "origin", &pid);
    ASSERT_TRUE(window);
    // The second output sits to the right at x = 2048 and is given no identity.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    Displays& displays = backend->displays();
    ASSERT_TRUE(pumpUntil([&] { return displays.screens().size() == 2; }));
    const auto windows = windowsOf(pid);
    ASSERT_EQ(windows.size(), 1u);
    const auto before = axFrame(windows[0]);
    ASSERT_TRUE(before);
    // The frame read through the backend is in root coordinates, the same as the window manager's
    // outer rectangle.
    EXPECT_EQ(before, desktop->outerRect(*window));
    // Taken with DUMMY0 primary, to compare after DUMMY1 becomes primary.
    const std::string fingerprint =
        MonitorFingerprint::compute(LiveDisplayInfoProvider::currentDisplays(displays));
    const auto areas = LiveDisplayInfoProvider::currentScreenAreas(displays);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].frame, (Rect{0, 0, 2048, 1536}));
    EXPECT_EQ(areas[1].frame, (Rect{2048, 0, 1280, 1024}));

    // The 1280-wide output becomes primary, which the poll detects by the front screen's width.
    ASSERT_EQ(desktop->run({"/usr/bin/xrandr", "--output", "DUMMY1", "--primary"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return displays.screens().front().frame.width == 1280; }));
    EXPECT_EQ(MonitorFingerprint::compute(LiveDisplayInfoProvider::currentDisplays(displays)),
              fingerprint);
    // Neither the fingerprint nor the untouched window's frame may change when only the primary
    // changes.
    EXPECT_EQ(axFrame(windows[0]), before);
    // The screen areas are the same places, the new primary first.
    const auto swapped = LiveDisplayInfoProvider::currentScreenAreas(displays);
    ASSERT_EQ(swapped.size(), 2u);
    // The areas keep their places and only swap order, so fitting the old frame into them returns
    // it unchanged.
    EXPECT_EQ(swapped[0], areas[1]);
    EXPECT_EQ(swapped[1], areas[0]);
    EXPECT_EQ(FrameFitter::fit(*before, swapped), *before);

    // A position set after the primary change lands at those root coordinates, not offset by the
    // new primary's origin.
    ASSERT_EQ(backend->accessibility().AXUIElementSetAttributeValue(
                  windows[0], kAXPositionAttribute, *PlatformValue::AXValueCreate(Point{100, 50})),
              AXError::success);
    ASSERT_TRUE(pumpUntil([&] {
        const auto now = desktop->outerFrame(*window);
        return now && now->x == 100 && now->y == 50;
    }));
    EXPECT_EQ(axFrame(windows[0])->origin(), (Point{100, 50}));
}

// Regression: displays sharing an origin were listed primary first, so
// making the other of two outputs showing one picture primary changed the
// fingerprint: a new, empty profile, and nothing was restored.
TEST_F(X11PlatformTest, MirroredOutputsKeepTheirFingerprintWhicheverIsPrimary) {
    // Two outputs showing one picture must keep one fingerprint whichever of them is primary.
    Displays& displays = backend->displays();
    // The second output has the same size as the first, so --same-as gives both an identical
    // frame.
    ASSERT_TRUE(desktop->attachOutput(1, 2048, 1536, 2048, 0,
                                      TestDesktop::Identity{"GSM", 0x5B09, 777, "Mirror"}));
    ASSERT_EQ(
        desktop->run({"/usr/bin/xrandr", "--output", "DUMMY1", "--same-as", "DUMMY0"}).exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] {
        const auto screens = displays.screens();
        return screens.size() == 2 && screens[0].frame == screens[1].frame;
    })) << "the outputs do not show one picture";
    const std::string fingerprint =
        MonitorFingerprint::compute(LiveDisplayInfoProvider::currentDisplays(displays));

    // Both orders are tried, ending with DUMMY0 primary again, and each must give the fingerprint
    // taken before.
    for (const char* primary : {"DUMMY1", "DUMMY0"}) {
        ASSERT_EQ(desktop->run({"/usr/bin/xrandr", "--output", primary, "--primary"}).exitCode, 0);
        // xrandr --listmonitors marks the primary with a star, which confirms the switch took
        // effect before the fingerprint is compared.
        ASSERT_NE(desktop->run({"/usr/bin/xrandr", "--listmonitors"})
                      .output.find(std::string("*") + primary),
                  std::string::npos);
        EXPECT_EQ(MonitorFingerprint::compute(LiveDisplayInfoProvider::currentDisplays(displays)),
                  fingerprint)
            << primary << " primary";
    }
}

// Accessibility trust depends on a running window manager: it is granted while one runs and lost
// once it stops.
TEST_F(X11PlatformTest, TrustFollowsTheWindowManager) {
    Accessibility& ax = backend->accessibility();
    // Asking without a prompt while the window manager runs is enough to be trusted.
    EXPECT_TRUE(ax.AXIsProcessTrustedWithOptions(false));
    desktop->stopWindowManager();
    // Trust is lost only some time after the window manager exits, so it is polled.
    EXPECT_TRUE(TestDesktop::waitUntil([&] { return !ax.AXIsProcessTrusted(); }));
    // Without a session bus the prompt's notification is simply not shown.
    EXPECT_FALSE(ax.AXIsProcessTrustedWithOptions(true));
    // Without a window manager there are no desktops, so opening the SkyLight functions yields
    // nothing.
    const auto functions = backend->skyLight().open();
    EXPECT_FALSE(functions) << "no window manager, no desktops";
}

}  // namespace
}  // namespace tessarine::test
