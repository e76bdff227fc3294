// Restore and capture at the X server's pace, measured on a private X11 test
// desktop (Xorg with the dummy driver and openbox) in one run:
//
// - restores through the runtime (the restore engine with the runtime's
//   window and Space providers over the X11 backend, reading a profile
//   store): 100 windows of 20 applications with and without desktops, and
//   500 windows of 20 applications with desktops;
// - the pipelined floor for 100 and 500 windows: every _NET_MOVERESIZE_WINDOW
//   request sent at once on a connection of its own, then every frame read
//   back once the window manager has answered for all of them;
// - a loop of wmctrl calls making the same 100 moves;
// - capture under load: a separate process moves 50 windows 1,000 times a
//   second for 10 s while the capture engine records them; the figures are
//   this process's CPU use during the load and the delay from the last move
//   until the store holds every window's last frame.
//
// Each restore figure is the median of several restores alternating between
// two layouts, so every restore really moves and resizes every window. Each
// application is a small client of this program's own (started again with
// --client). Needs Xorg with the dummy driver and openbox; says so and exits
// when they are missing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"
#include "Support/ClientWindows.h"
#include "Support/Median.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Spaces/SkyLightSpaceProvider.h"
#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TestDesktop.h"

namespace tessarine {
namespace {

using Clock = std::chrono::steady_clock;
using test::classOf;
using test::Clients;
using test::median;
using test::titleOf;

constexpr int kApplications = 20;
constexpr int kRestoreRuns = 7;
constexpr int kCaptureApplications = 10;
constexpr int kCaptureWindowsPerApplication = 5;
constexpr int kCaptureWindows = kCaptureApplications * kCaptureWindowsPerApplication;
constexpr int kMovesPerSecond = 1000;
constexpr int kMoveSeconds = 10;

// A _NET_MOVERESIZE_WINDOW request from a pager, NorthWest gravity; no size
// when `clientSize` is none.
void sendMoveResize(xcb_connection_t* c, xcb_window_t root, xcb_atom_t type, xcb_window_t window,
                    double x, double y, std::optional<Size> clientSize) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::uint32_t flags = 1u | (1u << 8) | (1u << 9) | (2u << 12);
    message.data.data32[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
    message.data.data32[2] = static_cast<std::uint32_t>(static_cast<std::int32_t>(y));
    if (clientSize) {
        flags |= (1u << 10) | (1u << 11);
        message.data.data32[3] = static_cast<std::uint32_t>(clientSize->width);
        message.data.data32[4] = static_cast<std::uint32_t>(clientSize->height);
    }
    message.data.data32[0] = flags;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The mover mode: moves the given windows round robin, `kMovesPerSecond`
// times a second for `kMoveSeconds`; the position of move k is moverTarget(k).
Point moverTarget(int move) {
    return Point{100.0 + (move * 37) % 700, 100.0 + (move * 53) % 500};
}

int runMover(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0 || windows.empty()) {
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t type = test::internAtom(c, "_NET_MOVERESIZE_WINDOW");
    const int total = kMovesPerSecond * kMoveSeconds;
    const auto start = Clock::now();
    for (int move = 0; move < total; ++move) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(1'000'000LL * move / kMovesPerSecond));
        const Point target = moverTarget(move);
        sendMoveResize(c, root, type, windows[static_cast<std::size_t>(move) % windows.size()],
                       target.x, target.y, std::nullopt);
        xcb_flush(c);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
}

// Two layouts, one profile each, so that every restore really moves and
// resizes every window; all of them lie inside the first screen.
Rect layoutFrame(int index, int layout) {
    return Rect{20.0 + 60 * (index % 20) + 200 * layout,
                20.0 + 30 * ((index / 20) % 25) + 30 * layout, 400.0 + 20 * layout,
                300.0 + 10 * layout};
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the Qt event loop (the main queue) for `duration`.
void pump(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(duration.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Bench {
    std::unique_ptr<test::TestDesktop> desktop;
    std::unique_ptr<XcbConnection> harness;  // the floor's own connection
    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<Platform> platform;
    std::shared_ptr<AXWindowSystemProvider> windows;
    std::unique_ptr<SkyLightSpaceProvider> spaces;
    std::unique_ptr<SQLiteStore> store;
    std::vector<ScreenArea> screens;
};

std::string fingerprintOf(const Clients& clients, int layout) {
    return "benchmark-" + clients.prefix + "-" + std::to_string(layout);
}

// Saves both layouts of the clients; with desktops, window i lies on desktop
// i % 2 + 1 in both, so the first restore moves half of them and every later
// one finds them in place.
void saveLayouts(Bench& bench, const Clients& clients) {
    for (const int layout : {0, 1}) {
        const Profile profile = bench.store->upsertProfile(fingerprintOf(clients, layout), "");
        for (std::size_t i = 0; i < clients.xids.size(); ++i) {
            const int a = static_cast<int>(i) / clients.windowsPerApplication;
            const int w = static_cast<int>(i) % clients.windowsPerApplication;
            bench.store->saveWindowState(
                profile.id,
                WindowStateInput{classOf(clients.prefix, a), w, titleOf(clients.prefix, a, w),
                                 layoutFrame(static_cast<int>(i), layout), 0,
                                 static_cast<std::int64_t>(i % 2 + 1)});
        }
    }
}

// Restores one layout through the runtime; false unless every window was set.
bool restoreThroughRuntime(Bench& bench, const Clients& clients, int layout, bool withDesktops) {
    ApplyEngine engine(*bench.store, *bench.windows, withDesktops ? bench.spaces.get() : nullptr);
    const ApplyResult result =
        engine.applyProfile(fingerprintOf(clients, layout), {}, std::nullopt, bench.screens);
    return result.applied == static_cast<std::int64_t>(clients.xids.size()) &&
           result.spaceFailures == 0;
}

// The floor: every request at once on the harness's connection, then every
// frame read back (pipelined) once the window manager has answered for all.
bool pipelinedFloor(Bench& bench, const Clients& clients, int layout) {
    const XcbConnection& c = *bench.harness;
    const std::vector<X11WindowInfo> before =
        queryWindows(c, clients.xids, X11WindowQuery::Geometry);
    std::vector<Rect> targets;
    for (std::size_t i = 0; i < clients.xids.size(); ++i) {
        const Rect target = layoutFrame(static_cast<int>(i), layout);
        const FrameExtents extents = before[i].frameExtents.value_or(FrameExtents{});
        targets.push_back(target);
        sendMoveResize(c.raw(), c.root(), c.atoms().netMoveresizeWindow, clients.xids[i], target.x,
                       target.y,
                       Size{target.width - extents.left - extents.right,
                            target.height - extents.top - extents.bottom});
    }
    c.flush();
    std::size_t answered = 0;
    std::vector<bool> heard(clients.xids.size(), false);
    std::map<xcb_window_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < clients.xids.size(); ++i) {
        indexOf[clients.xids[i]] = i;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        while (answered < heard.size()) {
            xcb_generic_event_t* event = xcb_poll_for_event(c.raw());
            if (event == nullptr) {
                break;
            }
            if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (const auto found = indexOf.find(configure->window);
                    found != indexOf.end() && !heard[found->second]) {
                    heard[found->second] = true;
                    ++answered;
                }
            }
            std::free(event);
        }
        if (answered == heard.size()) {
            // Windows not there yet wait for another event of theirs.
            const auto now = queryWindows(c, clients.xids, X11WindowQuery::Geometry);
            for (std::size_t i = 0; i < now.size(); ++i) {
                if (now[i].outerFrame() != targets[i]) {
                    heard[i] = false;
                    --answered;
                }
            }
            if (answered == heard.size()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

void restoreWithWmctrl(Bench& bench, const Clients& clients, int layout) {
    for (std::size_t i = 0; i < clients.xids.size(); ++i) {
        const Rect frame = layoutFrame(static_cast<int>(i), layout);
        const auto number = [](double value) { return std::to_string(static_cast<int>(value)); };
        bench.desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(clients.xids[i]), "-e",
                            "0," + number(frame.x) + "," + number(frame.y) + "," +
                                number(frame.width) + "," + number(frame.height)});
    }
}

// A median time and the median, over the rounds, of its ratio to the floor
// measured in the same round.
struct Figure {
    double milliseconds = 0;
    double perFloor = 0;
};

// Runs every work once per round, in order, alternating the layouts, for
// kRestoreRuns rounds. Measured side by side, a change of the machine's load
// favours none of them. The first work is the floor. `complete` turns false
// when a run did not finish its work.
std::vector<Figure> measureRounds(const std::vector<std::function<bool(int layout)>>& works,
                                  bool& complete) {
    static int layout = 0;
    std::vector<std::vector<double>> times(works.size());
    std::vector<std::vector<double>> ratios(works.size());
    for (int run = 0; run < kRestoreRuns; ++run) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            layout ^= 1;
            bool done = true;
            times[w].push_back(millisecondsOf([&] { done = works[w](layout); }));
            ratios[w].push_back(times[w].back() / times[0].back());
            complete = complete && done;
        }
    }
    std::vector<Figure> figures;
    for (std::size_t w = 0; w < works.size(); ++w) {
        figures.push_back(Figure{median(times[w]), median(ratios[w])});
    }
    return figures;
}

struct RestoreFigures {
    Figure floor100;
    Figure withDesktops100;
    Figure withoutDesktops100;
    Figure wmctrl100;
    Figure floor500;
    Figure withDesktops500;
    bool complete = true;
};

// Opens the clients' windows, saves their layouts and makes the first
// restore, which moves the windows to their desktops; none when the windows
// did not appear.
std::optional<Clients> prepareRestores(Bench& bench, const std::string& prefix,
                                       int windowsPerApplication, bool& complete) {
    auto clients = test::startClients(*bench.desktop, prefix, kApplications, windowsPerApplication);
    if (!clients) {
        return std::nullopt;
    }
    saveLayouts(bench, *clients);
    // Selected once, so the floor hears the window manager's ConfigureNotify.
    for (const xcb_window_t window : clients->xids) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(bench.harness->raw(), window, XCB_CW_EVENT_MASK, &mask);
    }
    complete = restoreThroughRuntime(bench, *clients, 0, true) && complete;
    return clients;
}

bool measureRestores(Bench& bench, RestoreFigures& figures) {
    const auto small = prepareRestores(bench, "TessBench", 5, figures.complete);
    if (!small) {
        return false;
    }
    const std::vector<Figure> hundred = measureRounds(
        {[&](int layout) { return pipelinedFloor(bench, *small, layout); },
         [&](int layout) { return restoreThroughRuntime(bench, *small, layout, true); },
         [&](int layout) { return restoreThroughRuntime(bench, *small, layout, false); },
         [&](int layout) {
             restoreWithWmctrl(bench, *small, layout);
             return true;
         }},
        figures.complete);
    figures.floor100 = hundred[0];
    figures.withDesktops100 = hundred[1];
    figures.withoutDesktops100 = hundred[2];
    figures.wmctrl100 = hundred[3];
    test::stopClients(*bench.desktop, *small);

    const auto large = prepareRestores(bench, "TessLarge", 25, figures.complete);
    if (!large) {
        return false;
    }
    const std::vector<Figure> fiveHundred = measureRounds(
        {[&](int layout) { return pipelinedFloor(bench, *large, layout); },
         [&](int layout) { return restoreThroughRuntime(bench, *large, layout, true); }},
        figures.complete);
    figures.floor500 = fiveHundred[0];
    figures.withDesktops500 = fiveHundred[1];
    test::stopClients(*bench.desktop, *large);
    return true;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct CaptureFigures {
    double cpuShare = 0;         // of one core, during the load
    double lastFrameDelay = -1;  // seconds from the last move until all saved
    double loadSeconds = 0;
};

bool measureCapture(Bench& bench, CaptureFigures& figures) {
    const auto clients = test::startClients(*bench.desktop, "TessCapture", kCaptureApplications,
                                            kCaptureWindowsPerApplication);
    if (!clients) {
        return false;
    }
    const std::string fingerprint = "benchmark-capture";
    auto engine = CaptureEngine::create(*bench.store, *bench.windows, bench.spaces.get(),
                                        bench.platform->accessibility, bench.platform->workspace,
                                        bench.platform->dispatch, bench.platform->clock);
    engine->start(fingerprint);
    const RowId profileId = bench.store->upsertProfile(fingerprint, "").id;
    // Capture listens once its snapshot holds every window.
    const auto savedCount = [&] {
        std::size_t count = 0;
        for (const WindowState& state : bench.store->windowStates(profileId)) {
            count += state.bundleId.rfind(clients->prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    };
    for (int i = 0; i < 200 && savedCount() < clients->xids.size(); ++i) {
        pump(std::chrono::milliseconds(50));
    }
    pump(std::chrono::milliseconds(500));

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv{self, "--mover"};
    for (const xcb_window_t window : clients->xids) {
        argv.push_back(std::to_string(window));
    }
    const double cpuBefore = cpuSeconds();
    const auto loadStart = Clock::now();
    const pid_t mover = bench.desktop->startClient(argv);
    int status = 0;
    while (::waitpid(mover, &status, WNOHANG) == 0) {
        pump(std::chrono::milliseconds(20));
    }
    const auto lastMove = Clock::now();
    figures.loadSeconds = std::chrono::duration<double>(lastMove - loadStart).count();
    figures.cpuShare = (cpuSeconds() - cpuBefore) / figures.loadSeconds;

    // Every window's last move, as the mover made it.
    std::map<std::pair<std::string, std::int64_t>, Point> last;
    for (int move = 0; move < kMovesPerSecond * kMoveSeconds; ++move) {
        const std::size_t i = static_cast<std::size_t>(move) % clients->xids.size();
        last[{classOf(clients->prefix, static_cast<int>(i) / clients->windowsPerApplication),
              static_cast<std::int64_t>(i) % clients->windowsPerApplication}] = moverTarget(move);
    }
    const auto allSaved = [&] {
        std::size_t matching = 0;
        for (const WindowState& state : bench.store->windowStates(profileId)) {
            const auto found = last.find({state.bundleId, state.windowIndex});
            matching +=
                found != last.end() && state.x == found->second.x && state.y == found->second.y ? 1
                                                                                                : 0;
        }
        return matching == last.size();
    };
    while (Clock::now() - lastMove < std::chrono::seconds(60)) {
        if (allSaved()) {
            figures.lastFrameDelay = std::chrono::duration<double>(Clock::now() - lastMove).count();
            break;
        }
        pump(std::chrono::milliseconds(20));
    }
    engine->stop();
    test::stopClients(*bench.desktop, *clients);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
    using namespace tessarine;
    if (int status = 0; test::runClientMode(argc, argv, status)) {
        return status;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--mover") == 0) {
        std::vector<xcb_window_t> windows;
        for (int i = 2; i < argc; ++i) {
            windows.push_back(static_cast<xcb_window_t>(std::strtoul(argv[i], nullptr, 10)));
        }
        return runMover(windows);
    }
    benchmark::Initialize(&argc, argv);
    if (!test::TestDesktop::isAvailable()) {
        std::puts("X11RestoreBenchmark: Xorg with the dummy driver and openbox are not installed");
        return 0;
    }
    static Bench bench;
    std::string error;
    bench.desktop = test::TestDesktop::start(error);
    if (!bench.desktop) {
        std::fprintf(stderr, "X11RestoreBenchmark: %s\n", error.c_str());
        return 1;
    }
    test::ensureQtApplication();
    bench.desktop->exportXdgFolders();
    bench.backend = X11Desktop::open(bench.desktop->display(), kAppBundleId);
    bench.harness = XcbConnection::open(bench.desktop->display());
    if (!bench.backend || !bench.harness) {
        std::fprintf(stderr, "X11RestoreBenchmark: cannot open %s\n",
                     bench.desktop->display().c_str());
        return 1;
    }
    bench.platform = std::make_unique<Platform>(bench.backend->platform());
    AppEnvironment::install(*bench.platform);
    bench.windows = std::make_shared<AXWindowSystemProvider>(bench.backend->accessibility(),
                                                             bench.backend->workspace());
    bench.spaces =
        SkyLightSpaceProvider::create(bench.backend->skyLight(), bench.backend->accessibility(),
                                      [] { return bench.windows->runningApplications(); });
    bench.store =
        std::make_unique<SQLiteStore>((bench.desktop->directory() / "profiles.db").string());
    bench.screens = LiveDisplayInfoProvider::currentScreenAreas(bench.backend->displays());
    if (!bench.spaces) {
        std::fputs("X11RestoreBenchmark: the window manager offers no desktops\n", stderr);
        return 1;
    }

    RestoreFigures restore;
    CaptureFigures capture;
    const bool measured = measureRestores(bench, restore) && measureCapture(bench, capture);
    if (measured) {
        std::printf("restore (median of %d rounds)                       ms   / floor\n",
                    kRestoreRuns);
        const auto row = [](const char* name, const Figure& figure) {
            std::printf("  %-48s %7.1f  %6.2f\n", name, figure.milliseconds, figure.perFloor);
        };
        row("pipelined floor, 100 windows", restore.floor100);
        row("100 windows of 20 apps, with desktops (runtime)", restore.withDesktops100);
        row("100 windows of 20 apps, without desktops", restore.withoutDesktops100);
        row("wmctrl loop, 100 windows", restore.wmctrl100);
        row("pipelined floor, 500 windows", restore.floor500);
        row("500 windows of 20 apps, with desktops (runtime)", restore.withDesktops500);
        std::printf("  wmctrl loop / runtime with desktops (100):          %.2f\n",
                    restore.wmctrl100.milliseconds / restore.withDesktops100.milliseconds);
        std::printf(
            "capture: %d moves/s across %d windows for %.1f s: %.1f %% of one core; every last "
            "frame saved %.2f s after the last move%s\n",
            kMovesPerSecond, kCaptureWindows, capture.loadSeconds, 100 * capture.cpuShare,
            capture.lastFrameDelay, capture.lastFrameDelay < 0 ? " (never within 60 s)" : "");
        if (!restore.complete) {
            std::fputs("X11RestoreBenchmark: a restore or the floor did not place every window\n",
                       stderr);
        }
    }
    AppEnvironment::uninstall();
    bench.spaces.reset();
    bench.store.reset();
    bench.windows.reset();
    bench.backend.reset();
    bench.harness.reset();
    bench.desktop.reset();
    benchmark::Shutdown();
    return measured && restore.complete && capture.lastFrameDelay >= 0 ? 0 : 1;
}
