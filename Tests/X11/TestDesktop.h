// A private X11 desktop for integration tests: Xorg with the dummy video
// driver on a free display, openbox as the EWMH window manager, xterm clients,
// and the outside tools (wmctrl, xdotool, xrandr, xset) run against it.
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

namespace tessarine::test {

using namespace std::chrono_literals;

struct CommandResult {
    int exitCode = -1;   // -1 when it could not run or timed out
    std::string output;  // standard output and error
};

// Owns every process it starts and stops them all in its destructor (also
// when a test fails or throws), clients first, the X server last. Not
// thread-safe: use it from the test's thread.
class TestDesktop {
  public:
    // True when the Xorg binary and the dummy driver are installed.
    static bool isAvailable();

    // Starts Xorg and openbox and waits until the window manager announces
    // itself. Null, with the reason in `error`, when that fails.
    static std::unique_ptr<TestDesktop> start(std::string& error);

    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // ":N", to hand to the code under test.
    const std::string& display() const { return display_; }
    // The harness's own connection, for checks and for odd test clients.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const std::filesystem::path& directory() const { return directory_; }

    // Starts `xterm -class className -title title` and waits until openbox
    // manages its window. The window, or none on time-out.
    std::optional<xcb_window_t> startXterm(const std::string& className,
                                           const std::string& title = "xterm",
                                           pid_t* pidOut = nullptr);
    // Starts a client program (absolute path) on the desktop and returns its
    // pid at once; it is stopped with the desktop.
    pid_t startClient(const std::vector<std::string>& argv);
    // Creates and maps a top-level window on the harness's own connection, so
    // this test process owns it; returns once the server has it.
    xcb_window_t createWindow();
    // Kills a client started here and waits for it to exit.
    void stopClient(pid_t pid);
    // Stops openbox, leaving the X server without a window manager.
    void stopWindowManager();
    // Freezes openbox (SIGSTOP) until resumed, so that requests to it queue up
    // unanswered; the destructor resumes it before stopping it.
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
    // A window's outer frame in root coordinates as the harness reads it.
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> outerFrame(xcb_window_t window);

    // Virtual monitors (RandR 1.5 `--setmonitor`; no output behind them).
    bool setMonitor(const std::string& name, int width, int height, int x, int y);
    bool deleteMonitor(const std::string& name);

    // Turns on output DUMMY`index` (1..15) with a mode of that size at (x, y)
    // and gives it an EDID with these identity fields.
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

    std::filesystem::path directory_;
    std::string display_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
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

// Fixture base: starts one desktop per test and skips when Xorg is missing.
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { desktop.reset(); }
    std::unique_ptr<TestDesktop> desktop;
};

}  // namespace tessarine::test
