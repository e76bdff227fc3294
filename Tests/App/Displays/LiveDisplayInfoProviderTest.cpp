// Live displays: identity texts, the screens that carry no display number,
// origin truncation and the flip of screen frames into window coordinates.
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Support/SimDesktopFixture.h"

namespace tessarine {
namespace {

// Builds a simulated display named "Display <id>" whose pixel size is twice its point frame, so a
// 1440 by 900 frame reports 2880 by 1800 pixels; the cast drops any fraction of the width or
// height before the doubling.
SimDisplay display(CGDirectDisplayID id, Rect frame) {
    SimDisplay result;
    result.id = id;
    result.name = "Display " + std::to_string(id);
    result.pixelsWide = static_cast<std::size_t>(frame.width) * 2;
    result.pixelsHigh = static_cast<std::size_t>(frame.height) * 2;
    result.frame = frame;
    return result;
}

// The simulated displays with each screen's device description rewritten, for
// descriptions the desktop itself never produces.
class RewrittenDescriptions final : public Displays {
  public:
    // Keeps the wrapped Displays by reference, so the base must outlive the wrapper; the test
    // below builds one wrapper per loop pass over the fixture's displays.
    RewrittenDescriptions(Displays& base, std::function<PlatformValue(const NSScreen&)> rewrite)
        : base_(base), rewrite_(std::move(rewrite)) {}

    // Copies the base's screens and swaps each one's device description for what the rewrite
    // returns. Every other member forwards to the base untouched, so only the description, where
    // the screen number is read, differs from the simulation.
    std::vector<NSScreen> screens() override {
        std::vector<NSScreen> screens = base_.screens();
        for (NSScreen& screen : screens) {
            screen.deviceDescription = rewrite_(screen);
        }
        return screens;
    }
    bool CGDisplayIsBuiltin(CGDirectDisplayID d) override { return base_.CGDisplayIsBuiltin(d); }
    std::uint32_t CGDisplayVendorNumber(CGDirectDisplayID d) override {
        return base_.CGDisplayVendorNumber(d);
    }
    std::uint32_t CGDisplayModelNumber(CGDirectDisplayID d) override {
        return base_.CGDisplayModelNumber(d);
    }
    std::uint32_t CGDisplaySerialNumber(CGDirectDisplayID d) override {
        return base_.CGDisplaySerialNumber(d);
    }
    std::size_t CGDisplayPixelsWide(CGDirectDisplayID d) override {
        return base_.CGDisplayPixelsWide(d);
    }
    std::size_t CGDisplayPixelsHigh(CGDirectDisplayID d) override {
        return base_.CGDisplayPixelsHigh(d);
    }
    DisplayConfigurationStamp configurationStamp() override { return base_.configurationStamp(); }
    CGError CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback,
                                                     void* userInfo) override {
        return base_.CGDisplayRegisterReconfigurationCallback(std::move(callback), userInfo);
    }
    void addScreenParametersObserver(ScreenParametersObserver observer) override {
        base_.addScreenParametersObserver(std::move(observer));
    }

  private:
    Displays& base_;
    std::function<PlatformValue(const NSScreen&)> rewrite_;
};

using LiveDisplayInfoProviderTest = SimDesktopFixture;

// The displays are laid side by side in case order and the results are compared index by index, so
// the provider must report screens in the order the desktop lists them.
TEST_F(LiveDisplayInfoProviderTest, IdentifiesEachDisplayByBuiltInFlagOrItsNumbers) {
    struct Case {
        bool builtIn;
        std::uint32_t vendor, model, serial;
        const char* identity;
    };
    // A built-in display reads "builtin" whatever its numbers. Otherwise vendor, model and serial
    // are joined with hyphens, and a zero serial is dropped (16, 2, 0 gives "16-2"). A zero vendor
    // or model stays ("0-9", "0-0-7"), all three zero give no identity, and each number prints as
    // an unsigned 32-bit value. The last pair of numbers yields the placeholder identity.
    const Case cases[] = {
        {true, 1552, 41001, 12345, "builtin"},
        {false, 1552, 41001, 12345, "1552-41001-12345"},
        {false, 0, 0, 7, "0-0-7"},
        {false, 16, 2, 0, "16-2"},
        {false, 0, 9, 0, "0-9"},
        {false, 0, 0, 0, ""},
        {false, 4294967295u, 4294967295u, 4294967295u, "4294967295-4294967295-4294967295"},
        {false, 1970170734, 1986622068, 0, DisplayInfo::placeholderIdentity},
    };
    std::vector<SimDisplay> displays;
    CGDirectDisplayID id = 1;
    for (const Case& c : cases) {
        // Each display starts 1920 points right of the previous one: id 1 at x 0, id 2 at 1920, id
        // 3 at 3840, so no two frames overlap.
        SimDisplay d = display(id, {1920.0 * (id - 1), 0, 1920, 1080});
        d.builtIn = c.builtIn;
        d.vendor = c.vendor;
        d.model = c.model;
        d.serial = c.serial;
        displays.push_back(d);
        ++id;
    }
    desktop.setDisplays(displays, false);

    const std::vector<DisplayInfo> infos =
        LiveDisplayInfoProvider::currentDisplays(platform.displays);

    ASSERT_EQ(infos.size(), std::size(cases));
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].identity, cases[i].identity) << "display " << i + 1;
    }
    EXPECT_TRUE(infos.back().isPlaceholder());
}

