// The whole application on the X11 test desktop: the delegate with its
// capture and restore engines, over the X11 backend, with xterm windows that
// outside tools move and displays that come and go.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include "BackendDesktopTest.h"
#include "OddClient.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Text.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/StatusSettingsView.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

// Client messages of one type sent to the root window (requests to the window
// manager), seen on a connection of its own that listens beside the window
// manager. Test thread only.
class RootMessageWatch {
  public:
    RootMessageWatch(const std::string& display, const char* type)
        : c_(xcb_connect(display.c_str(), nullptr)) {
        type_ = internAtom(c_, type);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(xcb_request_check(
            c_, xcb_change_window_attributes_checked(c_, root, XCB_CW_EVENT_MASK, &mask)));
    }
    ~RootMessageWatch() { xcb_disconnect(c_); }
    RootMessageWatch(const RootMessageWatch&) = delete;
    RootMessageWatch& operator=(const RootMessageWatch&) = delete;

    // The window named by the next such message received, if any yet.
    std::optional<xcb_window_t> next() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            std::optional<xcb_window_t> window;
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == type_) {
                    window = message->window;
                }
            }
            std::free(event);
            if (window) {
                return window;
            }
        }
        return std::nullopt;
    }

  private:
    xcb_connection_t* c_;
    xcb_atom_t type_ = XCB_ATOM_NONE;
};

class EndToEndTest : public BackendDesktopTest {
  protected:
    void SetUp() override {
        BackendDesktopTest::SetUp();
        if (backend) {
            installPlatform(backend->platform());
        }
    }
    void TearDown() override {
        // A snapshot, a flush or a restore may still be running on a queue of
        // the runtime: quitting waits for it, as the program does, before the
        // store and the providers it uses go.
        if (delegate) {
            delegate->applicationWillTerminate();
        }
        delegate.reset();
        BackendDesktopTest::TearDown();
    }

    // The saved frame of the class's window of that index (by default its
    // first) in the profile, if any.
    std::optional<Rect> savedFrame(RowId profileId, const std::string& bundleId,
                                   std::int64_t windowIndex = 0) {
        for (const WindowState& state : delegate->store()->windowStates(profileId)) {
            if (state.bundleId == bundleId && state.windowIndex == windowIndex) {
                return state.frame();
            }
        }
        return std::nullopt;
    }

    // The saved Space index of the class's first window in the profile.
    std::optional<std::int64_t> savedSpace(RowId profileId, const std::string& bundleId) {
        for (const WindowState& state : delegate->store()->windowStates(profileId)) {
            if (state.bundleId == bundleId && state.windowIndex == 0) {
                return state.spaceIndex;
            }
        }
        return std::nullopt;
    }

    std::optional<Rect> liveFrame(xcb_window_t window) { return desktop->outerRect(window); }

    // The window's Space (its desktop's index from 1) as the backend reads it.
    std::optional<std::int64_t> spaceOf(xcb_window_t window) {
        const auto functions = backend->skyLight().open();
        const auto spaces = functions->SLSCopySpacesForWindows(
            1, kSLSAllSpacesMask, PlatformValue::array({PlatformValue::integer(window)}));
        if (!spaces || !spaces->arrayValue() || spaces->arrayValue()->empty()) {
            return std::nullopt;
        }
        return spaces->arrayValue()->front().int64Value();
    }

