// The window cache that the event thread keeps, against the test desktop: a
// read right after another client changed a window (retyped it, renamed its
// class, destroyed it) already sees the change, and without an event thread
// the cache declines to answer; the event thread's own reads answer too, and
// the window list takes its facts from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "BackendDesktopTest.h"
#include "OddClient.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11EventThread.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowList.h"
#include "Platform/X11/XcbConnection.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class X11WindowCacheTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (!desktop) {
            return;
        }
        requests = XcbConnection::open(desktop->display());
        ASSERT_NE(requests, nullptr);
    }
    void TearDown() override {
        events.reset();
        requests.reset();
        DesktopTest::TearDown();
    }

    void startEvents() {
        events = X11EventThread::start(desktop->display(), X11EventListener{}, &cache);
        ASSERT_NE(events, nullptr);
    }

    std::optional<X11ClientFacts> factsOf(xcb_window_t window) {
        const auto clients = cache.clients(*requests);
        if (!clients) {
            ADD_FAILURE() << "the cache did not answer";
            return std::nullopt;
        }
        const auto found =
            std::find_if(clients->begin(), clients->end(),
                         [&](const X11ClientFacts& f) { return f.window == window; });
        if (found == clients->end()) {
            return std::nullopt;
        }
        return *found;
    }

    bool managed(xcb_window_t window) {
        const auto clients = desktop->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    X11WindowCache cache;
    std::unique_ptr<XcbConnection> requests;
    std::unique_ptr<X11EventThread> events;
};

TEST_F(X11WindowCacheTest, AReadSeesEveryChangeTheServerMadeBeforeIt) {
    pid_t pid = 0;
    const auto xterm = desktop->startXterm("TessCached", "cached", &pid);
    ASSERT_TRUE(xterm);
    startEvents();
    OddClient own(desktop->connection());
    const std::string ownClass = std::string("TessOwn") + '\0' + "TessOwn" + '\0';
    own.set("WM_CLASS", "STRING", 8, ownClass.data(), static_cast<std::uint32_t>(ownClass.size()));
    own.map();
    ASSERT_TRUE(TestDesktop::waitUntil([&] { return managed(own.window()); }));

    // Listed as soon as the window manager has published it.
    ASSERT_TRUE(factsOf(own.window()));
    const auto xtermFacts = factsOf(*xterm);
    ASSERT_TRUE(xtermFacts);
    EXPECT_EQ(xtermFacts->pid, pid);
    EXPECT_FALSE(xtermFacts->pidClaimed);
    EXPECT_EQ(xtermFacts->wmClass, "TessCached");
    EXPECT_EQ(factsOf(own.window())->pid, static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(xtermFacts->frameExtents);

    // Each change is made on another connection and read at once, with no wait.
    OddClient other(desktop->connection(), *xterm);
    const xcb_atom_t dialog = own.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    other.set("_NET_WM_WINDOW_TYPE", "ATOM", 32, &dialog, 1);
    const std::string renamed = std::string("tess") + '\0' + "TessRenamed" + '\0';
    other.set("WM_CLASS", "STRING", 8, renamed.data(), static_cast<std::uint32_t>(renamed.size()));
    const xcb_window_t parent = own.window();
    other.set("WM_TRANSIENT_FOR", "WINDOW", 32, &parent, 1);
    other.sync();
    const auto changed = factsOf(*xterm);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->windowTypes, std::vector<xcb_atom_t>{dialog});
    EXPECT_EQ(changed->wmClass, "TessRenamed");
    EXPECT_EQ(changed->transientFor, own.window());

    own.destroy();
    EXPECT_FALSE(factsOf(own.window())) << "a destroyed window is still listed";
    EXPECT_TRUE(factsOf(*xterm));
}

TEST_F(X11WindowCacheTest, SeveralThreadsReadAtOnce) {
    ASSERT_TRUE(desktop->startXterm("TessCachedA", "a"));
    startEvents();
    std::atomic<int> unanswered{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const auto clients = cache.clients(*requests);
                if (!clients || clients->empty()) {
                    ++unanswered;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(unanswered.load(), 0);
}

// Regression: a read on the event thread itself, as a listener of an
// activation makes through the workspace, sent a token that only that thread
// could acknowledge: it gave up after the whole wait with no answer, and
// every other reader waited behind it (three such waits made most of a
// start-up among 500 windows).
TEST_F(X11WindowCacheTest, TheEventThreadReadsTheCacheItFills) {
    const auto first = desktop->startXterm("TessFirst", "first");
    ASSERT_TRUE(first);
    std::mutex lock;
    std::vector<bool> answers;  // one per activation: whether the read answered
    X11EventListener listener;
    listener.applicationActivated = [&](std::int32_t) {
        const bool answered = cache.clients(*requests) != nullptr;
        const std::lock_guard guard(lock);
        answers.push_back(answered);
    };
    events = X11EventThread::start(desktop->display(), listener, &cache);
    ASSERT_NE(events, nullptr);
    const auto second = desktop->startXterm("TessSecond", "second");
    ASSERT_TRUE(second);
    for (const xcb_window_t window : {*first, *second}) {
        desktop->run({"/usr/bin/wmctrl", "-i", "-a", std::to_string(window)});
    }
    // The answers while the thread ran: once it stops, the cache declines.
    std::vector<bool> running;
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        const std::lock_guard guard(lock);
        running = answers;
        return running.size() >= 2;
    }));
    events.reset();  // no listener call after the locals it uses
    EXPECT_EQ(std::count(running.begin(), running.end(), false), 0);
}

