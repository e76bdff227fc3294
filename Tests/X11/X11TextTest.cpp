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

}  // namespace
}  // namespace tessarine