    // Attaches a second monitor right of the first (from x 2048 on) and waits
    // until a move of the class's windows would be captured into the new
    // profile, which it returns; 0 on time-out.
    RowId attachSecondMonitor(RowId single, const std::string& bundleId) {
        if (!desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt) ||
            !pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s)) {
            return 0;
        }
        const RowId dual = otherProfile(single);
        return waitForCapture(dual, bundleId) ? dual : 0;
    }

    // Capture starts with a snapshot of the windows the profile lacks and only
    // then observes moves; a move made before that, or while a display change
    // settles (capture is suspended until its restore completes), goes unseen,
    // as it would for a user. Waits until a move of the class's windows would
    // be captured into the profile.
    bool waitForCapture(RowId profileId, const std::string& bundleId) {
        return pumpUntil(
            [&] {
                return savedFrame(profileId, bundleId).has_value() && displaysSettled() &&
                       observed(bundleId);
            },
            15s);
    }

    // Whether the last display change has settled and its restore completed,
    // which is when capture resumes. True when the displays never changed.
    bool displaysSettled() const {
        const std::string log = logText();
        const auto last = [&log](const std::string& text) {
            const std::size_t at = log.rfind(text);
            return at == std::string::npos ? -1 : static_cast<long>(at);
        };
        const long changed = last("Display configuration changed - waiting for it to settle");
        if (changed < 0) {
            return true;
        }
        const long settled = last("Display configuration settled, reapplying profile");
        return settled > changed &&
               std::max(last("(displayChange): saved="),
                        last("Displays unchanged since last restore")) > settled;
    }

    // Whether capture's observer of the class's process hears its window moves.
    bool observed(const std::string& bundleId) {
        for (const RunningApplication& app : backend->workspace().runningApplications()) {
            if (app.bundleIdentifier == bundleId) {
                return backend->accessibility().isObserved(app.processIdentifier,
                                                           kAXMovedNotification) &&
                       backend->accessibility().isObserved(app.processIdentifier,
                                                           kAXResizedNotification);
            }
        }
        return false;
    }

    RowId otherProfile(RowId known) {
        for (const ProfileSummary& summary : delegate->store()->allProfiles()) {
            if (summary.profile.id != known) {
                return summary.profile.id;
            }
        }
        return 0;
    }

    bool move(xcb_window_t window, int x, int y) {
        return desktop
                   ->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(window), "-e",
                          "0," + std::to_string(x) + "," + std::to_string(y) + ",-1,-1"})
                   .exitCode == 0;
    }

    bool moveAndResize(xcb_window_t window, int x, int y, int width, int height) {
        return desktop
                   ->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(window), "-e",
                          "0," + std::to_string(x) + "," + std::to_string(y) + "," +
                              std::to_string(width) + "," + std::to_string(height)})
                   .exitCode == 0;
    }

    // Starts the application and waits for its first profile; 0 on time-out.
    RowId launch() {
        delegate = std::make_unique<AppDelegate>(*platform);
        delegate->applicationDidFinishLaunching();
        if (!pumpUntil(
                [&] {
                    return delegate->store() != nullptr &&
                           delegate->store()->allProfiles().size() == 1;
                },
                10s)) {
            return 0;
        }
        return delegate->store()->allProfiles().front().profile.id;
    }
    // Starts the application and waits until a window of each of `bundleIds`
    // is captured into its first profile; 0, with the step that failed
    // reported, when either wait times out.
    RowId launchAndCapture(const std::vector<std::string>& bundleIds) {
        const RowId profile = launch();
        if (profile == 0) {
            ADD_FAILURE() << "no profile after the launch";
            return 0;
        }
        for (const std::string& bundleId : bundleIds) {
            if (!waitForCapture(profile, bundleId)) {
                ADD_FAILURE() << bundleId << " was not captured";
                return 0;
            }
        }
        return profile;
    }

    std::filesystem::path storePath() const {
        return desktop->directory() / "data" / "Tessarine" / "profiles.db";
    }

    // The log store, read from the file as a user would.
    std::string logText() const {
        return fileText(desktop->directory() / "state" / "tessarine" / "log.jsonl");
    }

    // Whether the log store holds `text`.
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    // The first window's frame of every application in a profile.
    static std::map<std::string, Rect> framesIn(SQLiteStore& store, RowId profileId) {
        std::map<std::string, Rect> frames;
        for (const WindowState& state : store.windowStates(profileId)) {
            if (state.windowIndex == 0) {
                frames[state.bundleId] = state.frame();
            }
        }
        return frames;
    }

    // One xterm of each class, titled like it; fewer when one did not start.
    std::vector<xcb_window_t> startXterms(const std::vector<std::string>& classes) {
        std::vector<xcb_window_t> windows;
        for (const std::string& name : classes) {
            const auto window = desktop->startXterm(name, name);
            if (!window) {
                ADD_FAILURE() << name << " did not start";
                break;
            }
            windows.push_back(*window);
        }
        return windows;
    }

    // Moves two windows onto the monitor right of the first one (from x 2048
    // on) and waits until the profile holds them there.
    void placeOnSecondMonitor(RowId profile, const std::vector<xcb_window_t>& windows,
                              const std::vector<std::string>& classes) {
        ASSERT_TRUE(move(windows[0], 2100, 100));
        ASSERT_TRUE(move(windows[1], 2500, 400));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            ASSERT_TRUE(pumpUntil(
                [&] {
                    const auto live = liveFrame(windows[i]);
                    return live && live->x >= 2048 && savedFrame(profile, classes[i]) == live;
                },
                10s))
                << classes[i] << " was not saved on the second monitor";
        }
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(EndToEndTest, AMoveIsSavedWithExactlyTheFrameTheBackendReads) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessExact", "exact", &pid);
    ASSERT_TRUE(window);
    const RowId profile = launchAndCapture({"TessExact"});
    ASSERT_NE(profile, 0);
    const auto before = axFrame(AXUIElement::window(pid, *window));
    ASSERT_TRUE(before);

    // A size off xterm's cell grid: the window manager and the terminal settle
    // on another one, and the saved frame must be that one.
    ASSERT_TRUE(moveAndResize(*window, 333, 222, 401, 203));
    std::optional<Rect> read;
    ASSERT_TRUE(pumpUntil(
        [&] {
            read = axFrame(AXUIElement::window(pid, *window));
            return read && read->origin() != before->origin() && read->size() != before->size() &&
                   savedFrame(profile, "TessExact") == read;
        },
        10s))
        << "saved " << savedFrame(profile, "TessExact").value_or(Rect{}).x << ","
        << savedFrame(profile, "TessExact").value_or(Rect{}).y << " read "
        << read.value_or(Rect{}).x << "," << read.value_or(Rect{}).y;
    const auto harness = liveFrame(*window);
    EXPECT_EQ(read, harness);
}

// The two ways a display comes and goes on the test desktop: a real output
// (RandR notifies) and a virtual monitor (only a root ConfigureNotify).
enum class SecondDisplay { output, virtualMonitor };

class DisplayRoundTripTest : public EndToEndTest,
                             public ::testing::WithParamInterface<SecondDisplay> {
  protected:
    bool attach() {
        return GetParam() == SecondDisplay::output
                   ? desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt)
                   : desktop->setMonitor("TESSSIDE", 1280, 1024, 2048, 0);
    }
    bool detach() {
        return GetParam() == SecondDisplay::output ? desktop->detachOutput(1)
                                                   : desktop->deleteMonitor("TESSSIDE");
    }
};

INSTANTIATE_TEST_SUITE_P(Displays, DisplayRoundTripTest,
                         ::testing::Values(SecondDisplay::output, SecondDisplay::virtualMonitor));

TEST_P(DisplayRoundTripTest, AWindowGoesBackWhereItWasWhenItsDisplayArrangementReturns) {
    const auto window = desktop->startXterm("TessRoundTrip", "round trip");
    ASSERT_TRUE(window);
    delegate = std::make_unique<AppDelegate>(*platform);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(pumpUntil([&] { return delegate->store() != nullptr; }, 10s));

    // One display: the move is captured into the first profile.
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 1; }, 10s));
    const RowId single = delegate->store()->allProfiles().front().profile.id;
    ASSERT_TRUE(waitForCapture(single, "TessRoundTrip"));
    ASSERT_TRUE(move(*window, 300, 200));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(*window)->origin() != Point{}; }));
    const auto placed = liveFrame(*window);
    ASSERT_TRUE(pumpUntil([&] { return savedFrame(single, "TessRoundTrip") == placed; }, 10s))
        << "the move was not saved";

    // Two displays: a new arrangement and a new profile; the window moves again.
    ASSERT_TRUE(attach());
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    ASSERT_TRUE(waitForCapture(dual, "TessRoundTrip"));
    ASSERT_TRUE(move(*window, 900, 600));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(*window) != placed; }));
    const auto elsewhere = liveFrame(*window);
    ASSERT_TRUE(pumpUntil([&] { return savedFrame(dual, "TessRoundTrip") == elsewhere; }, 10s));
    EXPECT_EQ(savedFrame(single, "TessRoundTrip"), placed);

    // Back to one display: once the change settles, the window is restored.
    ASSERT_TRUE(detach());
    EXPECT_TRUE(pumpUntil([&] { return liveFrame(*window) == placed; }, 15s))
        << "the window stayed at " << liveFrame(*window)->x << "," << liveFrame(*window)->y;
}

