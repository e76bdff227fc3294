// Repair and bounding of window text, and EDID parsing: pure functions, no
// X server needed.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/X11/Edid.h"
#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/X11Text.h"
#include "TestDesktop.h"

namespace tessarine {
namespace {

TEST(X11TextTest, RepairsInvalidUtf8AndBoundsLength) {
    struct Case {
        std::string input;
        std::size_t max;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<Case> cases{
        {"plain", 100, "plain"},
        {"caf\xC3\xA9", 100, "caf\xC3\xA9"},
        {"a\xC3", 100, "a" + fffd},                            // truncated sequence
        {"\xC0\xAF", 100, fffd + fffd},                        // overlong slash
        {"\xED\xA0\x80", 100, fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", 100, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"ab\0cd", 100, "ab"},                                 // NUL ends the text
        {"ab\xC3\xA9", 3, "ab"},                               // no half character at the cut
        {"\xFF\xFF", 4, fffd},  // replacement counts toward the bound
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Text::repairedUtf8(c.input, c.max), c.expected) << c.input;
    }
    EXPECT_EQ(X11Text::repairedUtf8(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(X11Text::latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(X11Text::latin1ToUtf8("\xE9\xE9", 3), "\xC3\xA9");
}

TEST(EdidTest, ReadsIdentityAndRejectsWhatIsNoEdid) {
    const std::string block =
        test::TestDesktop::buildEdid({"SAM", 0x1234, 4294967295u, "Wide Screen Pro"});
    const std::vector<std::uint8_t> bytes(block.begin(), block.end());
    const auto edid = Edid::parse(bytes);
    ASSERT_TRUE(edid);
    EXPECT_EQ(edid->vendor, 0x4C2Du);  // "SAM"
    EXPECT_EQ(edid->model, 0x1234u);
    EXPECT_EQ(edid->serial, 4294967295u);
    EXPECT_EQ(edid->productName, "Wide Screen P");  // the descriptor holds 13 bytes

    EXPECT_FALSE(Edid::parse(std::span(bytes).first(127)));
    std::vector<std::uint8_t> badHeader = bytes;
    badHeader[1] = 0;
    EXPECT_FALSE(Edid::parse(badHeader));
}

TEST(RandrMonitorsTest, BuiltInConnectors) {
    for (const char* name : {"eDP-1", "eDP1", "LVDS-1", "lvds1", "DSI-0"}) {
        EXPECT_TRUE(RandrMonitors::isBuiltInConnector(name)) << name;
    }
    for (const char* name : {"DP-1", "HDMI-A-0", "DUMMY0", "", "VGA-1"}) {
        EXPECT_FALSE(RandrMonitors::isBuiltInConnector(name)) << name;
    }
}

// Regression: monitors sharing an origin kept the primary first, so making the
// other of two mirrored outputs primary changed the fingerprint.
TEST(RandrMonitorsTest, MonitorsSharingAnOriginKeepOneOrderWhicheverIsPrimary) {
    const auto monitor = [](const char* name, Rect area, bool primary) {
        X11Monitor m;
        m.name = name;
        m.area = area;
        m.primary = primary;
        return m;
    };
    const auto names = [](const std::vector<X11Monitor>& monitors) {
        std::vector<std::string> result;
        for (const X11Monitor& m : monitors) {
            result.push_back(m.name);
        }
        return result;
    };
    using Names = std::vector<std::string>;
    const Rect full{0, 0, 1920, 1080};
    const Rect side{1920, 0, 1280, 1024};
    // Same size mirrors go by name; the side monitor keeps its place after them.
    for (const bool firstPrimary : {true, false}) {
        EXPECT_EQ(names(RandrMonitors::inDisplayOrder({monitor("HDMI-1", full, firstPrimary),
                                                       monitor("DP-1", side, false),
                                                       monitor("DP-2", full, !firstPrimary)})),
                  (Names{"DP-2", "HDMI-1", "DP-1"}))
            << "primary first: " << firstPrimary;
    }
    // A smaller mirror at the same corner goes first; a primary of its own
    // elsewhere still leads.
    EXPECT_EQ(names(RandrMonitors::inDisplayOrder({monitor("A", full, false),
                                                   monitor("B", {0, 0, 1280, 1024}, false),
                                                   monitor("C", side, true)})),
              (Names{"C", "B", "A"}));
}

}  // namespace
}  // namespace tessarine
