// Starting, driving and stopping the private X11 test desktop.
#include "TestDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace tessarine::test {
namespace {

// Both paths are checked by isAvailable: Xorg must be executable and the dummy video driver
// readable, or the integration tests are skipped instead of failing.
constexpr const char* xorgBinary = "/usr/bin/Xorg";
constexpr const char* dummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
// The descriptor number on which Xorg writes its display number.
constexpr int displayFdNumber = 9;

// The server configuration, shared with scripts/test-desktop.sh; the build
// passes its path in the source tree.
constexpr const char* xorgConfigSource = TESSARINE_XORG_DUMMY_CONF;
// The GTK 3 header-bar client, run with the system's python3.

// The 32-bit values of a property, empty when missing.
std::vector<std::uint32_t> readCardinals(xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t property) {
    // Asks for any type and at most 16384 32-bit units. A missing window or a failed request gives
    // a null reply, and the result is then empty.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 16384), nullptr);
    std::vector<std::uint32_t> values;
    // Only format-32 properties are read. The value length counts bytes, so dividing by 4 gives
    // the number of cardinals; a 16-byte _NET_FRAME_EXTENTS yields 4 values.
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    // free accepts a null reply, so the failure path needs no separate branch.
    std::free(reply);
    return values;
}

}  // namespace

// Availability needs three things at once: the Xorg binary, the dummy driver and the chosen window
// manager.
bool TestDesktop::isAvailable(WindowManager windowManager) {
    return ::access(xorgBinary, X_OK) == 0 && ::access(dummyDriver, R_OK) == 0 &&
           isInstalled(windowManager);
}

// Starts one desktop process with a fixed environment rather than this process's own. It returns
// the child's pid, or -1 when fork fails; stop ignores pids of zero or below. A child whose execve
// fails exits with 127. argv[0] must be an absolute path because execve does not search PATH.
pid_t TestDesktop::spawn(const std::vector<std::string>& argv, int outputFd) {
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // These strings must outlive the fork. envp keeps pointers into `environment`, which stays
    // alive in the child until execve.
    const std::string home = "HOME=" + directory_.string();
    const std::string config = "XDG_CONFIG_HOME=" + (directory_ / "config").string();
    const std::string cache = "XDG_CACHE_HOME=" + (directory_ / "cache").string();
    const std::string display = "DISPLAY=" + display_;
    const std::string runtime = "XDG_RUNTIME_DIR=" + (directory_ / "runtime").string();
    const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + sessionBusAddress();
    // The desktop's own session bus: without it GLib programs (xfwm4, GTK
    // clients) autolaunch a bus that outlives the test. No accessibility
    // bus either: GTK would start one per client.
    std::vector<std::string> environment{
        home,           config,          cache, display, runtime, bus, "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8", "NO_AT_BRIDGE=1"};
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // Opened with O_CLOEXEC so this descriptor does not leak into the program. The dup2 copies
    // made in the child keep no close-on-exec flag.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    // Between fork and exec the child only calls prctl, setpgid, dup2, execve and _exit.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing of the desktop outlives the test process, even when it crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setpgid(0, 0);
        // A negative outputFd, as from the one-argument calls, sends stdout and stderr to
        // /dev/null. Stdin is always /dev/null.
        const int out = outputFd >= 0 ? outputFd : devNull;
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    // The parent keeps no copy of /dev/null; the caller still owns outputFd and must close it.
    return pid;
}

// Ends a process and its group: SIGTERM first, then SIGKILL after at most `grace`, then it reaps
// the leader. With a 2 s grace the exit is polled every 5 ms for up to 2 s. SIGKILL is sent even
// after a clean exit, so that stragglers in the group go too.
void TestDesktop::stop(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0) {
        return;
    }
    // Each process leads its own group (once it has run that far): a program
    // that runs the real one as its child (Window Maker) goes with it.
    ::kill(pid, SIGTERM);
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        // The leader is left unreaped, so that its number still names its
        // group: whatever of the group outlives it (Window Maker's real
        // process can take its time over SIGTERM once its server is gone)
        // goes now, and never holds the test's files or a lock after it.
        siginfo_t info{};
        // WNOWAIT only observes the exit without reaping it. With WNOHANG, a call made before the
        // exit returns 0 but leaves si_pid at 0; that is why si_pid is compared as well.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            // The leader has exited. The SIGKILLs below still reach its group, and waitpid then
            // reaps it.
            break;
        }
        // Polling every 5 ms keeps the wait short when the process exits at once.
        std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Builds the desktop step by step: temporary folder, Xorg, the display connection, the session