class DesktopRoundTripTest : public EndToEndTest, public WindowManagerParam {
  protected:
    DesktopRoundTripTest() { windowManager = GetParam(); }
};

TEST_P(DesktopRoundTripTest, AWindowGoesBackToItsDesktopToo) {
    const auto window = desktop->startXterm("TessDesktops", "desktops");
    ASSERT_TRUE(window);
    delegate = std::make_unique<AppDelegate>(*platform);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(pumpUntil(
        [&] { return delegate->store() && delegate->store()->allProfiles().size() == 1; }, 10s));
    const RowId single = delegate->store()->allProfiles().front().profile.id;
    ASSERT_TRUE(waitForCapture(single, "TessDesktops"));
    ASSERT_TRUE(move(*window, 250, 150));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(*window)->origin() != Point{}; }));
    const auto placed = liveFrame(*window);
    const auto spaceSaved = [&](RowId profile, std::int64_t space) {
        for (const WindowState& state : delegate->store()->windowStates(profile)) {
            if (state.bundleId == "TessDesktops" && state.spaceIndex == space) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] { return savedFrame(single, "TessDesktops") == placed; }, 10s));
    EXPECT_TRUE(spaceSaved(single, 1));

    // Under two displays the window goes to the third desktop and moves there.
    const RowId dual = attachSecondMonitor(single, "TessDesktops");
    ASSERT_NE(dual, 0);
    ASSERT_EQ(
        desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*window), "-t", "2"}).exitCode,
        0);
    ASSERT_TRUE(pumpUntil([&] { return spaceOf(*window) == 3; }));
    ASSERT_TRUE(move(*window, 700, 500));
    ASSERT_TRUE(pumpUntil([&] { return spaceSaved(dual, 3); }, 10s));

    // Back to one display: frame and desktop are both restored.
    ASSERT_TRUE(desktop->detachOutput(1));
    EXPECT_TRUE(pumpUntil([&] { return spaceOf(*window) == 1; }, 15s));
    EXPECT_TRUE(pumpUntil([&] { return liveFrame(*window) == placed; }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopRoundTripTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::jwm,
                                           WindowManager::marco),
                         WindowManagerParamName{});

class DesktopOfAnotherMonitorTest : public EndToEndTest, public WindowManagerParam {
  protected:
    DesktopOfAnotherMonitorTest() { windowManager = GetParam(); }

    bool plainMove(xcb_window_t window, int x, int y) {
        return desktop
                   ->run({"/usr/bin/xdotool", "windowmove", std::to_string(window),
                          std::to_string(x), std::to_string(y)})
                   .exitCode == 0;
    }
};

// On awesome each desktop (tag) belongs to one monitor, and a window sent to
// a desktop of another monitor goes there, keeping its offset on the monitor
// it leaves. A restore that set the frame and then the desktop left the
// window that far off its frame, counted it applied, and capture saved the
// wrong frame over the right one.
TEST_P(DesktopOfAnotherMonitorTest, ARestoreThatAlsoChangesTheDesktopEndsAtTheFrame) {
    const auto window = desktop->startXterm("TessTag", "tag");
    ASSERT_TRUE(window);
    const RowId single = launchAndCapture({"TessTag"});
    ASSERT_NE(single, 0);

    // Two monitors: the window goes onto the second, and so onto a desktop
    // of that monitor.
    const RowId dual = attachSecondMonitor(single, "TessTag");
    ASSERT_NE(dual, 0);
    ASSERT_TRUE(plainMove(*window, 2200, 150));
    std::optional<Rect> placed;
    ASSERT_TRUE(pumpUntil(
        [&] {
            placed = liveFrame(*window);
            return placed && placed->x >= 2048 && savedFrame(dual, "TessTag") == placed &&
                   savedSpace(dual, "TessTag") == spaceOf(*window);
        },
        10s));
    const auto placedSpace = savedSpace(dual, "TessTag");
    ASSERT_NE(placedSpace, savedSpace(single, "TessTag"));

    // One monitor: the window and its desktop come back to the first.
    ASSERT_TRUE(desktop->detachOutput(1));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return displaysSettled() && liveFrame(*window) == savedFrame(single, "TessTag") &&
                   spaceOf(*window) == savedSpace(single, "TessTag");
        },
        15s));

    // The second returns: one restore sets the frame and the desktop of the
    // other monitor, and the window ends at its frame, counted applied.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    EXPECT_TRUE(pumpUntil([&] { return displaysSettled() && liveFrame(*window) == placed; }, 15s))
        << "the window stayed at " << liveFrame(*window).value_or(Rect{}).x << ","
        << liveFrame(*window).value_or(Rect{}).y;
    EXPECT_EQ(spaceOf(*window), placedSpace);
    const std::string log = logText();
    const std::size_t last = log.rfind("(displayChange): saved=1 ");
    ASSERT_NE(last, std::string::npos);
    const std::string line = log.substr(last, log.find('"', last) - last);
    EXPECT_NE(line.find(" applied=1 "), std::string::npos) << line;
    EXPECT_NE(line.find(" failed=0"), std::string::npos) << line;
    EXPECT_EQ(savedFrame(dual, "TessTag"), placed);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopOfAnotherMonitorTest,
                         ::testing::Values(WindowManager::awesome), WindowManagerParamName{});

