// A private X11 desktop for integration tests: Xorg with the dummy video
// driver on a free display, a session bus of its own, one EWMH window manager
// of the table in TestWindowManagers.h (openbox unless a test asks for
// another), xterm and GTK clients, and the outside tools (wmctrl, xdotool,
// xrandr, xset) run against it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TessarineCore/Model/Geometry.h"
#include "TestClients.h"
#include "TestWindowManagers.h"

namespace tessarine::test {

using namespace std::chrono_literals;

// The atom named `name` on `c`, asked and answered at once; XCB_ATOM_NONE when
// the server gives no reply. Any thread that owns `c`.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// The whole text of a file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

struct CommandResult {
    int exitCode = -1;   // -1 when it could not run or timed out
    std::string output;  // standard output and error
};

// Owns every process it starts and stops them all in its destructor (also
// when a test fails or throws), clients first, the X server last. Not
// thread-safe: use it from the test's thread.
class TestDesktop {
  public:
    // True when the Xorg binary, the dummy driver and the window manager are
    // installed.
    static bool isAvailable(WindowManager windowManager = WindowManager::openbox);

    // Starts Xorg, a session bus and the window manager, and returns once the
    // window manager manages windows (never after a fixed pause). Null, with
    // the reason in `error`, when that fails.
    static std::unique_ptr<TestDesktop> start(std::string& error,
                                              WindowManager windowManager = WindowManager::openbox);

    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // ":N", to hand to the code under test.
    const std::string& display() const { return display_; }
    // The harness's own connection, for checks and for odd test clients.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const std::filesystem::path& directory() const { return directory_; }
    // Points XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_DATA_HOME of this process
    // into directory(), so that a backend opened afterwards keeps its files there.
    void exportXdgFolders() const;
    // The desktop's own session bus, for DBUS_SESSION_BUS_ADDRESS. A Qt
    // process on this display without one makes libdbus autolaunch a bus:
    // it forks, and under AddressSanitizer the forked child can spin forever
    // on a lock another thread held, so the process hangs.
    std::string sessionBusAddress() const { return "unix:path=" + (directory_ / "bus").string(); }
    WindowManager windowManager() const { return windowManager_; }

    // Starts `xterm -class className -title title` (no -class option when
    // `className` is empty: every such xterm shares the class "XTerm") and
    // waits until the window manager manages its window and has set its frame
    // extents. The window, or none on time-out.
    std::optional<xcb_window_t> startXterm(const std::string& className,
                                           const std::string& title = "xterm",
                                           pid_t* pidOut = nullptr);
    // Starts the GTK 3 header-bar client (Tests/X11/gtk-header-bar-client.py)
    // with this title and client-area size at (x, y), and waits like
    // startXterm; under a compositing window manager also until GTK has
    // published _GTK_FRAME_EXTENTS.
    std::optional<xcb_window_t> startGtkClient(const std::string& title, int width, int height,
                                               int x, int y, pid_t* pidOut = nullptr);
    // Starts a window of one of the client programs users run (TestClients.h)
    // and waits like startGtkClient; the Java client may take seconds.
    std::optional<xcb_window_t> startClientWindow(Client client, const std::string& title,
                                                  int width, int height, int x, int y,
                                                  pid_t* pidOut = nullptr);
    // Waits until the window manager manages a window of process `pid`
    // (_NET_WM_PID) and, for a `framed` window, has set its _NET_FRAME_EXTENTS.
    std::optional<xcb_window_t> waitForClientWindow(pid_t pid,
                                                    std::chrono::milliseconds timeout = 10s,
                                                    bool framed = true);
    // Starts a client program (absolute path) on the desktop and returns its
    // pid at once; it is stopped with the desktop.
    pid_t startClient(const std::vector<std::string>& argv);
    // Creates and maps a top-level window on the harness's own connection, so
    // this test process owns it; returns once the server has it.
    xcb_window_t createWindow();
    // Makes the harness an XEmbed tray manager (the system tray selection's
    // owner, announced as EWMH's MANAGER message) that docks nothing, so that
    // a program sees a tray and a tray icon stays the top-level widget it is
    // before a tray embeds it. The owner is an unmapped window: no client.
    void becomeTrayManager();
    // Kills a client started here and waits for it to exit.
    void stopClient(pid_t pid);
    // Stops the window manager, leaving the X server without one.
    void stopWindowManager();
    // Stops the X server, as when a session ends under its clients; only the
    // destructor may be called afterwards.
    void stopServer();
    // Freezes the window manager (SIGSTOP) until resumed, so that requests to
    // it queue up unanswered; the destructor resumes it before stopping it.
    void pauseWindowManager();
    void resumeWindowManager();

