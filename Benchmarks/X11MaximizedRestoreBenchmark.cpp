// Restores of maximized GTK windows, measured on private X11 test desktops
// (Xorg with the dummy driver) under openbox and under xfwm4 with its
// compositor: 1, 4 and 8 GTK 3 header-bar windows (Tests/X11's client), all
// maximized, restored in one restore through the runtime's restore engine
// and window provider over the X11 backend. A frame set on a maximized
// window first clears the state and waits for the client's shadow
// (`_GTK_FRAME_EXTENTS`) to come back steady; the figures show what that
// costs a restore, per window and in all.
//
// Each round maximizes the windows (and waits until each has dropped its
// shadow), then times one restore; the restores alternate between two
// layouts, so every window really moves. Needs Xorg with the dummy driver,
// openbox, xfwm4 and python3-gi; skips a window manager that is missing.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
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

#include "Support/Median.h"

namespace tessarine {
namespace {

using Clock = std::chrono::steady_clock;
using test::median;

constexpr int kRounds = 5;
constexpr int kMostWindows = 8;
const std::vector<int> kWindowCounts{1, 4, 8};

// Window i's frame in a layout: apart from its neighbours, inside the first
// screen, never filling it.
Rect layoutFrame(int index, int layout) {
    return Rect{40.0 + 70 * index + 30 * layout, 40.0 + 40 * index + 20 * layout,
                420.0 + 20 * layout, 320.0 + 10 * layout};
}

std::string titleOf(int index) {
    return "Maximized " + std::to_string(index + 1);
}

std::string fingerprintOf(int count, int layout) {
    return "maximized-" + std::to_string(count) + "-" + std::to_string(layout);
}

struct Row {
    int windows = 0;
    double milliseconds = 0;
};

struct Desk {
    std::unique_ptr<test::TestDesktop> desktop;
    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AXWindowSystemProvider> windows;
    std::unique_ptr<SQLiteStore> store;
    std::vector<xcb_window_t> xids;
    std::vector<ScreenArea> screens;