// Regression: a window sent to another desktop without moving was not saved,
// so the next restore took it back to its old desktop.
TEST_F(EndToEndTest, AWindowSentToAnotherDesktopInPlaceIsSaved) {
    const auto window = desktop->startXterm("TessSent", "sent");
    ASSERT_TRUE(window);
    const RowId profile = launchAndCapture({"TessSent"});
    ASSERT_NE(profile, 0);
    // Moved and saved first: the desktop change then comes on a saved frame.
    ASSERT_TRUE(move(*window, 250, 150));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(*window)->origin() == Point{250, 150}; }));
    const auto placed = liveFrame(*window);
    ASSERT_TRUE(pumpUntil([&] { return savedFrame(profile, "TessSent") == placed; }, 10s));
    ASSERT_EQ(savedSpace(profile, "TessSent"), 1);

    ASSERT_EQ(
        desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*window), "-t", "2"}).exitCode,
        0);
    EXPECT_TRUE(pumpUntil([&] { return savedSpace(profile, "TessSent") == 3; }, 10s))
        << "the desktop change was not saved";
    EXPECT_EQ(savedFrame(profile, "TessSent"), placed);
}

TEST_F(EndToEndTest, WindowsOfADetachedMonitorAreFittedOntoTheOtherAndReturnWithIt) {
    const std::vector<std::string> classes{"TessSideA", "TessSideB"};
    const std::vector<xcb_window_t> windows = startXterms(classes);
    ASSERT_EQ(windows.size(), classes.size());
    const RowId single = launchAndCapture(classes);
    ASSERT_NE(single, 0);
    const auto areas = LiveDisplayInfoProvider::currentScreenAreas(backend->displays());
    ASSERT_EQ(areas.size(), 1u);
    const Rect remaining = areas[0].frame;
    const auto singleFrames = framesIn(*delegate->store(), single);

    // A second monitor right of the first; both windows move onto it.
    ASSERT_TRUE(desktop->setMonitor("TESSSIDE", 1280, 1024, 2048, 0));
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    for (const std::string& name : classes) {
        ASSERT_TRUE(waitForCapture(dual, name));
    }
    ASSERT_NO_FATAL_FAILURE(placeOnSecondMonitor(dual, windows, classes));
    const auto dualFrames = framesIn(*delegate->store(), dual);

    // Detached: back where they were on the remaining monitor alone.
    ASSERT_TRUE(desktop->deleteMonitor("TESSSIDE"));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(
            pumpUntil([&] { return liveFrame(windows[i]) == singleFrames.at(classes[i]); }, 15s))
            << classes[i] << " stayed at " << liveFrame(windows[i]).value_or(Rect{}).x;
        const auto live = liveFrame(windows[i]);
        ASSERT_TRUE(live);
        EXPECT_TRUE(remaining.contains(*live)) << classes[i];
    }

    // Attached again: back on the second monitor where they were saved.
    ASSERT_TRUE(desktop->setMonitor("TESSSIDE", 1280, 1024, 2048, 0));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(
            pumpUntil([&] { return liveFrame(windows[i]) == dualFrames.at(classes[i]); }, 15s))
            << classes[i] << " stayed at " << liveFrame(windows[i]).value_or(Rect{}).x;
    }
    EXPECT_EQ(delegate->store()->allProfiles().size(), 2u);
}

// A monitor that goes off and comes back before the change settles (a power
// blip, a KVM switch, a monitor that drops off the bus as it sleeps): the
// window manager moved its windows onto the other monitor, and the return to
// the arrangement of the last restore used to be skipped as unchanged.
TEST_F(EndToEndTest, WindowsReturnWithAMonitorThatWasOffForLessThanTheSettleDelay) {
    const std::vector<std::string> classes{"TessBlipA", "TessBlipB"};
    const std::vector<xcb_window_t> windows = startXterms(classes);
    ASSERT_EQ(windows.size(), classes.size());
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    const RowId dual = launchAndCapture(classes);
    ASSERT_NE(dual, 0);
    ASSERT_NO_FATAL_FAILURE(placeOnSecondMonitor(dual, windows, classes));
    const auto saved = framesIn(*delegate->store(), dual);
    const auto settles = [&] {
        const std::string log = logText();
        std::size_t count = 0;
        for (std::size_t at = log.find("Display configuration settled"); at != std::string::npos;
             at = log.find("Display configuration settled", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t settledBefore = settles();

    ASSERT_TRUE(desktop->detachOutput(1));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        ASSERT_TRUE(pumpUntil([&] { return liveFrame(windows[i])->x < 2048; }, 1s))
            << classes[i] << " was left on the monitor that went off";
    }
    ASSERT_EQ(desktop
                  ->run({"/usr/bin/xrandr", "--output", "DUMMY1", "--mode", "tess1280x1024",
                         "--pos", "2048x0"})
                  .exitCode,
              0);
    if (settles() != settledBefore) {
        GTEST_SKIP() << "the monitor was off for longer than the settle delay";
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(pumpUntil([&] { return liveFrame(windows[i]) == saved.at(classes[i]); }, 15s))
            << classes[i] << " stayed at " << liveFrame(windows[i]).value_or(Rect{}).x;
    }
}

// Regression: windows were grouped by process, so two plain xterms (both of
// the class XTerm) shared the row XTerm|0: moving either overwrote it, a
// restore moved the wrong window, and the snapshot logged two windows saved
// while one row existed.
TEST_F(EndToEndTest, WindowsOfOneProgramKeepARowEachAndEachReturnsToItsPlace) {
    const auto first = desktop->startXterm("", "one");
    const auto second = desktop->startXterm("", "two");
    ASSERT_TRUE(first && second);
    const std::vector<xcb_window_t> windows{*first, *second};
    const RowId single = launchAndCapture({"XTerm"});
    ASSERT_NE(single, 0);
    EXPECT_TRUE(savedFrame(single, "XTerm", 1));
    EXPECT_TRUE(logged("Snapshot saved 2 window(s)"));

    // Moved apart, each to its own row: indexes follow the mapping order.
    const auto moveEach = [&](RowId profile, const std::vector<Point>& places) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_TRUE(
                move(windows[i], static_cast<int>(places[i].x), static_cast<int>(places[i].y)));
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_TRUE(pumpUntil(
                [&] {
                    const auto live = liveFrame(windows[i]);
                    return live && live->origin() == places[i] &&
                           savedFrame(profile, "XTerm", static_cast<std::int64_t>(i)) == live;
                },
                10s))
                << "window " << i << " was not saved in its own row";
        }
    };
    moveEach(single, {{200, 150}, {700, 450}});
    const std::vector<std::optional<Rect>> singleFrames{liveFrame(*first), liveFrame(*second)};

    // A second monitor: both move onto it in the new profile.
    ASSERT_TRUE(desktop->setMonitor("TESSSIDE", 1280, 1024, 2048, 0));
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    ASSERT_TRUE(waitForCapture(dual, "XTerm"));
    moveEach(dual, {{2100, 100}, {2500, 400}});
    EXPECT_EQ(savedFrame(single, "XTerm", 0), singleFrames[0]);
    EXPECT_EQ(savedFrame(single, "XTerm", 1), singleFrames[1]);

    // Detached: each goes back to its own place, not to the other's.
    ASSERT_TRUE(desktop->deleteMonitor("TESSSIDE"));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(pumpUntil([&] { return liveFrame(windows[i]) == singleFrames[i]; }, 15s))
            << "window " << i << " stayed at " << liveFrame(windows[i]).value_or(Rect{}).x;
    }
}

