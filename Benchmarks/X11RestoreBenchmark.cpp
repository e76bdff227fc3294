// Times a restore of 50 xterm windows on the private X11 test desktop: once
// through the runtime's window provider over the X11 backend (what a restore
// does), once as a loop of wmctrl calls making the same moves, and prints the
// ratio of the two. Needs Xorg with the dummy driver and openbox; says so and
// exits when they are missing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TestDesktop.h"

namespace tessarine {
namespace {

constexpr int kWindows = 50;

struct Bench {
    std::unique_ptr<test::TestDesktop> desktop;
    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<AXWindowSystemProvider> windows;
    std::vector<xcb_window_t> xids;
    std::vector<RunningAppInfo> apps;
};

// Two layouts, so that every run really moves every window.
Rect layoutFrame(int window, int layout) {
    return Rect{40.0 + 30 * window + 400 * layout, 40.0 + 15 * window, 486, 341};
}

void restoreThroughBackend(Bench& bench, int layout) {
    for (int i = 0; i < kWindows; ++i) {
        const ObservedWindow window{bench.apps[i].bundleId, 0, std::nullopt, std::nullopt};
        bench.windows->setFrame(layoutFrame(i, layout), window);
    }
}

void restoreWithWmctrl(Bench& bench, int layout) {
    for (int i = 0; i < kWindows; ++i) {
        const Rect frame = layoutFrame(i, layout);
        bench.desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(bench.xids[i]), "-e",
                            "0," + std::to_string(static_cast<int>(frame.x)) + "," +
                                std::to_string(static_cast<int>(frame.y)) + ",-1,-1"});
    }
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
    using namespace tessarine;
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
    static Platform platform = bench.backend->platform();
    AppEnvironment::install(platform);
    bench.windows = std::make_unique<AXWindowSystemProvider>(bench.backend->accessibility(),
                                                             bench.backend->workspace());
    for (int i = 0; i < kWindows; ++i) {
        const std::string name = "TessBench" + std::to_string(i);
        pid_t pid = 0;
        const auto xid = bench.desktop->startXterm(name, name, &pid);
        if (!xid) {
            std::fprintf(stderr, "X11RestoreBenchmark: xterm %d did not start\n", i);
            return 1;
        }
        bench.xids.push_back(*xid);
        bench.apps.push_back(RunningAppInfo{name, pid});
    }

    int layout = 0;
    benchmark::RegisterBenchmark("RestoreThroughBackend/50",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         restoreThroughBackend(bench, layout ^= 1);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RegisterBenchmark("WmctrlLoop/50",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         restoreWithWmctrl(bench, layout ^= 1);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();

    const double backend = millisecondsOf([&] { restoreThroughBackend(bench, layout ^= 1); });
    const double wmctrl = millisecondsOf([&] { restoreWithWmctrl(bench, layout ^= 1); });
    std::printf(
        "restore of %d windows: %.1f ms through the backend, %.1f ms as wmctrl calls "
        "(%.1fx)\n",
        kWindows, backend, wmctrl, wmctrl / backend);
    AppEnvironment::uninstall();
    bench.windows.reset();
    bench.backend.reset();
    bench.desktop.reset();
    benchmark::Shutdown();
    return 0;
}