// Regression: the window list asked the server a dozen properties of every
// window on each call, and the watchdog's look at 200 still windows woke its
// thread about a hundred times a minute. Beside the cache it asks only each
// window's map state, and lists just what the server's answers give.
TEST_F(X11WindowCacheTest, TheWindowListTakesTheFactsFromTheCache) {
    ASSERT_TRUE(desktop->startXterm("TessListed", "listed"));
    const char* types[] = {"_NET_WM_WINDOW_TYPE_NORMAL",  "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_WINDOW_TYPE_NORMAL",  "_NET_WM_WINDOW_TYPE_NORMAL"};
    std::vector<OddClient> clients;
    for (const char* type : types) {
        OddClient& client = clients.emplace_back(desktop->connection());
        const xcb_atom_t atom = client.atom(type);
        client.set("_NET_WM_WINDOW_TYPE", "ATOM", 32, &atom, 1);
        const std::string title = std::string("listed ") + type;
        client.set("_NET_WM_NAME", "UTF8_STRING", 8, title.data(),
                   static_cast<std::uint32_t>(title.size()));
        client.map();
    }
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [&](const OddClient& client) { return managed(client.window()); });
    }));
    // Off screen: one on another desktop, one whose client went away unseen.
    desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(clients[4].window()), "-t", "1"});
    startEvents();
    clients[5].destroy();

    X11Applications applications(static_cast<std::int32_t>(::getpid()), "org.tessarine.test");
    X11WindowList cached(*requests, applications, &cache);
    X11WindowList asking(*requests, applications);
    xcb_connection_t* c = requests->raw();
    const auto sequence = [c] {
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
        std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
        return cookie.sequence;
    };
    for (const CGWindowListOption option :
         {CGWindowListOption{0}, CGWindowListOption{kCGWindowListOptionOnScreenOnly |
                                                    kCGWindowListExcludeDesktopElements}}) {
        SCOPED_TRACE(option);
        const unsigned before = sequence();
        const auto fromCache = cached.CGWindowListCopyWindowInfo(option, kCGNullWindowID);
        const unsigned made = sequence() - before - 1;
        const auto fromServer = asking.CGWindowListCopyWindowInfo(option, kCGNullWindowID);
        ASSERT_TRUE(fromCache && fromServer);
        EXPECT_EQ(*fromCache, *fromServer);
        ASSERT_NE(listedWindow(*fromCache, clients[0].window()), nullptr);
        EXPECT_EQ(listedWindow(*fromCache, clients[5].window()), nullptr);
        EXPECT_EQ(listedWindow(*fromCache, clients[4].window()) != nullptr, option == 0);
        // A sync token, the root's lists and one map state per window.
        EXPECT_LE(made, 2 * (clients.size() + 1) + 8);
    }
}

// Regression: a window manager that resizes a client before it moves the
// frame around it (mutter maximizing or restoring a window, or a resize by the
// top left corner) sends the client no event for the move: the frame read at
// the resize kept the frame's old place for good, and capture saved it. The
// harness frames a client itself here, as such a window manager does.
TEST_F(X11WindowCacheTest, AFrameMovedAfterItsClientWasResizedIsReadWhereItIs) {
    desktop->stopWindowManager();
    xcb_connection_t* c = desktop->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t frame = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, desktop->root(), 100, 100, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    OddClient client(c);
    xcb_reparent_window(c, client.window(), frame, 0, 20);
    const std::uint32_t clientSize[] = {400, 280};
    xcb_configure_window(c, client.window(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         clientSize);
    const std::uint32_t extents[] = {0, 0, 20, 0};
    client.set("_NET_FRAME_EXTENTS", "CARDINAL", 32, extents, 4);
    client.map();
    xcb_map_window(c, frame);
    const xcb_window_t listed = client.window();
    OddClient(c, desktop->root()).set("_NET_CLIENT_LIST", "WINDOW", 32, &listed, 1);
    client.sync();
    startEvents();
    // As fresh as the server's state: every event before the read is handled.
    const auto frameNow = [&]() -> std::optional<Rect> {
        return cache.vouch(*requests, std::chrono::milliseconds(0)) ? cache.frame(listed)
                                                                    : std::nullopt;
    };
    ASSERT_EQ(frameNow(), (Rect{100, 100, 400, 300}));

    // The client grows first, inside the frame where it stands...
    const std::uint32_t grown[] = {600, 380};
    xcb_configure_window(c, listed, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, grown);
    client.sync();
    ASSERT_EQ(frameNow(), (Rect{100, 100, 600, 400}));
    // ...then the frame moves and grows around it: the client hears nothing.
    const std::uint32_t moved[] = {300, 200, 600, 400};
    xcb_configure_window(c, frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         moved);
    client.sync();
    EXPECT_EQ(frameNow(), (Rect{300, 200, 600, 400}));
}

TEST_F(X11WindowCacheTest, WithoutItsEventThreadTheCacheDeclinesToAnswer) {
    ASSERT_TRUE(desktop->startXterm("TessUncached", "uncached"));
    EXPECT_EQ(cache.clients(*requests), nullptr) << "never filled";
    startEvents();
    EXPECT_NE(cache.clients(*requests), nullptr);
    events.reset();
    EXPECT_EQ(cache.clients(*requests), nullptr) << "its thread has stopped";
}

}  // namespace
}  // namespace tessarine::test