// Regression: a window's index was its place in its class's window list, so
// when the first of three xterms closed the other two moved up one index and
// their next moves overwrote their neighbours' rows.
TEST_F(EndToEndTest, WindowsOfOneProgramKeepTheirRowsWhenAnotherCloses) {
    std::vector<xcb_window_t> windows;
    std::vector<pid_t> pids;
    for (const char* title : {"one", "two", "three"}) {
        pid_t pid = 0;
        const auto window = desktop->startXterm("", title, &pid);
        ASSERT_TRUE(window);
        windows.push_back(*window);
        pids.push_back(pid);
    }
    const RowId profile = launchAndCapture({"XTerm"});
    ASSERT_NE(profile, 0);
    const auto moveTo = [&](std::size_t i, int x, int y) {
        ASSERT_TRUE(move(windows[i], x, y));
        EXPECT_TRUE(pumpUntil(
            [&] {
                const auto live = liveFrame(windows[i]);
                return live && live->origin() == Point(x, y) &&
                       savedFrame(profile, "XTerm", static_cast<std::int64_t>(i)) == live;
            },
            10s))
            << "window " << i << " was not saved in its own row";
    };
    moveTo(0, 100, 100);
    moveTo(1, 400, 200);
    moveTo(2, 700, 300);
    const auto firstRow = savedFrame(profile, "XTerm", 0);

    desktop->stopClient(pids[0]);
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        const auto clients = desktop->clientList();
        return std::find(clients.begin(), clients.end(), windows[0]) == clients.end();
    }));
    moveTo(1, 450, 250);
    moveTo(2, 750, 350);
    EXPECT_EQ(savedFrame(profile, "XTerm", 0), firstRow) << "the closed window's row changed";
}

class MaximizedRoundTripTest : public EndToEndTest, public WindowManagerParam {
  protected:
    MaximizedRoundTripTest() { windowManager = GetParam(); }
};

// Regression: a window maximized on the remaining monitor stayed there when
// the other monitor returned (the window manager ignores frame requests for
// a maximized window), and the restore logged it as applied with failed=0.
TEST_P(MaximizedRoundTripTest, AWindowMaximizedMeanwhileGoesBackToTheReturningMonitor) {
    const auto window = desktop->startXterm("", "maximized");
    ASSERT_TRUE(window);
    const RowId single = launchAndCapture({"XTerm"});
    ASSERT_NE(single, 0);

    // Two monitors: the window is placed on the second one.
    const RowId dual = attachSecondMonitor(single, "XTerm");
    ASSERT_NE(dual, 0);
    ASSERT_TRUE(move(*window, 2200, 150));
    std::optional<Rect> placed;
    ASSERT_TRUE(pumpUntil(
        [&] {
            placed = liveFrame(*window);
            return placed && placed->x >= 2048 && savedFrame(dual, "XTerm") == placed;
        },
        10s));

    // One monitor: the window comes back, and the user maximizes it there.
    ASSERT_TRUE(desktop->detachOutput(1));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(*window) == savedFrame(single, "XTerm"); }, 15s));
    ASSERT_TRUE(waitForCapture(single, "XTerm"));
    ASSERT_TRUE(desktop->requestMaximized(*window, true));
    ASSERT_TRUE(pumpUntil([&] { return desktop->maximized(*window); }));

    // The second monitor returns: so does the window, no longer maximized.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    EXPECT_TRUE(pumpUntil([&] { return liveFrame(*window) == placed; }, 15s))
        << "the window stayed at " << liveFrame(*window).value_or(Rect{}).x << ","
        << liveFrame(*window).value_or(Rect{}).y;
    EXPECT_FALSE(desktop->maximized(*window));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximizedRoundTripTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                           WindowManager::icewm, WindowManager::metacity,
                                           WindowManager::jwm, WindowManager::marco),
                         WindowManagerParamName{});