    ~Desk() {
        if (platform) {
            AppEnvironment::uninstall();
        }
    }
};

// Saves both layouts of the first `count` windows, as the provider reports
// them (the GTK clients share one application; each window is known by its
// title).
bool saveLayouts(Desk& desk) {
    std::map<std::string, ObservedWindow> byTitle;
    for (const RunningAppInfo& app : desk.windows->runningApplications()) {
        for (const ObservedWindow& window : desk.windows->observedWindows(app)) {
            if (window.title) {
                byTitle.emplace(*window.title, window);
            }
        }
    }
    for (const int count : kWindowCounts) {
        for (const int layout : {0, 1}) {
            const Profile profile = desk.store->upsertProfile(fingerprintOf(count, layout), "");
            for (int i = 0; i < count; ++i) {
                const auto found = byTitle.find(titleOf(i));
                if (found == byTitle.end()) {
                    std::fprintf(stderr, "no window titled %s\n", titleOf(i).c_str());
                    return false;
                }
                desk.store->saveWindowState(profile.id, WindowStateInput{found->second.bundleId,
                                                                         found->second.windowIndex,
                                                                         titleOf(i),
                                                                         layoutFrame(i, layout),
                                                                         0,
                                                                         {}});
            }
        }
    }
    return true;
}

// Maximizes the first `count` windows and waits until every one holds the
// state and has dropped its shadow, as a maximized GTK window does.
bool maximize(Desk& desk, int count) {
    for (int i = 0; i < count; ++i) {
        if (!desk.desktop->requestMaximized(desk.xids[static_cast<std::size_t>(i)], true)) {
            return false;
        }
    }
    return test::TestDesktop::waitUntil(
        [&] {
            for (int i = 0; i < count; ++i) {
                const xcb_window_t window = desk.xids[static_cast<std::size_t>(i)];
                const auto shadow = desk.desktop->cardinals(window, "_GTK_FRAME_EXTENTS");
                if (!desk.desktop->maximized(window) ||
                    !std::ranges::all_of(shadow, [](auto value) { return value == 0; })) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(10));
}

std::unique_ptr<Desk> openDesk(test::WindowManager windowManager) {
    auto owned = std::make_unique<Desk>();
    Desk& desk = *owned;
    std::string error;
    desk.desktop = test::TestDesktop::start(error, windowManager);
    if (!desk.desktop) {
        std::fprintf(stderr, "X11MaximizedRestoreBenchmark: %s\n", error.c_str());
        return nullptr;
    }
    desk.desktop->exportXdgFolders();
    desk.backend = X11Desktop::open(desk.desktop->display(), kAppBundleId);
    if (!desk.backend) {
        return nullptr;
    }
    desk.platform = std::make_unique<Platform>(desk.backend->platform());
    AppEnvironment::install(*desk.platform);
    desk.windows = std::make_unique<AXWindowSystemProvider>(desk.backend->accessibility(),
                                                            desk.backend->workspace());
    desk.store =
        std::make_unique<SQLiteStore>((desk.desktop->directory() / "profiles.db").string());
    desk.screens = LiveDisplayInfoProvider::currentScreenAreas(desk.backend->displays());
    for (int i = 0; i < kMostWindows; ++i) {
        const Rect frame = layoutFrame(i, 0);
        const auto window = desk.desktop->startGtkClient(
            titleOf(i), static_cast<int>(frame.width), static_cast<int>(frame.height),
            static_cast<int>(frame.x), static_cast<int>(frame.y));
        if (!window) {
            std::fprintf(stderr, "X11MaximizedRestoreBenchmark: the GTK client did not start\n");
            return nullptr;
        }
        desk.xids.push_back(*window);
    }
    if (!saveLayouts(desk)) {
        return nullptr;
    }
    return owned;
}

// One row per window count: the median restore of that many maximized
// windows. `complete` turns false when a restore did not place them all.
std::vector<Row> measure(Desk& desk, bool& complete) {
    std::map<int, std::vector<double>> times;
    int layout = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const int count : kWindowCounts) {
            layout ^= 1;
            if (!maximize(desk, count)) {
                std::fputs("X11MaximizedRestoreBenchmark: the windows did not maximize\n", stderr);
                complete = false;
                continue;
            }
            ApplyEngine engine(*desk.store, *desk.windows, nullptr);
            const auto start = Clock::now();
            const ApplyResult result =
                engine.applyProfile(fingerprintOf(count, layout), {}, std::nullopt, desk.screens);
            times[count].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            complete = complete && result.applied == count && result.failed == 0;
        }
    }
    std::vector<Row> rows;
    for (const int count : kWindowCounts) {
        if (!times[count].empty()) {
            rows.push_back(Row{count, median(times[count])});
        }
    }
    return rows;
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
    using namespace tessarine;
    benchmark::Initialize(&argc, argv);
    test::ensureQtApplication();
    bool complete = true;
    bool measuredAny = false;
    for (const test::WindowManager windowManager :
         {test::WindowManager::openbox, test::WindowManager::xfwm4}) {
        const std::string name = test::windowManagerName(windowManager);
        if (!test::TestDesktop::isAvailable(windowManager)) {
            std::printf("X11MaximizedRestoreBenchmark: %s is not installed; skipped\n",
                        name.c_str());
            continue;
        }
        std::unique_ptr<Desk> desk = openDesk(windowManager);
        if (!desk) {
            complete = false;
            continue;
        }
        const std::vector<Row> rows = measure(*desk, complete);
        std::printf("restore of maximized GTK windows, %s (median of %d rounds)\n", name.c_str(),
                    kRounds);
        std::printf("  %-8s %10s %12s %8s\n", "windows", "ms", "ms/window", "/ 1");
        for (const Row& row : rows) {
            std::printf("  %-8d %10.1f %12.1f %8.2f\n", row.windows, row.milliseconds,
                        row.milliseconds / row.windows, row.milliseconds / rows[0].milliseconds);
        }
        measuredAny = measuredAny || !rows.empty();
    }
    if (!complete) {
        std::fputs("X11MaximizedRestoreBenchmark: a restore did not place every window\n", stderr);
    }
    benchmark::Shutdown();
    return measuredAny && complete ? 0 : 1;
}
