// Times a restore of 100 windows of 20 applications on the private X11 test
// desktop: once through the runtime (the restore engine with the runtime's
// window provider over the X11 backend, reading a profile store), once as a
// loop of wmctrl calls making the same moves, and prints both times and their
// ratio. Each application is a small client of this program's own (started
// again with --client) that opens five top-level windows. Needs Xorg with the
// dummy driver and openbox; says so and exits when they are missing.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Restore/ApplyEngine.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TestDesktop.h"

namespace tessarine {
namespace {

constexpr int kApplications = 20;
constexpr int kWindowsPerApplication = 5;
constexpr int kWindows = kApplications * kWindowsPerApplication;

std::string classOf(int application) {
    return "TessBench" + std::to_string(application);
}

std::string titleOf(int application, int window) {
    return classOf(application) + " window " + std::to_string(window);
}

// The client mode: opens `count` windows of class `className`, titled as
// titleOf gives, and keeps them until the connection or the process ends.
int runClient(const std::string& className, int application, int count) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::string wmClass = className;
    wmClass += '\0';
    wmClass += className;
    wmClass += '\0';
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        const std::string title = titleOf(application, i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(c, window);
    }
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}

struct Bench {
    std::unique_ptr<test::TestDesktop> desktop;
    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AXWindowSystemProvider> windows;
    std::unique_ptr<SQLiteStore> store;
    std::unique_ptr<ApplyEngine> engine;
    std::vector<ScreenArea> screens;
    // The X window of each (application, window) in saved order.
    std::vector<xcb_window_t> xids;
};

// Two layouts, one profile each, so that every run really moves and resizes
// every window; all of them lie inside the first screen.
Rect layoutFrame(int index, int layout) {
    return Rect{20.0 + 60 * (index % 20) + 200 * layout, 20.0 + 180 * (index / 20) + 30 * layout,
                400.0 + 20 * layout, 300.0 + 10 * layout};
}

std::string fingerprintOf(int layout) {
    return "benchmark-layout-" + std::to_string(layout);
}

bool restoreThroughRuntime(Bench& bench, int layout) {
    const ApplyResult result =
        bench.engine->applyProfile(fingerprintOf(layout), {}, std::nullopt, bench.screens);
    return result.applied == kWindows;
}

void restoreWithWmctrl(Bench& bench, int layout) {
    for (int i = 0; i < kWindows; ++i) {
        const Rect frame = layoutFrame(i, layout);
        const auto number = [](double value) { return std::to_string(static_cast<int>(value)); };
        bench.desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(bench.xids[i]), "-e",
                            "0," + number(frame.x) + "," + number(frame.y) + "," +
                                number(frame.width) + "," + number(frame.height)});
    }
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The class and title of every managed client, read on the harness's own
// connection.
std::map<std::pair<std::string, std::string>, xcb_window_t> managedWindows(
    test::TestDesktop& desktop) {
    xcb_connection_t* c = desktop.connection();
    std::map<std::pair<std::string, std::string>, xcb_window_t> found;
    for (const xcb_window_t window : desktop.clientList()) {
        const auto read = [&](xcb_atom_t property) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, property, XCB_ATOM_STRING, 0, 256), nullptr);
            std::string value;
            if (reply != nullptr) {
                value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            }
            std::free(reply);
            return value;
        };
        const std::string wmClass = read(XCB_ATOM_WM_CLASS);
        found[{wmClass.substr(0, wmClass.find('\0')), read(XCB_ATOM_WM_NAME)}] = window;
    }
    return found;
}

// Opens the applications' windows and fills the store with both layouts.
bool prepare(Bench& bench) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int a = 0; a < kApplications; ++a) {
        bench.desktop->startClient({self, "--client", classOf(a), std::to_string(a),
                                    std::to_string(kWindowsPerApplication)});
    }
    std::map<std::pair<std::string, std::string>, xcb_window_t> managed;
    if (!test::TestDesktop::waitUntil(
            [&] {
                managed = managedWindows(*bench.desktop);
                return managed.size() >= static_cast<std::size_t>(kWindows);
            },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "X11RestoreBenchmark: only %zu of %d windows appeared\n",
                     managed.size(), kWindows);
        return false;
    }
    // Each application lists its windows in mapping order: that is the
    // window index the store holds.
    for (int a = 0; a < kApplications; ++a) {
        for (int w = 0; w < kWindowsPerApplication; ++w) {
            bench.xids.push_back(managed.at({classOf(a), titleOf(a, w)}));
        }
    }
    bench.store =
        std::make_unique<SQLiteStore>((bench.desktop->directory() / "profiles.db").string());
    for (const int layout : {0, 1}) {
        const Profile profile = bench.store->upsertProfile(fingerprintOf(layout), "benchmark");
        for (int a = 0; a < kApplications; ++a) {
            for (int w = 0; w < kWindowsPerApplication; ++w) {
                bench.store->saveWindowState(
                    profile.id,
                    WindowStateInput{classOf(a), w, titleOf(a, w),
                                     layoutFrame(a * kWindowsPerApplication + w, layout), 0,
                                     std::nullopt});
            }
        }
    }
    bench.screens = LiveDisplayInfoProvider::currentScreenAreas(bench.backend->displays());
    bench.engine = std::make_unique<ApplyEngine>(*bench.store, *bench.windows, nullptr);
    return true;
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
    using namespace tessarine;
    if (argc == 5 && std::strcmp(argv[1], "--client") == 0) {
        return runClient(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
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
    const std::string home = bench.desktop->directory().string();
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    bench.backend = X11Desktop::open(bench.desktop->display(), kAppBundleId);
    if (!bench.backend) {
        std::fprintf(stderr, "X11RestoreBenchmark: cannot open %s\n",
                     bench.desktop->display().c_str());
        return 1;
    }
    bench.platform = std::make_unique<Platform>(bench.backend->platform());
    AppEnvironment::install(*bench.platform);
    bench.windows = std::make_unique<AXWindowSystemProvider>(bench.backend->accessibility(),
                                                             bench.backend->workspace());
    if (!prepare(bench)) {
        return 1;
    }
    if (!restoreThroughRuntime(bench, 0)) {
        std::fputs("X11RestoreBenchmark: the restore did not set every window\n", stderr);
        return 1;
    }

    const std::string suffix =
        "/" + std::to_string(kWindows) + "windows/" + std::to_string(kApplications) + "apps";
    int layout = 0;
    benchmark::RegisterBenchmark(("RestoreThroughRuntime" + suffix).c_str(),
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         restoreThroughRuntime(bench, layout ^= 1);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("WmctrlLoop" + suffix).c_str(),
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         restoreWithWmctrl(bench, layout ^= 1);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();

    // One more of each, back to back, for the figures and their ratio.
    bool complete = true;
    const double runtime =
        millisecondsOf([&] { complete = restoreThroughRuntime(bench, layout ^= 1); });
    const double wmctrl = millisecondsOf([&] { restoreWithWmctrl(bench, layout ^= 1); });
    std::printf(
        "restore of %d windows of %d applications: %.1f ms through the runtime%s, %.1f ms as "
        "wmctrl calls; wmctrl / runtime = %.1f\n",
        kWindows, kApplications, runtime, complete ? "" : " (not every window was set)", wmctrl,
        wmctrl / runtime);
    AppEnvironment::uninstall();
    bench.engine.reset();
    bench.store.reset();
    bench.windows.reset();
    bench.backend.reset();
    bench.desktop.reset();
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