TEST_F(EndToEndTest, WindowsClosedDuringARestoreLeaveTheAppRunningAndTheStoreIntact) {
    constexpr int count = 6;
    std::vector<xcb_window_t> windows;
    std::vector<pid_t> pids;
    std::vector<std::string> classes;
    for (int i = 0; i < count; ++i) {
        classes.push_back("TessGone" + std::to_string(i));
        pid_t pid = 0;
        const auto window = desktop->startXterm(classes.back(), classes.back(), &pid);
        ASSERT_TRUE(window);
        windows.push_back(*window);
        pids.push_back(pid);
    }
    const RowId single = launchAndCapture(classes);
    ASSERT_NE(single, 0);
    ASSERT_TRUE(desktop->setMonitor("TESSSIDE", 1280, 1024, 2048, 0));
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    for (const std::string& name : classes) {
        ASSERT_TRUE(waitForCapture(dual, name));
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(move(windows[i], 200 + 90 * i, 150 + 60 * i));
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(pumpUntil(
            [&] {
                const auto live = liveFrame(windows[i]);
                return live && live->x == 200 + 90 * i && savedFrame(dual, classes[i]) == live;
            },
            10s))
            << classes[i];
    }
    const auto singleFrames = framesIn(*delegate->store(), single);
    const auto dualFrames = framesIn(*delegate->store(), dual);
    ASSERT_EQ(singleFrames.size(), static_cast<std::size_t>(count));

    // With the window manager frozen each set waits for it in vain, so the
    // restore is slow and every window it has not reached yet can die first.
    RootMessageWatch sets(desktop->display(), "_NET_MOVERESIZE_WINDOW");
    desktop->pauseWindowManager();
    ASSERT_TRUE(desktop->deleteMonitor("TESSSIDE"));
    std::optional<xcb_window_t> firstSet;
    ASSERT_TRUE(pumpUntil([&] { return (firstSet = sets.next()).has_value(); }, 10s))
        << "the restore set no frame";
    std::vector<int> killed;
    for (int i = 0; i < count && killed.size() < count / 2; ++i) {
        if (windows[i] != *firstSet) {
            ::kill(pids[i], SIGKILL);
            killed.push_back(i);
        }
    }
    for (const int i : killed) {
        desktop->stopClient(pids[i]);
    }
    desktop->resumeWindowManager();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return logged("(displayChange): saved=" + std::to_string(count) +
                          " runningApps=" + std::to_string(count));
        },
        15s))
        << "the restore did not end having seen every window";
    EXPECT_TRUE(logged(" failed=" + std::to_string(killed.size()) + " ["))
        << "the windows did not vanish in the middle of the restore";
    for (int i = 0; i < count; ++i) {
        if (std::find(killed.begin(), killed.end(), i) == killed.end()) {
            EXPECT_TRUE(pumpUntil(
                [&] { return liveFrame(windows[i]) == singleFrames.at(classes[i]); }, 10s))
                << classes[i] << " was not restored";
        }
    }

    // A store opened afresh holds both profiles with every window's row as saved.
    {
        SQLiteStore reopened(storePath().string());
        ASSERT_EQ(reopened.allProfiles().size(), 2u);
        EXPECT_EQ(framesIn(reopened, single), singleFrames);
        EXPECT_EQ(framesIn(reopened, dual), dualFrames);
    }

    // And capture goes on for the windows that are left, once the work area
    // that the resumed window manager publishes has settled as one more
    // display change (a move during a settle is not captured).
    ASSERT_TRUE(pumpUntil([&] { return logged("Displays unchanged since last restore"); }, 10s));
    int survivor = 0;
    while (std::find(killed.begin(), killed.end(), survivor) != killed.end()) {
        ++survivor;
    }
    ASSERT_TRUE(move(windows[survivor], 640, 480));
    ASSERT_TRUE(pumpUntil([&] { return liveFrame(windows[survivor])->x == 640; }));
    EXPECT_TRUE(pumpUntil(
        [&] { return savedFrame(single, classes[survivor]) == liveFrame(windows[survivor]); },
        10s));
}

TEST_F(EndToEndTest, OddWindowPropertiesNeitherStopTheAppNorSpoilTheStore) {
    pid_t oddPid = 0;
    const auto odd = desktop->startXterm("TessOddName", "odd", &oddPid);
    const auto huge = desktop->startXterm("TessOddHuge", "huge");
    const auto plain = desktop->startXterm("TessOddPlain", "plain");
    ASSERT_TRUE(odd && huge && plain);
    // Any client may write another's properties; xterm sets no _NET_WM_NAME
    // of its own, so these stay what they are set to here.
    OddClient oddName(desktop->connection(), *odd);
    const char invalidUtf8[] = "Bad \xC3\x28 \xFF name";
    oddName.set("_NET_WM_NAME", "UTF8_STRING", 8, invalidUtf8, sizeof invalidUtf8 - 1);
    const std::uint16_t shortPid[2] = {1, 0};
    oddName.set("_NET_WM_PID", "CARDINAL", 16, shortPid, 2);
    OddClient hugeName(desktop->connection(), *huge);
    const std::string title = OddClient::megabyteTitle();
    hugeName.set("_NET_WM_NAME", "UTF8_STRING", 8, title.data(),
                 static_cast<std::uint32_t>(title.size()));
    hugeName.sync();

    const RowId profile = launch();
    ASSERT_NE(profile, 0);
    const struct {
        const char* bundleId;
        xcb_window_t window;
        int x;
    } cases[] = {
        {"TessOddName", *odd, 300}, {"TessOddHuge", *huge, 500}, {"TessOddPlain", *plain, 700}};
    for (const auto& c : cases) {
        ASSERT_TRUE(waitForCapture(profile, c.bundleId)) << c.bundleId;
    }
    std::map<std::string, Rect> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(move(c.window, c.x, 240));
        ASSERT_TRUE(pumpUntil([&] { return liveFrame(c.window)->x == c.x; }));
        expected[c.bundleId] = *liveFrame(c.window);
    }
    for (const auto& c : cases) {
        EXPECT_TRUE(
            pumpUntil([&] { return savedFrame(profile, c.bundleId) == expected[c.bundleId]; }, 10s))
            << c.bundleId;
    }

    // Titles are kept as valid, bounded text.
    for (const WindowState& state : delegate->store()->windowStates(profile)) {
        ASSERT_TRUE(state.titleHint) << state.bundleId;
        EXPECT_EQ(X11Text::repairedUtf8(*state.titleHint), *state.titleHint) << state.bundleId;
        EXPECT_LE(state.titleHint->size(), X11Text::maxTitleBytes) << state.bundleId;
    }
    SQLiteStore reopened(storePath().string());
    ASSERT_EQ(reopened.allProfiles().size(), 1u);
    EXPECT_EQ(framesIn(reopened, profile), expected);
}

class MouseDragTest : public EndToEndTest, public WindowManagerParam {
  protected:
    MouseDragTest() { windowManager = GetParam(); }
};

