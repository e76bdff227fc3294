// The whole application on the X11 test desktop: the delegate with its
// capture and restore engines, over the X11 backend, with xterm windows that
// outside tools move and displays that come and go.
#include <gtest/gtest.h>

#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class EndToEndTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (!desktop) {
            return;
        }
        ensureQtApplication();
        const std::string home = desktop->directory().string();
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        backend = X11Desktop::open(desktop->display(), kAppBundleId);
        ASSERT_NE(backend, nullptr);
        platform = std::make_unique<Platform>(backend->platform());
        AppEnvironment::install(*platform);
    }
    void TearDown() override {
        delegate.reset();
        if (AppEnvironment::isInstalled()) {
            AppEnvironment::uninstall();
        }
        platform.reset();
        backend.reset();
        DesktopTest::TearDown();
    }

    // The saved frame of the class's first window in the profile, if any.
    std::optional<Rect> savedFrame(RowId profileId, const std::string& bundleId) {
        for (const WindowState& state : delegate->store()->windowStates(profileId)) {
            if (state.bundleId == bundleId && state.windowIndex == 0) {
                return state.frame();
            }
        }
        return std::nullopt;
    }

    std::optional<Rect> liveFrame(xcb_window_t window) {
        const auto frame = desktop->outerFrame(window);
        if (!frame) {
            return std::nullopt;
        }
        return Rect{static_cast<double>(frame->x), static_cast<double>(frame->y),
                    static_cast<double>(frame->width), static_cast<double>(frame->height)};
    }

    // Capture starts with a snapshot of the windows the profile lacks and only
    // then observes moves; a move made before that would go unseen, as it
    // would for a user. Waits for the snapshot and the observers' set-up.
    bool waitForCapture(RowId profileId, const std::string& bundleId) {
        const bool saved =
            pumpUntil([&] { return savedFrame(profileId, bundleId).has_value(); }, 10s);
        pumpUntil([] { return false; }, 300ms);
        return saved;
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

    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AppDelegate> delegate;
};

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

TEST_F(EndToEndTest, AWindowGoesBackToItsDesktopToo) {
    const auto window = desktop->startXterm("TessDesktops", "desktops");
    ASSERT_TRUE(window);
    const auto desktopOf = [&]() -> std::optional<std::int64_t> {
        const auto functions = backend->skyLight().open();
        const auto spaces = functions->SLSCopySpacesForWindows(
            1, kSLSAllSpacesMask, PlatformValue::array({PlatformValue::integer(*window)}));
        if (!spaces || !spaces->arrayValue() || spaces->arrayValue()->empty()) {
            return std::nullopt;
        }
        return spaces->arrayValue()->front().int64Value();
    };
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
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return delegate->store()->allProfiles().size() == 2; }, 10s));
    const RowId dual = otherProfile(single);
    ASSERT_TRUE(waitForCapture(dual, "TessDesktops"));
    ASSERT_EQ(
        desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*window), "-t", "2"}).exitCode,
        0);
    ASSERT_TRUE(pumpUntil([&] { return desktopOf() == 3; }));
    ASSERT_TRUE(move(*window, 700, 500));
    ASSERT_TRUE(pumpUntil([&] { return spaceSaved(dual, 3); }, 10s));

    // Back to one display: frame and desktop are both restored.
    ASSERT_TRUE(desktop->detachOutput(1));
    EXPECT_TRUE(pumpUntil([&] { return desktopOf() == 1; }, 15s));
    EXPECT_TRUE(pumpUntil([&] { return liveFrame(*window) == placed; }));
}

}  // namespace
}  // namespace tessarine::test
