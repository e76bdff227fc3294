// The xcb layer against the test desktop: EWMH and X-Resource reads of real
// xterm clients, a client of our own with malformed properties, a destroyed
// window, and RandR monitors with EDID identities.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "OddClient.h"
#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/X11DisplayStamp.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11Text.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

// Each test reads through a connection of its own, apart from desktop->connection(), which the
// harness and OddClient write through; a change is therefore seen only once the server has handled
// it. When the base SetUp leaves no desktop, no connection is opened.
class XcbLayerTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (desktop) {
            connection = XcbConnection::open(desktop->display());
            ASSERT_NE(connection, nullptr);
        }
    }
    // The reading connection is closed before the base class tears the desktop down.
    void TearDown() override {
        connection.reset();
        DesktopTest::TearDown();
    }
    std::unique_ptr<XcbConnection> connection;
};

TEST_F(XcbLayerTest, ReadsTheFactsOfAManagedXterm) {
    pid_t pid = 0;
    const auto window = desktop->startXterm("TessReads", "Alpha title", &pid);
    ASSERT_TRUE(window);

    // The counts asserted below are those of the test desktop's window manager, which also has to
    // list the xterm in its client list.
    const X11RootState root = X11RootState::read(*connection);
    EXPECT_TRUE(root.windowManagerRunning);
    EXPECT_TRUE(root.supports(connection->atoms().netMoveresizeWindow));
    EXPECT_TRUE(root.supports(connection->atoms().netWmDesktop));
    ASSERT_TRUE(root.clientList);
    EXPECT_NE(std::find(root.clientList->begin(), root.clientList->end(), *window),
              root.clientList->end());
    EXPECT_EQ(root.numberOfDesktops, 4u);
    EXPECT_EQ(root.currentDesktop, 0u);
    EXPECT_TRUE(root.workarea);

    // queryWindows takes a batch and answers one info per window in the same order, so front() is
    // the xterm's.
    const X11WindowInfo info = queryWindows(*connection, {*window}, X11WindowQuery::All).front();
    EXPECT_EQ(info.pid, pid);
    EXPECT_EQ(info.wmClass, "TessReads");
    EXPECT_EQ(info.title, "Alpha title");
    EXPECT_FALSE(info.windowTypes);
    EXPECT_FALSE(info.transientFor);
    // The frame is compared with the harness's own measure of the xterm's outer rectangle rather
    // than with fixed numbers.
    EXPECT_EQ(info.frameExtents, (FrameExtents{1, 1, 20, 5}));
    EXPECT_EQ(info.desktop, 0u);
    EXPECT_TRUE(info.viewable);
    const auto expected = desktop->outerRect(*window);
    ASSERT_TRUE(expected && info.outerFrame());
    EXPECT_EQ(*info.outerFrame(), *expected);
}