TEST_F(LiveDisplayInfoProviderTest, ReportsNameTruncatedOriginAndPixelSizeOfNumberedScreens) {
    SimDisplay unnumbered = display(2, {1440, 0, 1280, 800});
    unnumbered.hasScreenNumber = false;
    desktop.setDisplays(
        {display(1, {0, 0, 1440, 900}), unnumbered, display(3, {-1440.5, 900.75, 1440, 900}),
         display(4, {0.9, -0.9, 800, 600})},
        false);

    const std::vector<DisplayInfo> expected = {
        {"", "Display 1", 2880, 1800, 0, 0},
        {"", "Display 3", 2880, 1800, -1440, 900},
        {"", "Display 4", 1600, 1200, 0, 0},
    };
    EXPECT_EQ(LiveDisplayInfoProvider::currentDisplays(platform.displays), expected);
    EXPECT_EQ(LiveDisplayInfoProvider::currentScreenAreas(platform.displays).size(), 4u)
        << "screen areas keep the screen without a number";
}

// Each description lacks a usable display id: there is no key, the number is a string, the integer
// is negative, the integer is 2^32 (one past the largest 32-bit id, 4294967295), or the
// description is not a dictionary at all.
TEST_F(LiveDisplayInfoProviderTest, LeavesOutScreensWhoseNumberIsNotADisplayId) {
    desktop.setDisplays({display(1, {0, 0, 1440, 900})}, false);
    const PlatformValue descriptions[] = {
        PlatformValue::dictionary({}),
        PlatformValue::dictionary({{"NSScreenNumber", PlatformValue::string("1")}}),
        PlatformValue::dictionary({{"NSScreenNumber", PlatformValue::integer(-1)}}),
        PlatformValue::dictionary({{"NSScreenNumber", PlatformValue::integer(1ll << 32)}}),
        PlatformValue::string("not a dictionary"),
    };
    for (const PlatformValue& description : descriptions) {
        // The lambda captures description by reference and is called only during this loop pass,
        // while that array element exists.
        RewrittenDescriptions displays(platform.displays,
                                       [&](const NSScreen&) { return description; });
        EXPECT_TRUE(LiveDisplayInfoProvider::currentDisplays(displays).empty());
        EXPECT_EQ(LiveDisplayInfoProvider::currentScreenAreas(displays).size(), 1u);
    }
}

// Window coordinates are y' = 900 - (y + height), 900 being the first screen's height. The primary
// frame gives 0 and its visible frame 900 - (70 + 805) = 25. The screen above gives 900 - (900 +
// 1080) = -1080. The left screen gives 900 - (-200 + 1024) = 76, and its visible frame 900 - (-200
// + 1000) = 100. x passes through with its fraction, unlike the truncated origins of DisplayInfo.
TEST_F(LiveDisplayInfoProviderTest, FlipsScreenFramesAgainstTheFirstScreensHeight) {
    SimDisplay primary = display(1, {0, 0, 1440, 900});
    primary.visibleFrame = Rect{0, 70, 1440, 805};  // menu bar 25 high, dock 70 high
    SimDisplay above = display(2, {0, 900, 1920, 1080});
    SimDisplay left = display(3, {-1280.5, -200, 1280, 1024});
    left.visibleFrame = Rect{-1280.5, -200, 1280, 1000};
    desktop.setDisplays({primary, above, left}, false);

    // The screen above has no visibleFrame set, and its expected visible area equals its frame.
    const std::vector<ScreenArea> expected = {
        {{0, 0, 1440, 900}, {0, 25, 1440, 805}},
        {{0, -1080, 1920, 1080}, {0, -1080, 1920, 1080}},
        {{-1280.5, 76, 1280, 1024}, {-1280.5, 100, 1280, 1000}},
    };
    EXPECT_EQ(LiveDisplayInfoProvider::currentScreenAreas(platform.displays), expected);
}

// Three states are checked. No screens gives no infos and no areas. A lone placeholder gives one
// info, which isHeadless counts as headless, plus one area. A placeholder beside a real display is
// not headless.
TEST_F(LiveDisplayInfoProviderTest, ReadsAsHeadlessWithoutScreensOrWithOnlyThePlaceholder) {
    desktop.setDisplays({}, false);
    EXPECT_TRUE(LiveDisplayInfoProvider::currentDisplays(platform.displays).empty());
    EXPECT_TRUE(LiveDisplayInfoProvider::currentScreenAreas(platform.displays).empty());

    desktop.setDisplays({SimDisplay::placeholder(7)}, false);
    const std::vector<DisplayInfo> placeholderOnly =
        LiveDisplayInfoProvider::currentDisplays(platform.displays);
    ASSERT_EQ(placeholderOnly.size(), 1u);
    EXPECT_TRUE(DisplayInfo::isHeadless(placeholderOnly));
    EXPECT_EQ(LiveDisplayInfoProvider::currentScreenAreas(platform.displays).size(), 1u);

    desktop.setDisplays({SimDisplay::placeholder(7), display(8, {1920, 0, 1440, 900})}, false);
    EXPECT_FALSE(
        DisplayInfo::isHeadless(LiveDisplayInfoProvider::currentDisplays(platform.displays)));
}

}  // namespace
}  // namespace tessarine