    // Runs a tool with DISPLAY set and waits at most `timeout`.
    CommandResult run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = 10s);

    // Polls `condition` until it holds or `timeout` passes.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = 5s);

    // The managed clients (`_NET_CLIENT_LIST`), read directly.
    std::vector<xcb_window_t> clientList();
    // A 32-bit property's values, empty when it is missing or not 32-bit.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property);
    xcb_atom_t atom(const char* name);
    // Whether the window holds both maximized states (`_NET_WM_STATE`).
    bool maximized(xcb_window_t window);
    // Asks the window manager, as a user's pager would (wmctrl), to maximize
    // the window in both directions or to end that; true when the request
    // went out. The window manager carries it out asynchronously.
    bool requestMaximized(xcb_window_t window, bool maximize);
    // Drags the window with the first mouse button as a user would: by its
    // title bar, or with the Super key held anywhere on it where the window
    // manager draws none (bspwm). The pointer moves in small steps so that
    // the window follows, and is released once the frame's top-left corner
    // would be at (x, y). True when the tool ran; the window manager may
    // still place the window elsewhere (snapping, edges).
    bool drag(xcb_window_t window, int x, int y);
    // The class half of WM_CLASS, empty when missing.
    std::string windowClass(xcb_window_t window);
    // A window's outer frame in root coordinates as the harness reads it.
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> outerFrame(xcb_window_t window);
    // outerFrame() as the backend's geometry type, to compare with what the
    // backend reads.
    std::optional<Rect> outerRect(xcb_window_t window);

    // Virtual monitors (RandR 1.5 `--setmonitor`; no output behind them).
    bool setMonitor(const std::string& name, int width, int height, int x, int y);
    bool deleteMonitor(const std::string& name);

    // Turns on output DUMMY`index` (1..15) with a mode of that size at (x, y)
    // and gives it an EDID with these identity fields. Attaching and detaching
    // return once the window manager has taken in the new screen size.
    struct Identity {
        std::string manufacturer;  // three capital letters
        std::uint16_t model = 0;
        std::uint32_t serial = 0;
        std::string productName;
    };
    bool attachOutput(int index, int width, int height, int x, int y,
                      const std::optional<Identity>& identity);
    bool detachOutput(int index);
    // Sets DUMMY`index`'s EDID property to these raw bytes.
    bool setOutputEdid(int index, const std::string& bytes);

    // A well-formed 128-byte EDID block with a valid checksum.
    static std::string buildEdid(const Identity& identity);

  private:
    TestDesktop() = default;
    pid_t spawn(const std::vector<std::string>& argv, int outputFd = -1);
    void stop(pid_t pid, std::chrono::milliseconds grace);
    bool startSessionBus(std::string& error);
    void awaitWindowManagerScreen();
    // Probes the window manager as its table row says; true once it answered.
    bool windowManagerAnswers(const WindowManagerSpec& spec, std::chrono::milliseconds timeout);
    bool startWindowManager(const WindowManagerSpec& spec, std::string& error);

    std::filesystem::path directory_;
    std::string display_;
    pid_t server_ = -1;
    pid_t sessionBus_ = -1;
    pid_t windowManagerProcess_ = -1;
    WindowManager windowManager_ = WindowManager::openbox;
    std::vector<pid_t> clients_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Creates the process's QApplication (offscreen unless QT_QPA_PLATFORM
// says otherwise) on first use; it lives until the process ends.
void ensureQtApplication();

// Runs the Qt event loop (the main queue) until `condition` holds or the
// time-out passes.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

// Fixture base: starts one desktop per test and skips when Xorg or the window
// manager is missing. A fixture that runs under several window managers sets
// `windowManager` in its constructor (see WindowManagerParam).
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { desktop.reset(); }
    WindowManager windowManager = WindowManager::openbox;
    std::unique_ptr<TestDesktop> desktop;
};

// Mixin for a fixture run once per window manager:
//   class F : public BackendDesktopTest, public WindowManagerParam { ... };
//   INSTANTIATE_TEST_SUITE_P(WindowManagers, F,
//       ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});
// and `windowManager = GetParam();` in F's constructor.
using WindowManagerParam = ::testing::WithParamInterface<WindowManager>;
struct WindowManagerParamName {
    std::string operator()(const ::testing::TestParamInfo<WindowManager>& info) const {
        return windowManagerName(info.param);
    }
};

}  // namespace tessarine::test