// Each property is wrong in one way: an invalid byte sequence, a wrong item width, no separator, a
// wrong format, too few items or a wrong type.
TEST_F(XcbLayerTest, MalformedPropertiesReadAsRepairedOrAbsent) {
    OddClient odd(desktop->connection());
    const char invalidUtf8[] = "Bad \xC3\x28 \xFF name";
    odd.set("_NET_WM_NAME", "UTF8_STRING", 8, invalidUtf8, sizeof invalidUtf8 - 1);
    // Two 16-bit items where a 32-bit cardinal is expected, so the property cannot yield a pid.
    const std::uint16_t shortPid[2] = {1, 0};
    odd.set("_NET_WM_PID", "CARDINAL", 16, shortPid, 2);
    odd.set("WM_CLASS", "STRING", 8, "no-separator", 12);
    odd.set("_NET_WM_WINDOW_TYPE", "ATOM", 8, "xx", 2);
    const std::uint32_t twoExtents[2] = {1, 2};
    odd.set("_NET_FRAME_EXTENTS", "CARDINAL", 32, twoExtents, 2);
    odd.set("WM_TRANSIENT_FOR", "STRING", 8, "abcd", 4);
    // Left unmapped: openbox would replace the frame extents of a managed window.
    odd.sync();

    const X11WindowInfo info =
        queryWindows(*connection, {odd.window()}, X11WindowQuery::All).front();
    // Each invalid byte becomes EF BF BD, the UTF-8 replacement character. C3 starts a two-byte
    // sequence but 28 cannot continue it, so only C3 is replaced and "(" is kept.
    EXPECT_EQ(info.title, "Bad \xEF\xBF\xBD( \xEF\xBF\xBD name");
    // X-Resource names the true owner whatever the property claims.
    EXPECT_EQ(info.pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_FALSE(info.wmClass);
    EXPECT_FALSE(info.windowTypes);
    EXPECT_FALSE(info.frameExtents);
    EXPECT_FALSE(info.transientFor);
    // The geometry is still read even though every property above fails.
    EXPECT_TRUE(info.clientArea);
}

// A client-side shadow comes off the frame only when it is four sane
// cardinals; anything else a client stores there is ignored.
TEST_F(XcbLayerTest, OnlyAPlausibleClientShadowIsTakenOffTheFrame) {
    // Every case overwrites _GTK_FRAME_EXTENTS on the same window before the read, so no case sees
    // what the previous one left.
    struct Case {
        const char* name;
        const char* type;
        std::uint8_t format;
        std::vector<std::uint32_t> values;
        std::optional<FrameExtents> expected;
    };
    const std::vector<Case> cases{
        {"valid", "CARDINAL", 32, {10, 12, 5, 7}, FrameExtents{10, 12, 5, 7}},
        {"negative", "CARDINAL", 32, {0xFFFFFFC3u, 0, 0, 0}, std::nullopt},
        {"huge", "CARDINAL", 32, {100000, 0, 0, 0}, std::nullopt},
        {"wider than the window", "CARDINAL", 32, {150, 50, 0, 0}, std::nullopt},
        {"too short", "CARDINAL", 32, {10, 10}, std::nullopt},
        {"too long", "CARDINAL", 32, {10, 10, 10, 10, 10}, std::nullopt},
        {"wrong type", "ATOM", 32, {10, 10, 10, 10}, std::nullopt},
    };
    OddClient odd(desktop->connection());
    for (const Case& c : cases) {
        odd.set("_GTK_FRAME_EXTENTS", c.type, c.format, c.values.data(),
                static_cast<std::uint32_t>(c.values.size()));
        odd.sync();
        const X11WindowInfo info =
            queryWindows(*connection, {odd.window()}, X11WindowQuery::Geometry).front();
        EXPECT_EQ(info.shadowExtents, c.expected) << c.name;
        ASSERT_TRUE(info.clientArea && info.outerFrame()) << c.name;
        // The outer frame is the client area shrunk by the shadow on each side; for example, with
        // x 0 and width 200, left 10 and right 12 give x 10 and width 178. A rejected shadow
        // subtracts a default FrameExtents.
        const FrameExtents shadow = c.expected.value_or(FrameExtents{});
        EXPECT_EQ(*info.outerFrame(),
                  (Rect{info.clientArea->x + shadow.left, info.clientArea->y + shadow.top,
                        info.clientArea->width - shadow.left - shadow.right,
                        info.clientArea->height - shadow.top - shadow.bottom}))
            << c.name;
    }
    // Right count and type, but 16-bit items, so the property is refused.
    const std::uint16_t halves[4] = {10, 10, 10, 10};
    odd.set("_GTK_FRAME_EXTENTS", "CARDINAL", 16, halves, 4);
    odd.sync();
    EXPECT_FALSE(
        queryWindows(*connection, {odd.window()}, X11WindowQuery::Geometry).front().shadowExtents);
}

// The title is cut at most one byte under the limit, and repairedUtf8 leaves it unchanged, so no
// partial character is left at the end.
TEST_F(XcbLayerTest, AMegabyteTitleIsCutAtACharacterBoundary) {
    OddClient odd(desktop->connection());
    const std::string huge = OddClient::megabyteTitle();
    odd.set("WM_NAME", "UTF8_STRING", 8, huge.data(), static_cast<std::uint32_t>(huge.size()));
    odd.sync();

    const X11WindowInfo info =
        queryWindows(*connection, {odd.window()}, X11WindowQuery::Title).front();
    ASSERT_TRUE(info.title);
    EXPECT_LE(info.title->size(), X11Text::maxTitleBytes);
    EXPECT_GT(info.title->size(), X11Text::maxTitleBytes - 2);
    EXPECT_EQ(X11Text::repairedUtf8(*info.title), *info.title);
}

// The batch mixes a destroyed window, a live xterm and an id that no client created; the two that
// fail read as empty in their own slots without spoiling the xterm's read or closing the
// connection.
TEST_F(XcbLayerTest, ADestroyedWindowReadsAsEmptyInAMixedBatch) {
    const auto live = desktop->startXterm("TessLive");
    ASSERT_TRUE(live);
    OddClient odd(desktop->connection());
    odd.destroy();
    const auto infos =
        queryWindows(*connection, {odd.window(), *live, 0x7FFFFFF}, X11WindowQuery::All);
    ASSERT_EQ(infos.size(), 3u);
    for (const std::size_t gone : {0u, 2u}) {
        EXPECT_FALSE(infos[gone].title);
        EXPECT_FALSE(infos[gone].clientArea);
        EXPECT_FALSE(infos[gone].wmClass);
        EXPECT_FALSE(infos[gone].viewable);
    }
    EXPECT_EQ(infos[1].wmClass, "TessLive");
    EXPECT_TRUE(connection->isAlive());
}

// The added output sits right of the first at x 2048, and its EDID fields come back as the harness
// set them.
TEST_F(XcbLayerTest, MonitorsCarryTheirOutputsEdidIdentity) {
    ASSERT_TRUE(connection->hasRandrMonitors());
    const TestDesktop::Identity identity{"DEL", 0xA0B1, 123456789, "Tess Panel"};
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, identity));

    const auto monitors = RandrMonitors::query(*connection);
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].connector, "DUMMY0");
    EXPECT_EQ(monitors[1].connector, "DUMMY1");
    EXPECT_EQ(monitors[1].area, (Rect{2048, 0, 1280, 1024}));
    ASSERT_TRUE(monitors[1].edid);
    EXPECT_EQ(monitors[1].edid->vendor, 0x10ACu);  // "DEL" packed
    EXPECT_EQ(monitors[1].edid->model, 0xA0B1u);
    EXPECT_EQ(monitors[1].edid->serial, 123456789u);
    EXPECT_EQ(monitors[1].edid->productName, "Tess Panel");
    EXPECT_FALSE(monitors[1].builtIn);

    // A monitor set on the root with no output behind it has no connector and no EDID.
    ASSERT_TRUE(desktop->setMonitor("VIRT", 800, 600, 0, 1536));
    const auto withVirtual = RandrMonitors::query(*connection);
    ASSERT_EQ(withVirtual.size(), 3u);
    const auto virtualMonitor = std::find_if(withVirtual.begin(), withVirtual.end(),
                                             [](const X11Monitor& m) { return m.name == "VIRT"; });
    ASSERT_NE(virtualMonitor, withVirtual.end());
    EXPECT_EQ(virtualMonitor->area, (Rect{0, 1536, 800, 600}));
    EXPECT_TRUE(virtualMonitor->connector.empty());
    EXPECT_FALSE(virtualMonitor->edid);

    // After the output goes, two monitors remain: the first output's and the virtual one.
    ASSERT_TRUE(desktop->detachOutput(1));
    EXPECT_EQ(RandrMonitors::query(*connection).size(), 2u);
}

