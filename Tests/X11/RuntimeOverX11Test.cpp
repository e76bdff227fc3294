// The runtime's window, Space and display providers running on the X11
// backend against the test desktop: what they read and set is what the X
// server and the window manager hold.
#include <gtest/gtest.h>

#include "BackendDesktopTest.h"
#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class RuntimeOverX11Test : public BackendDesktopTest {
  protected:
    void SetUp() override {
        BackendDesktopTest::SetUp();
        if (!backend) {
            return;
        }
        installPlatform(backend->platform());
        windows = std::make_unique<AXWindowSystemProvider>(backend->accessibility(),
                                                           backend->workspace());
    }
    void TearDown() override {
        windows.reset();
        BackendDesktopTest::TearDown();
    }

    std::optional<RunningAppInfo> app(const std::string& bundleId) {
        for (const RunningAppInfo& info : windows->runningApplications()) {
            if (info.bundleId == bundleId) {
                return info;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<AXWindowSystemProvider> windows;
};

TEST_F(RuntimeOverX11Test, ObservesAndRestoresXtermWindows) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessRuntime", "Runtime window", &pid);
    ASSERT_TRUE(window);
    const auto info = app("TessRuntime");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->processId, pid);

    const auto observed = windows->observedWindows(*info);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0].windowIndex, 0);
    EXPECT_EQ(observed[0].title, "Runtime window");
    ASSERT_TRUE(observed[0].frame);

    const Rect target{420, 260, observed[0].frame->width + 60, observed[0].frame->height + 26};
    EXPECT_TRUE(windows->setFrame(target, observed[0]));
    EXPECT_EQ(windows->observedWindows(*info).front().frame, target);
    EXPECT_EQ(windows->awaitFrameSets(), std::vector<ObservedWindow>{});

    // The window goes with its client, and the backend may hear of that only
    // after a set it sends on its way; such a set never counts as carried out.
    desktop->stopClient(pid);
    const Rect elsewhere{target.x + 100, target.y + 50, target.width, target.height};
    if (windows->setFrame(elsewhere, observed[0])) {
        EXPECT_EQ(windows->awaitFrameSets(), std::vector<ObservedWindow>{observed[0]});
    }
    // Once the backend has heard of it, a set is refused at once.
    ASSERT_TRUE(TestDesktop::waitUntil([&] { return !app("TessRuntime"); }));
    EXPECT_FALSE(windows->setFrame(elsewhere, observed[0]));
}

TEST_F(RuntimeOverX11Test, SpacesOfXtermWindowsAreDesktops) {
    pid_t pid = 0;
    ASSERT_TRUE(desktop->startXterm("TessSpace", "space", &pid));
    auto spaces = SkyLightSpaceProvider::create(backend->skyLight(), backend->accessibility(),
                                                [this] { return windows->runningApplications(); });
    ASSERT_NE(spaces, nullptr);
    const ObservedWindow window{"TessSpace", 0, std::nullopt, std::nullopt};
    EXPECT_EQ(spaces->currentSpaceIndex(window), 1);
    EXPECT_EQ(spaces->spaceCount(window), 4);
    EXPECT_TRUE(spaces->moveWindow(window, 3));
    EXPECT_EQ(spaces->currentSpaceIndex(window), 3);
    EXPECT_FALSE(spaces->moveWindow(window, 5));
    const ObservedWindow missing{"TessSpace", 1, std::nullopt, std::nullopt};
    EXPECT_EQ(spaces->currentSpaceIndex(missing), std::nullopt);
    EXPECT_EQ(spaces->spaceCount(missing), 0);
}

TEST_F(RuntimeOverX11Test, DisplayIdentitiesComeFromEdid) {
    ASSERT_TRUE(desktop->attachOutput(3, 1920, 1080, 2048, 0,
                                      TestDesktop::Identity{"ACR", 0x0101, 90210, "Acer"}));
    std::vector<DisplayInfo> displays;
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        displays = LiveDisplayInfoProvider::currentDisplays(backend->displays());
        return displays.size() == 2 && !displays[1].identity.empty();
    }));
    // The dummy's first output has no EDID: every number is 0.
    EXPECT_EQ(displays[0].identity, "");
    EXPECT_EQ(displays[1].identity, "1138-257-90210");  // "ACR" is 0x0472
    EXPECT_EQ(displays[1].widthPixels, 1920);
    EXPECT_EQ(displays[1].originX, 2048);
    EXPECT_EQ(displays[1].originY, 1536 - 1080);
    const auto areas = LiveDisplayInfoProvider::currentScreenAreas(backend->displays());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[1].frame, (Rect{2048, 0, 1920, 1080}));
}

}  // namespace
}  // namespace tessarine::test