// bus, then the window manager. Each step needs the ones before it. On any failure it sets `error`
// and returns nullptr. The partly built desktop is then destroyed, and its destructor stops what
// was started and removes the folder.
std::unique_ptr<TestDesktop> TestDesktop::start(std::string& error, WindowManager windowManager) {
    std::unique_ptr<TestDesktop> desktop(new TestDesktop);
    desktop->windowManager_ = windowManager;
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern is passed as writable data.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessarine-x11-XXXXXX").string();
    // The folder becomes HOME and the XDG folders of every process spawned on this desktop.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a temporary folder";
        return nullptr;
    }
    desktop->directory_ = pattern;
    std::filesystem::create_directories(desktop->directory_ / "config");
    std::filesystem::create_directories(desktop->directory_ / "runtime");
    // owner_all leaves the runtime folder with mode 0700, as a session's XDG_RUNTIME_DIR must be.
    std::filesystem::permissions(desktop->directory_ / "runtime",
                                 std::filesystem::perms::owner_all);
    const std::filesystem::path configFile = desktop->directory_ / "xorg.conf";
    std::error_code copyError;
    // The folder is new, so the copy cannot collide with an existing xorg.conf.
    if (!std::filesystem::copy_file(xorgConfigSource, configFile, copyError)) {
        error = std::string("cannot copy the Xorg configuration ") + xorgConfigSource + ": " +
                copyError.message();
        return nullptr;
    }

    // Both ends are close-on-exec. Only the copy placed at displayFdNumber in the Xorg child
    // survives exec, so no other child holds the write end.
    std::array<int, 2> displayPipe{};
    if (::pipe2(displayPipe.data(), O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    // Xorg's stdout and stderr go to xorg.out; its own log goes to xorg.log.
    const int serverOutput =
        ::open((desktop->directory_ / "xorg.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Xorg writes the display number on a descriptor it inherits: give it a
    // fixed number (dup2 in the child clears close-on-exec on the copy).
    const int inherited = ::fcntl(displayPipe[1], F_DUPFD, displayFdNumber + 10);
    ::close(displayPipe[1]);
    // With -displayfd, Xorg picks a free display and writes its number on descriptor 9. -noreset
    // keeps the server from resetting when its last client leaves, and TCP listening is off.
    std::vector<std::string> serverArgs{xorgBinary,
                                        "-displayfd",
                                        std::to_string(displayFdNumber),
                                        "-config",
                                        configFile.string(),
                                        "-noreset",
                                        "-nolisten",
                                        "tcp",
                                        "-logfile",
                                        (desktop->directory_ / "xorg.log").string()};
    {
        // The fork below must dup2 `inherited` onto the fixed number.
        std::vector<char*> args;
        // serverArgs is not const, so data() gives the char* that execv needs.
        for (std::string& arg : serverArgs) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        // Like spawn, but the child puts the pipe's end on descriptor 9 first. execv passes this
        // process's own environment to Xorg, not spawn's fixed one.
        const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setpgid(0, 0);
            ::dup2(inherited, displayFdNumber);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(serverOutput, STDOUT_FILENO);
            ::dup2(serverOutput, STDERR_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(devNull);
        // Recorded before any wait, so a failure from here on still stops the server in the
        // destructor.
        desktop->server_ = pid;
    }
    ::close(inherited);
    ::close(serverOutput);

    // Reads the display number for up to 15 s in 100 ms polls. A newline ends the wait; so does
    // end of file or a read error, which happens once Xorg exits. Example: Xorg writes "1\n",
    // which is trimmed to "1" and gives the display ":1".
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{displayPipe[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = ::read(displayPipe[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            // The number may arrive in pieces, so it is built up until a newline appears.
            number.append(buffer, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) {
                break;
            }
        }
    }
    ::close(displayPipe[0]);
    // Strips the trailing newline and spaces that end the reported number.
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
        number.pop_back();
    }
    // An empty number means Xorg died, never wrote, or took longer than 15 s; its log usually says
    // which.
    if (number.empty()) {
        error = "Xorg did not report a display number; see " +
                (desktop->directory_ / "xorg.log").string();
        return nullptr;
    }
    desktop->display_ = ":" + number;

    // xcb_connect never returns null; a failure shows only through xcb_connection_has_error.
    desktop->connection_ = xcb_connect(desktop->display_.c_str(), nullptr);
    if (xcb_connection_has_error(desktop->connection_) != 0) {
        error = "cannot connect to " + desktop->display_;
        return nullptr;
    }
    // The first screen's root window, the parent of every probe and test window.
    desktop->root_ = xcb_setup_roots_iterator(xcb_get_setup(desktop->connection_)).data->root;

    // The bus starts before the window manager so that the window manager, spawned with the bus
    // address, finds the bus already listening.
    if (!desktop->startSessionBus(error) ||
        !desktop->startWindowManager(windowManagerSpec(windowManager), error)) {
        return nullptr;
    }
    return desktop;
}

// Runs dbus-daemon on a socket inside the desktop's folder. It is ready once a plain connect to
// that socket succeeds; each try uses a new socket and closes it again.
bool TestDesktop::startSessionBus(std::string& error) {
    const std::string path = (directory_ / "bus").string();
    sessionBus_ =
        spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + path});
    // The bus is up once its socket accepts a connection.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is zeroed and at most size-1 bytes are copied, so the path always ends in a null
    // even when it is too long.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Probed every 10 ms for up to 10 s.
    const bool ready = waitUntil(
        [&] {
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool accepted =
                ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            return accepted;
        },
        10s);
    if (!ready) {
        error = "the desktop's session bus did not start";
    }
    return ready;
}

// Checks that the window manager's event loop is handling requests, using a 10x10 probe window
// made for this check. The test depends on spec.readiness: answering a frame-extents request,
// reparenting the mapped probe into a frame, or listing the probe in _NET_CLIENT_LIST. In every
// branch the probe is destroyed afterwards. A true result means that events sent before the probe
// have been processed.
bool TestDesktop::windowManagerAnswers(const WindowManagerSpec& spec,
                                       std::chrono::milliseconds timeout) {
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto listed = [&] {
        const auto clients = clientList();
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    bool ready = false;
    if (spec.readiness == Readiness::answersFrameExtentsRequest) {
        // openbox sets its check property early in its start-up; a window
        // mapped before its event loop runs makes Xt clients wait seconds for
        // the window manager. Answering this request for an unmapped window
        // takes the event loop.
        const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
        // Counts calls to the condition so that the request is resent only every tenth check.
        int attempt = 0;
        ready = waitUntil(
            [&] {
                // The request is sent on checks 0, 10, 20 and so on, about every 100 ms, so a
                // request sent before the loop ran is repeated.
                if (attempt++ % 10 == 0) {
                    xcb_client_message_event_t message{};
                    message.response_type = XCB_CLIENT_MESSAGE;
                    message.format = 32;
                    message.window = probe;
                    message.type = request;
                    xcb_send_event(
                        c, 0, root_,
                        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                        reinterpret_cast<const char*>(&message));
                    xcb_flush(c);
                }
                // Ready once the window manager has written all four extents (left, right, top,
                // bottom) on the unmapped probe.
                return cardinals(probe, "_NET_FRAME_EXTENTS").size() == 4;
            },
            timeout);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
    } else if (spec.readiness == Readiness::reparentsProbe) {
        // Mapping the probe makes a reparenting window manager put it in a frame window.
        xcb_map_window(c, probe);
        xcb_flush(c);
        ready = waitUntil(
            [&] {
                xcb_query_tree_reply_t* tree =
                    xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
                // While the window is unmanaged its parent is still the root, so any other parent
                // means it has been framed.
                const bool framed = tree != nullptr && tree->parent != root_;
                std::free(tree);
                return framed;
            },
            timeout);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
    } else {
        // Managing a mapped window takes the event loop; the probe is gone
        // from the client list again before any test window appears. A
        // window mapped before the window manager redirected the root's
        // children is never managed (bspwm does not adopt it later): the
        // probe is mapped again until it is. A window manager that must
        // not see it come and go while it adopts the windows there before
        // it (Window Maker) names the root property that ends its start-up.
        const auto adopted = [&] {
            // With no adoptedProperty named this is always true; otherwise the probe is used only
            // once that root property holds a value.
            return spec.adoptedProperty.empty() ||
                   !cardinals(root_, spec.adoptedProperty.c_str()).empty();
        };
        int attempt = 0;
        ready = waitUntil(
            [&] {
                if (!adopted()) {
                    return false;
                }
                // Remaps the probe on every 50th check, about every half second, so that a map
                // request that came too early is made again.
                if (attempt++ % 50 == 0) {
                    xcb_unmap_window(c, probe);
                    xcb_map_window(c, probe);
                    xcb_flush(c);
                }
                return listed();
            },
            timeout);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        // The probe must also leave the client list, with the full timeout again, so that later
        // lookups in the list never find it.
        ready = ready && waitUntil([&] { return !listed(); }, timeout);
    }
    return ready;
}

// Writes the window manager's files, starts it with its output in <name>.out, and waits until it
// answers. A compositing manager must also own _NET_WM_CM_S0. On failure `error` quotes the start
// of that output.
bool TestDesktop::startWindowManager(const WindowManagerSpec& spec, std::string& error) {
    for (const auto& [path, contents] : spec.files) {
        // Each file's path is relative to the desktop folder, which is the window manager's HOME.
        const std::filesystem::path file = directory_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr) {
            error = "cannot write " + file.string();
            return false;
        }
        std::fputs(contents.c_str(), out);
        std::fclose(out);
        // Contents starting with "#!" are scripts and gain the owner's execute bit.
        if (contents.starts_with("#!")) {
            std::filesystem::permissions(file, std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::add);
        }
    }
    // Every "{home}" in an argument becomes the folder's path. Example: "--config={home}/wm.rc"
    // becomes the folder's path followed by "/wm.rc".
    std::vector<std::string> argv = spec.argv;
    for (std::string& argument : argv) {
        for (std::size_t at = argument.find("{home}"); at != std::string::npos;
             at = argument.find("{home}", at)) {
            // 6 is the length of "{home}". The next search starts where the replacement began.
            argument.replace(at, 6, directory_.string());
        }
    }
    // The same file is read back below if the window manager does not start.
    const int output =
        ::open((directory_ / (spec.name + ".out")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The pid is stored before waiting, so the destructor also stops a window manager that never
    // answered.
    windowManagerProcess_ = spawn(argv, output);
    ::close(output);

    // Up to 15 s for the first answer.
    bool ready = windowManagerAnswers(spec, 15s);
    xcb_connection_t* c = connection_;
    // Compositing only counts once some client owns the screen-0 compositing selection, checked
    // for up to 10 s.
    if (ready && spec.compositing) {
        const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S0");
        ready = waitUntil(
            [&] {
                xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                    c, xcb_get_selection_owner(c, selection), nullptr);
                const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
                std::free(owner);
                return owned;
            },
            10s);
    }
    // Quotes at most the first 2048 bytes of the window manager's output. The folder, and with it
    // the file, is removed when the desktop is destroyed.
    if (!ready) {
        // The folder goes with the desktop: quote what it said.
        std::string said;
        if (std::FILE* in = std::fopen((directory_ / (spec.name + ".out")).c_str(), "r")) {
            char buffer[2048];
            said.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
            std::fclose(in);
        }
        error = spec.name + " did not start on " + display_ + ": " + said;
    }
    return ready;
}

// Tears down in reverse order of dependence: clients, this process's connection, the window
// manager, the bus, and last the server with a longer grace. The folder is removed at the end,
// ignoring errors.
TestDesktop::~TestDesktop() {
    for (const pid_t client : clients_) {
        stop(client, 2s);
    }
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
    // A window manager left stopped by pauseWindowManager could not act on SIGTERM. Continuing it
    // first lets it exit within the grace instead of waiting for SIGKILL.
    resumeWindowManager();
    stop(windowManagerProcess_, 2s);
    // Services the bus started (xfconfd) leave when it goes.
    stop(sessionBus_, 2s);
    // Stopped after every client and the window manager, so none of them loses its display while
    // still running.
    stop(server_, 5s);
    std::error_code ignored;
    if (!directory_.empty()) {
        std::filesystem::remove_all(directory_, ignored);
    }
}

// Runs a command on the desktop and collects its stdout and stderr together through one pipe. It
// reads in 50 ms polls until end of file or the deadline. On timeout only the process itself is
// killed, and the output ends with "(timed out)". Otherwise exitCode is the exit status, or -1
// when a signal ended it. A pipe failure returns the result untouched.
CommandResult TestDesktop::run(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout) {
    CommandResult result;
    std::array<int, 2> output{};
    if (::pipe2(output.data(), O_CLOEXEC) != 0) {
        return result;
    }
    // Closing the parent's write end right after spawning lets end of file arrive once the command
    // closes its copy.
    const pid_t pid = spawn(argv, output[1]);
    ::close(output[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{output[0], POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(output[0], buffer, sizeof buffer);
            // End of file or a read error both mean the command closed its output.
            if (n <= 0) {
                open = false;
            } else {
                result.output.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(output[0]);
    int status = 0;
    // `open` still being true means the deadline passed before end of file.
    if (open) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.output += "\n(timed out)";
        return result;
    }
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Checks the condition every 10 ms until it holds or the timeout passes. The condition is checked
// before the deadline, so it runs at least once even with a zero timeout, and once more after the
// deadline is reached.
bool TestDesktop::waitUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Windows in the order the window manager lists them; empty when it sets no _NET_CLIENT_LIST.
std::vector<xcb_window_t> TestDesktop::clientList() {
    const auto values = cardinals(root_, "_NET_CLIENT_LIST");
    return {values.begin(), values.end()};
}

// WM_CLASS holds "instance\0class\0", and this returns the class half without its trailing null.
// Example: "xterm\0XTerm\0" gives "XTerm". A missing property, a type other than STRING, or a
// value with no null gives an empty string.
std::string TestDesktop::windowClass(xcb_window_t window) {
    xcb_connection_t* c = connection_;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string result;
    if (reply != nullptr && reply->format == 8) {
        const std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        const std::size_t split = bytes.find('\0');
        if (split != std::string::npos) {
            result = bytes.substr(split + 1);
            if (!result.empty() && result.back() == '\0') {
                result.pop_back();
            }
        }
    }
    std::free(reply);
    return result;
}

// only_if_exists is 0, so a name not yet known is created. XCB_ATOM_NONE is returned only when the
// request fails.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Reads the whole file as text through its stream buffer.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Changes this process's own environment, overwriting earlier values, so that code run in the test
// process keeps its settings under the desktop folder. The state and data folders are not created
// here.
void TestDesktop::exportXdgFolders() const {
    ::setenv("XDG_CONFIG_HOME", (directory_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (directory_ / "state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (directory_ / "data").c_str(), 1);
}

// Interns on each call, a round trip to the server every time.
xcb_atom_t TestDesktop::atom(const char* name) {
    return internAtom(connection_, name);
}

// wmctrl sends the request to the window manager. Success means only that wmctrl ran without
// error, not that the window is maximized; use maximized() to check.
bool TestDesktop::requestMaximized(xcb_window_t window, bool maximize) {
    return run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(window), "-b",
                std::string(maximize ? "add" : "remove") + ",maximized_vert,maximized_horz"})
               .exitCode == 0;
}

// Moves a window with the pointer, using xdotool, so that its outer frame's top-left ends near (x,
// y). With a title bar it grabs the bar; without one it grabs the window's middle with Super held.
// Returns false when the window's geometry cannot be read or xdotool fails.
bool TestDesktop::drag(xcb_window_t window, int x, int y) {
    const std::optional<Frame> frame = outerFrame(window);
    if (!frame) {
        return false;
    }
    const auto extents = cardinals(window, "_NET_FRAME_EXTENTS");
    // A top extent above zero is taken as a title bar.
    const bool titleBar = extents.size() == 4 && extents[2] > 0;
    // Left of the title's middle, clear of the buttons at either end; without
    // a title bar, the window's middle.
    const int grabX = frame->x + (titleBar ? std::min(60, frame->width / 4) : frame->width / 2);
    const int grabY = frame->y + (titleBar ? static_cast<int>(extents[2]) / 2 : frame->height / 2);
    std::vector<std::string> argv{"/usr/bin/xdotool", "mousemove", std::to_string(grabX),
                                  std::to_string(grabY)};
    if (!titleBar) {
        // Super is held through the whole drag and released after the button.
        argv.insert(argv.end(), {"keydown", "super"});
    }
    // The pause after pressing lets the window manager see the press before any motion.
    argv.insert(argv.end(), {"mousedown", "1", "sleep", "0.1"});
    // Window managers start a move once the pointer passes a threshold and
    // follow motion events, so the pointer travels as a hand would move it.
    const int dx = x - frame->x;
    const int dy = y - frame->y;
    // At least 8 steps, or one per 40 pixels of the longer distance. A 300-pixel move takes 8
    // steps; an 800-pixel move takes 20.
    const int steps = std::max(8, std::max(std::abs(dx), std::abs(dy)) / 40);
    // Integer division puts the last step exactly on grab + (dx, dy).
    for (int step = 1; step <= steps; ++step) {
        argv.insert(argv.end(), {"mousemove", std::to_string(grabX + dx * step / steps),
                                 std::to_string(grabY + dy * step / steps), "sleep", "0.01"});
    }
    argv.insert(argv.end(), {"sleep", "0.1", "mouseup", "1"});
    if (!titleBar) {
        argv.insert(argv.end(), {"keyup", "super"});
    }
    return run(argv).exitCode == 0;
}

// True only when both the vertical and the horizontal maximized states are present.
bool TestDesktop::maximized(xcb_window_t window) {
    const auto states = cardinals(window, "_NET_WM_STATE");
    const auto holds = [&states](xcb_atom_t state) {
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    return holds(atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           holds(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// Interns the name and reads the property in one call.
std::vector<std::uint32_t> TestDesktop::cardinals(xcb_window_t window, const char* property) {
    return readCardinals(connection_, window, internAtom(connection_, property));
}

// Starts an xterm that runs sleep for 600 s, so its window stays open well beyond a test. An empty
// className keeps xterm's default class. The pid is recorded, so the destructor stops the xterm if
// the test does not. An empty result means no window with that pid was listed in time.
std::optional<xcb_window_t> TestDesktop::startXterm(const std::string& className,
                                                    const std::string& title, pid_t* pidOut) {
    std::vector<std::string> argv{"/usr/bin/xterm"};
    if (!className.empty()) {
        argv.insert(argv.end(), {"-class", className});
    }
    argv.insert(argv.end(),
                {"-title", title, "-geometry", "80x24+100+100", "-e", "/bin/sleep", "600"});
    // Geometry 80x24+100+100 is in character cells and pixels, as xterm reads it.
    const pid_t pid = startClient(argv);
    if (pidOut != nullptr) {
        *pidOut = pid;
    }
    return waitForClientWindow(pid);
}

std::optional<xcb_window_t> TestDesktop::startGtkClient(const std::string& title, int width,
                                                        int height, int x, int y, pid_t* pidOut) {
    return startClientWindow(Client::gtk, title, width, height, x, y, pidOut);
}

// Starts a window from a client row and waits for it to be listed, then viewable, then, with a
// compositing manager and GTK, for its client-side frame. The last two waits only give up after 5
// s; their outcome is not checked, and the window is returned anyway.
std::optional<xcb_window_t> TestDesktop::startClientWindow(Client client, const std::string& title,
                                                           int width, int height, int x, int y,
                                                           pid_t* pidOut) {
    const pid_t pid = startClient(clientSpec(client).argv(title, width, height, x, y));
    if (pidOut != nullptr) {
        *pidOut = pid;
    }
    // Some window managers (metacity) set no frame extents on a window that
    // asks for no decorations. A Java program compiles its source first.
    const std::optional<xcb_window_t> window = waitForClientWindow(pid, 30s, client != Client::gtk);
    if (window) {
        waitUntil(
            [&] {
                xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, *window), nullptr);
                const bool viewable =
                    attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                return viewable;
            },
            5s);
    }
    // Under a compositor the GTK client publishes _GTK_FRAME_EXTENTS, its shadow margins; geometry
    // read before that could still change.
    if (window && client == Client::gtk && windowManagerSpec(windowManager_).compositing) {
        waitUntil([&] { return cardinals(*window, "_GTK_FRAME_EXTENTS").size() == 4; }, 5s);
    }
    return window;
}

// Finds the first listed window whose _NET_WM_PID equals `pid`. A window without that property is
// never found. With `framed`, and a window manager that sets frame extents, it then waits up to 5
// s for them, returning the window whether they arrive or not.
std::optional<xcb_window_t> TestDesktop::waitForClientWindow(pid_t pid,
                                                             std::chrono::milliseconds timeout,
                                                             bool framed) {
    std::optional<xcb_window_t> found;
    waitUntil(
        [&] {
            for (const xcb_window_t window : clientList()) {
                const auto owner = cardinals(window, "_NET_WM_PID");
                if (owner.size() == 1 && static_cast<pid_t>(owner[0]) == pid) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (found && framed && windowManagerSpec(windowManager_).setsFrameExtents) {
        // Window managers set the frame extents right after they start managing.
        waitUntil([&] { return cardinals(*found, "_NET_FRAME_EXTENTS").size() == 4; }, 5s);
    }
    return found;
}

// Recording the pid lets the destructor stop every client still running.
pid_t TestDesktop::startClient(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    clients_.push_back(pid);
    return pid;
}

// Erasing the pid keeps the destructor from signalling it again, or signalling another process
// that later reuses the number.
void TestDesktop::stopClient(pid_t pid) {
    stop(pid, 2s);
    std::erase(clients_, pid);
}

// A plain 300x200 window at (50, 50), owned by this process's connection and mapped at once. The
// GetInputFocus round trip returns only after the server has handled the requests before it, so
// the window exists when this returns.
xcb_window_t TestDesktop::createWindow() {
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root_, 50, 50, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return window;
}

// Claims the system-tray selection with a 1x1 input-only window and announces it with a MANAGER
// client message on the root. That message carries the time, the selection and the owner window.
// The round trip at the end ensures the server has processed both before this returns.
void TestDesktop::becomeTrayManager() {
    xcb_connection_t* c = connection_;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root_;
    message.type = atom("MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = owner;
    xcb_send_event(c, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Stops the window manager's whole process group; it handles no events until it is resumed.
void TestDesktop::pauseWindowManager() {
    if (windowManagerProcess_ > 0) {
        ::kill(-windowManagerProcess_, SIGSTOP);
    }
}

// Continues the group; the destructor calls this too.
void TestDesktop::resumeWindowManager() {
    if (windowManagerProcess_ > 0) {
        ::kill(-windowManagerProcess_, SIGCONT);
    }
}

// Resetting to -1 makes later pause, resume and the destructor skip it.
void TestDesktop::stopWindowManager() {
    stop(windowManagerProcess_, 2s);
    windowManagerProcess_ = -1;
}

// After this the desktop's connection has no server; only teardown is meaningful.
void TestDesktop::stopServer() {
    stop(server_, 5s);
    server_ = -1;
}

// The outer frame in doubles; empty when its geometry cannot be read.
std::optional<Rect> TestDesktop::outerRect(xcb_window_t window) {
    const auto frame = outerFrame(window);
    if (!frame) {
        return std::nullopt;
    }
    return Rect{static_cast<double>(frame->x), static_cast<double>(frame->y),
                static_cast<double>(frame->width), static_cast<double>(frame->height)};
}

// The client window's size and root position, grown by _NET_FRAME_EXTENTS. Example: a client at
// (110, 130) of 400x300 with extents left 10, right 10, top 30 and bottom 10 gives (100, 100, 420,
// 340). Without all four extents the frame equals the window.
std::optional<TestDesktop::Frame> TestDesktop::outerFrame(xcb_window_t window) {
    xcb_connection_t* c = connection_;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* position = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root_, 0, 0), nullptr);
    std::optional<Frame> frame;
    if (geometry != nullptr && position != nullptr) {
        const auto extents = readCardinals(c, window, internAtom(c, "_NET_FRAME_EXTENTS"));
        const int left = extents.size() == 4 ? static_cast<int>(extents[0]) : 0;
        const int right = extents.size() == 4 ? static_cast<int>(extents[1]) : 0;
        const int top = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
        const int bottom = extents.size() == 4 ? static_cast<int>(extents[3]) : 0;
        frame = Frame{position->dst_x - left, position->dst_y - top, geometry->width + left + right,
                      geometry->height + top + bottom};
    }
    std::free(geometry);
    std::free(position);
    return frame;
}

bool TestDesktop::setMonitor(const std::string& name, int width, int height, int x, int y) {
    // xrandr's WIDTH/MMWIDTHxHEIGHT/MMHEIGHT+X+Y form, with the physical size taken as a quarter
    // of the pixels. Example: 1920x1080 at (0, 0) gives "1920/480x1080/270+0+0".
    const std::string geometry = std::to_string(width) + "/" + std::to_string(width / 4) + "x" +
                                 std::to_string(height) + "/" + std::to_string(height / 4) + "+" +
                                 std::to_string(x) + "+" + std::to_string(y);
    // "none" defines the monitor without tying it to an output.
    return run({"/usr/bin/xrandr", "--setmonitor", name, geometry, "none"}).exitCode == 0;
}

bool TestDesktop::deleteMonitor(const std::string& name) {
    return run({"/usr/bin/xrandr", "--delmonitor", name}).exitCode == 0;
}

// Enables output DUMMY<index> in a new mode of the given size at (x, y), then waits for the window
// manager to take in the change. With an identity, it then writes an EDID built from it. Returns
// false when the mode-set or the EDID write fails.
bool TestDesktop::attachOutput(int index, int width, int height, int x, int y,
                               const std::optional<Identity>& identity) {
    const std::string output = "DUMMY" + std::to_string(index);
    const std::string mode = "tess" + std::to_string(width) + "x" + std::to_string(height);
    // A reduced-blanking timing at 60 Hz; the dummy driver accepts any sane one.
    const int hTotal = width + 160;
    const int vTotal = height + 40;
    const double clock = hTotal * vTotal * 60.0 / 1e6;
    // The results of --newmode and --addmode are not checked; only the mode-set below decides
    // success.
    run({"/usr/bin/xrandr", "--newmode", mode, std::to_string(clock), std::to_string(width),
         std::to_string(width + 48), std::to_string(width + 80), std::to_string(hTotal),
         std::to_string(height), std::to_string(height + 3), std::to_string(height + 8),
         std::to_string(vTotal)});
    run({"/usr/bin/xrandr", "--addmode", output, mode});
    const CommandResult set = run({"/usr/bin/xrandr", "--output", output, "--mode", mode, "--pos",
                                   std::to_string(x) + "x" + std::to_string(y)});
    if (set.exitCode != 0) {
        return false;
    }
    awaitWindowManagerScreen();
    // Only after the mode-set: a probe deletes the EDID of an unused output.
    return !identity || setOutputEdid(index, buildEdid(*identity));
}

// Turns the output off and waits for the window manager, as attachOutput does.
bool TestDesktop::detachOutput(int index) {
    if (run({"/usr/bin/xrandr", "--output", "DUMMY" + std::to_string(index), "--off"}).exitCode !=
        0) {
        return false;
    }
    awaitWindowManagerScreen();
    return true;
}

// Runs an output probe, then waits up to 5 s for the window manager to answer a probe window. The
// answer's result is not checked.
void TestDesktop::awaitWindowManagerScreen() {
    // xfwm4 (through GDK) often misses the screen change of a mode-set and
    // keeps windows inside the old screen; the change notifications that a
    // probe of the outputs sends bring it round, as `xrandr` run by a user
    // would.
    run({"/usr/bin/xrandr", "--query"});
    // The window manager handles events in order: once it answers a probe
    // window sent now, it has taken in the changes before it.
    windowManagerAnswers(windowManagerSpec(windowManager_), 5s);
}

// Finds the output named DUMMY<index> in the current screen resources and replaces its EDID
// property with `bytes`. The checked request reports a server error here, as false. Also false
// when the resources cannot be read or no output has that name.
bool TestDesktop::setOutputEdid(int index, const std::string& bytes) {
    xcb_connection_t* c = connection_;
    const std::string wanted = "DUMMY" + std::to_string(index);
    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, root_), nullptr);
    if (resources == nullptr) {
        return false;
    }
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
    xcb_randr_output_t found = XCB_NONE;
    // The loop stops at the first output with the wanted name.
    for (int i = 0; i < count && found == XCB_NONE; ++i) {
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr);
        if (info != nullptr) {
            const std::string name(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info)));
            if (name == wanted) {
                found = outputs[i];
            }
        }
        std::free(info);
    }
    std::free(resources);
    if (found == XCB_NONE) {
        return false;
    }
    const xcb_void_cookie_t cookie = xcb_randr_change_output_property_checked(
        c, found, internAtom(c, "EDID"), XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

// Builds a 128-byte EDID block holding the identity's manufacturer, model, serial and product
// name, with a valid checksum.
std::string TestDesktop::buildEdid(const Identity& identity) {
    // Bytes not written below stay zero.
    std::array<std::uint8_t, 128> block{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::uint16_t packed = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each of three letters packs into 5 bits as letter - 'A' + 1; missing letters count as
        // 'A'. Example: "ABC" packs to 1<<10 | 2<<5 | 3 = 0x0443, so byte 8 is 0x04 and byte 9 is
        // 0x43.
        const char letter = i < identity.manufacturer.size() ? identity.manufacturer[i] : 'A';
        packed = static_cast<std::uint16_t>(packed << 5 | ((letter - 'A' + 1) & 0x1F));
    }
    block[8] = static_cast<std::uint8_t>(packed >> 8);
    block[9] = static_cast<std::uint8_t>(packed);
    // The model is stored low byte first: 0x1234 puts 0x34 in byte 10 and 0x12 in byte 11.
    block[10] = static_cast<std::uint8_t>(identity.model);
    block[11] = static_cast<std::uint8_t>(identity.model >> 8);
    // The serial is four bytes, low byte first.
    for (std::size_t i = 0; i < 4; ++i) {
        block[12 + i] = static_cast<std::uint8_t>(identity.serial >> (8 * i));
    }
    block[18] = 1;
    block[19] = 4;
    // The first descriptor names the product; the other three are dummies.
    block[54 + 3] = 0xFC;
    std::size_t i = 0;
    // At most 13 characters of the name; longer names are cut.
    for (; i < 13 && i < identity.productName.size(); ++i) {
        block[54 + 5 + i] = static_cast<std::uint8_t>(identity.productName[i]);
    }
    // A shorter name is followed by 0x0A and padded with spaces to 13. Example: "Tess" becomes its
    // 4 letters, 0x0A and 8 spaces.
    if (i < 13) {
        block[54 + 5 + i++] = 0x0A;
    }
    for (; i < 13; ++i) {
        block[54 + 5 + i] = ' ';
    }
    // Marks the descriptors at 72, 90 and 108; the bound 126 leaves room for no fourth.
    for (std::size_t d = 72; d + 18 <= 126; d += 18) {
        block[d + 3] = 0x10;
    }
    // The first 127 bytes are summed.
    unsigned sum = 0;
    for (std::size_t b = 0; b < 127; ++b) {
        sum += block[b];
    }
    // The last byte brings the sum of all 128 bytes to a multiple of 256. Example: a sum of 300
    // gives 212, since 300 + 212 = 512; a sum that is already a multiple gives 0.
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return std::string(block.begin(), block.end());
}

// Makes one QApplication for the whole test process; later calls find the instance and do nothing.
// It is never deleted here.
void ensureQtApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // Static, because QApplication keeps referring to argc and argv after construction.
        static int argc = 1;
        static char name[] = "X11Tests";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Like waitUntil, but each check first handles pending Qt events for up to 10 ms, so conditions
// that depend on Qt's event loop can become true.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return TestDesktop::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        timeout);
}

// Skips the test when Xorg, the dummy driver or the window manager is missing. Otherwise it starts
// a fresh desktop for the test and fails with the start error when none comes up.
void DesktopTest::SetUp() {
    if (!TestDesktop::isAvailable(windowManager)) {
        GTEST_SKIP() << "Xorg with the dummy video driver and " << windowManagerName(windowManager)
                     << " are not installed; the X11 integration tests need them "
                        "(scripts/install-deps.sh)";
    }
    std::string error;
    desktop = TestDesktop::start(error, windowManager);
    ASSERT_NE(desktop, nullptr) << error;
}

}  // namespace tessarine::test