// The stamp tells a return to the same arrangement from no change at all,
// also across a restart of the program, and a new session from the same one.
TEST_F(XcbLayerTest, TheDisplayStampMovesOnWithEachChangeAndEachNewSession) {
    // The session part of the stamp ends with the key passed in.
    const DisplayConfigurationStamp start = X11DisplayStamp::read(*connection, "c2");
    EXPECT_TRUE(start.isKnown());
    EXPECT_TRUE(start.session.ends_with("/c2")) << start.session;

    // Another connection (the program started again) in the same login, and
    // another login on the same server.
    const auto again = XcbConnection::open(desktop->display());
    ASSERT_NE(again, nullptr);
    // A second connection with the same key reads an equal stamp. A different key changes only the
    // session, since the screen is the same.
    EXPECT_EQ(X11DisplayStamp::read(*again, "c2"), start);
    const DisplayConfigurationStamp otherLogin = X11DisplayStamp::read(*again, "c3");
    EXPECT_NE(otherLogin.session, start.session);
    EXPECT_EQ(otherLogin.configuration, start.configuration);

    // A monitor that comes and goes leaves the same arrangement, not the same stamp.
    ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
    ASSERT_TRUE(desktop->detachOutput(1));
    const DisplayConfigurationStamp back = X11DisplayStamp::read(*connection, "c2");
    EXPECT_EQ(RandrMonitors::query(*connection).size(), 1u);
    EXPECT_EQ(back.session, start.session);
    EXPECT_NE(back.configuration, start.configuration);

    // A server without the token (a new one, or one that reset) is a new
    // session, whose token then holds.
    xcb_delete_property(desktop->connection(), desktop->root(),
                        internAtom(desktop->connection(), "_TESSARINE_SESSION"));
    // The delete goes out on the harness connection, while the stamp is read on another. The
    // GetInputFocus reply comes only after the server has handled the delete, so the read below
    // cannot come before it.
    xcb_flush(desktop->connection());
    std::free(xcb_get_input_focus_reply(desktop->connection(),
                                        xcb_get_input_focus(desktop->connection()), nullptr));
    const DisplayConfigurationStamp fresh = X11DisplayStamp::read(*connection, "c2");
    EXPECT_TRUE(fresh.isKnown());
    EXPECT_NE(fresh.session, start.session);
    // The new token stays on the server: another connection with the same key reads the same
    // stamp.
    EXPECT_EQ(X11DisplayStamp::read(*again, "c2"), fresh);
}

}  // namespace
}  // namespace tessarine::test