// A window the user drags with the mouse, within a monitor and onto the other
// one, is saved on every window manager that lets it be dragged; fvwm3 tells
// of such a move only by the synthetic ConfigureNotify it sends the client.
TEST_P(MouseDragTest, AWindowDraggedOntoTheOtherMonitorIsSaved) {
    const auto window = desktop->startXterm("TessDrag", "drag");
    ASSERT_TRUE(window);
    const RowId single = launchAndCapture({"TessDrag"});
    ASSERT_NE(single, 0);
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    ASSERT_TRUE(waitForCapture(dual, "TessDrag"));

    // A drag within the first monitor, then one onto the second and back.
    for (const Point target : {Point{400, 300}, Point{2400, 250}, Point{300, 200}}) {
        const std::optional<Rect> before = liveFrame(*window);
        ASSERT_TRUE(before);
        ASSERT_TRUE(desktop->drag(*window, static_cast<int>(target.x), static_cast<int>(target.y)));
        std::optional<Rect> live;
        EXPECT_TRUE(pumpUntil(
            [&] {
                live = liveFrame(*window);
                return live && live->origin() != before->origin() &&
                       (live->x >= 2048) == (target.x >= 2048) &&
                       savedFrame(dual, "TessDrag") == live;
            },
            10s))
            << "dragged towards " << target.x << "," << target.y << ": the window is at "
            << live.value_or(Rect{}).x << "," << live.value_or(Rect{}).y << ", saved at "
            << savedFrame(dual, "TessDrag").value_or(Rect{}).x << ","
            << savedFrame(dual, "TessDrag").value_or(Rect{}).y;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MouseDragTest,
                         ::testing::ValuesIn(floatingWindowManagers()), WindowManagerParamName{});

class ClientWindowTest : public EndToEndTest,
                         public ::testing::WithParamInterface<std::tuple<Client, WindowManager>> {
  protected:
    ClientWindowTest() { windowManager = std::get<1>(GetParam()); }
    void SetUp() override {
        if (!isInstalled(client())) {
            GTEST_SKIP() << clientName(client()) << " is not installed (scripts/install-deps.sh)";
        }
        EndToEndTest::SetUp();
    }
    Client client() const { return std::get<0>(GetParam()); }

    // The saved row of the application's first window in the profile.
    std::optional<WindowState> savedState(RowId profileId, const std::string& bundleId) {
        for (const WindowState& state : delegate->store()->windowStates(profileId)) {
            if (state.bundleId == bundleId && state.windowIndex == 0) {
                return state;
            }
        }
        return std::nullopt;
    }

    // Whether the window shows `target` as near as its size increments
    // (WM_NORMAL_HINTS) let it be: at its corner, each side less than one
    // increment off, as a window manager rounding to the client's cells
    // leaves it.
    bool showsFrame(xcb_window_t window, const Rect& target) {
        constexpr std::uint32_t resizeIncrement = 1U << 6;
        const auto hints = desktop->cardinals(window, "WM_NORMAL_HINTS");
        const bool stepped = hints.size() > 10 && (hints[0] & resizeIncrement) != 0;
        const double width = stepped ? std::max<std::uint32_t>(hints[9], 1) : 1;
        const double height = stepped ? std::max<std::uint32_t>(hints[10], 1) : 1;
        const auto live = liveFrame(window);
        return live && live->origin() == target.origin() &&
               std::abs(live->width - target.width) < width &&
               std::abs(live->height - target.height) < height;
    }

    // Every restore after a display change that the log store holds, each
    // with its counts.
    std::vector<std::string> displayChangeRestores() const {
        std::vector<std::string> lines;
        const std::string log = logText();
        const std::string marker = "(displayChange): ";
        for (std::size_t at = log.find(marker); at != std::string::npos;
             at = log.find(marker, at + 1)) {
            const std::size_t end = log.find_first_of("\"\n", at);
            lines.push_back(log.substr(at + marker.size(), end - at - marker.size()));
        }
        return lines;
    }
};

// The windows of the programs users run are saved as their application, with
// their title, visible frame and desktop, and go back to their frames when a
// display arrangement returns, each restore counting them applied. Under a
// tiling window manager only the capture is checked: the window stays tiled.
TEST_P(ClientWindowTest, AWindowIsSavedAsItsApplicationAndGoesBackToItsFrame) {
    const ClientSpec& spec = clientSpec(client());
    const std::string title = "Tess " + spec.name;
    const auto window = desktop->startClientWindow(client(), title, 480, 320, 150, 120);
    ASSERT_TRUE(window) << spec.name << " showed no window";
    EXPECT_EQ(desktop->windowClass(*window), spec.applicationClass);
    const RowId single = launchAndCapture({spec.applicationClass});
    ASSERT_NE(single, 0);
    std::optional<WindowState> saved;
    EXPECT_TRUE(pumpUntil(
        [&] {
            saved = savedState(single, spec.applicationClass);
            return saved && saved->frame() == liveFrame(*window) && saved->titleHint == title &&
                   saved->spaceIndex == 1;
        },
        10s))
        << "saved " << saved.value_or(WindowState{}).titleHint.value_or("(none)") << " at "
        << saved.value_or(WindowState{}).x << "," << saved.value_or(WindowState{}).y << " "
        << saved.value_or(WindowState{}).width << "x" << saved.value_or(WindowState{}).height;
    const auto& floating = floatingWindowManagers();
    if (std::find(floating.begin(), floating.end(), windowManager) == floating.end()) {
        return;
    }

    // Two monitors: the window moves onto the second one, wider than it and
    // sticking out of its right edge.
    const RowId dual = attachSecondMonitor(single, spec.applicationClass);
    ASSERT_NE(dual, 0);
    ASSERT_TRUE(moveAndResize(*window, 2100, 150, 1400, 333));
    std::optional<Rect> placed;
    ASSERT_TRUE(pumpUntil(
        [&] {
            placed = liveFrame(*window);
            return placed && placed->x >= 2048 && placed->maxX() > 3328 &&
                   savedFrame(dual, spec.applicationClass) == placed;
        },
        10s))
        << "the window is at " << placed.value_or(Rect{}).x << "," << placed.value_or(Rect{}).y;

    // One monitor: the window returns to its frame there. A client sized in
    // character cells may have been saved at a size off its grid (emacs, as
    // it starts), which the window manager rounds.
    const auto first = savedFrame(single, spec.applicationClass);
    ASSERT_TRUE(first);
    const auto stayed = [&] {
        const Rect live = liveFrame(*window).value_or(Rect{});
        std::ostringstream text;
        text << live.x << "," << live.y << " " << live.width << "x" << live.height;
        return text.str();
    };
    ASSERT_TRUE(desktop->detachOutput(1));
    EXPECT_TRUE(pumpUntil([&] { return showsFrame(*window, *first); }, 15s))
        << "the window stayed at " << stayed();
    ASSERT_TRUE(waitForCapture(single, spec.applicationClass));

    // Two again: the saved frame is fitted onto the second monitor, as wide as
    // it, and emacs rounds that width to its cells.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    const Rect fitted{2048, placed->y, 1280, placed->height};
    EXPECT_TRUE(pumpUntil([&] { return showsFrame(*window, fitted); }, 15s))
        << "the window stayed at " << stayed();

    // The first arrangement of two monitors had no profile to restore.
    std::vector<std::string> restores;
    ASSERT_TRUE(pumpUntil([&] { return (restores = displayChangeRestores()).size() == 3; }, 10s));
    for (std::size_t i = 1; i < restores.size(); ++i) {
        EXPECT_NE(restores[i].find("matched=1 applied=1 spaceFailures=0 failed=0"),
                  std::string::npos)
            << restores[i];
    }
}

// The window managers: the two every behaviour must hold on, a tiling one and
// one that takes plain ConfigureWindow requests (no _NET_MOVERESIZE_WINDOW).
INSTANTIATE_TEST_SUITE_P(
    Clients, ClientWindowTest,
    ::testing::Combine(::testing::Values(Client::qt, Client::swing, Client::emacs),
                       ::testing::Values(WindowManager::openbox, WindowManager::xfwm4,
                                         WindowManager::i3, WindowManager::bspwm)),
    [](const ::testing::TestParamInfo<std::tuple<Client, WindowManager>>& info) {
        return clientName(std::get<0>(info.param)) + "_" +
               windowManagerName(std::get<1>(info.param));
    });

class WindowManagerSurfacesTest : public EndToEndTest {
  protected:
    WindowManagerSurfacesTest() { windowManager = WindowManager::fvwm3; }

    // The managed window of this class, once the window manager lists it.
    std::optional<xcb_window_t> clientOfClass(const std::string& className) {
        std::optional<xcb_window_t> found;
        TestDesktop::waitUntil(
            [&] {
                for (const xcb_window_t client : desktop->clientList()) {
                    if (desktop->windowClass(client) == className) {
                        found = client;
                    }
                }
                return found.has_value();
            },
            10s);
        return found;
    }
};

// Regression: fvwm3's button bar was saved and restored as an application
// window.
TEST_F(WindowManagerSurfacesTest, PanelsDocksDesktopsAndWindowManagerModulesAreNeverSaved) {
    const auto bar = clientOfClass("FvwmButtons");
    ASSERT_TRUE(bar) << "fvwm3 showed no button bar";
    const auto plain = desktop->startXterm("TessPlain", "plain");
    const auto dock = desktop->startXterm("TessDock", "dock");
    const auto surface = desktop->startXterm("TessSurface", "desktop");
    ASSERT_TRUE(plain && dock && surface);
    // Typed after mapping, as a panel that sets its type late does.
    for (const auto& [window, type] : {std::pair{*dock, "_NET_WM_WINDOW_TYPE_DOCK"},
                                       std::pair{*surface, "_NET_WM_WINDOW_TYPE_DESKTOP"}}) {
        OddClient client(desktop->connection(), window);
        const xcb_atom_t atom = client.atom(type);
        client.set("_NET_WM_WINDOW_TYPE", "ATOM", 32, &atom, 1);
        client.sync();
    }
    const RowId profile = launchAndCapture({"TessPlain"});
    ASSERT_NE(profile, 0);

    // Each moves; the plain window last, so that once it is saved the others
    // would have been too.
    for (const xcb_window_t window : {*bar, *dock, *surface}) {
        ASSERT_TRUE(move(window, 600, 400));
    }
    ASSERT_TRUE(move(*plain, 300, 200));
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto live = liveFrame(*plain);
            return live && live->x == 300 && savedFrame(profile, "TessPlain") == live;
        },
        10s));
    std::vector<std::string> saved;
    for (const WindowState& state : delegate->store()->windowStates(profile)) {
        saved.push_back(state.bundleId);
    }
    EXPECT_EQ(saved, std::vector<std::string>{"TessPlain"});
}

class WithoutEwmhTest : public EndToEndTest {
  protected:
    WithoutEwmhTest() { windowManager = WindowManager::twm; }
};

// Regression: under twm the program waited for good, saying only that it was
// not yet trusted.
TEST_F(WithoutEwmhTest, TheLogAndTheStatusTabSayWhichPartOfEwmhIsMissing) {
    delegate = std::make_unique<AppDelegate>(*platform);
    delegate->applicationDidFinishLaunching();
    const std::string missing =
        "No EWMH window manager is running: the root window has no _NET_SUPPORTING_WM_CHECK";
    ASSERT_TRUE(pumpUntil([&] { return logged(missing); }));
    EXPECT_TRUE(logged("Accessibility not yet trusted, polling until granted"));
    EXPECT_TRUE(delegate->isWaitingForTrust());

    StatusSettingsView status(*delegate->appState());
    const auto* explanation = status.findChild<QLabel*>("accessibilityExplanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_TRUE(explanation->isVisibleTo(&status));
    EXPECT_EQ(explanation->text(), UiText::text("settings.status.accessibility.noWindowManager"));
}

}  // namespace
}  // namespace tessarine::test
