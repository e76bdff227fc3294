// The Profiles tab over years of profiles: 10, 1,000 and 3,000 profiles of
// 50 saved windows and one display each. For each size, in one run: the
// main thread's time to open the tab (build, lay out and paint), of a
// 2-second refresh that finds nothing changed and of one after a window of
// the profile in use moved (the reads themselves run on the store queue),
// the process's CPU use while the tab stays open and idle, and the memory
// the process holds before the tab opened, while it is open and after its
// window closed.
//
// Runs the widgets on Qt's offscreen platform with the application's real
// queues and timers (QtDispatch); the rest of the desktop is simulated.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Sim/SimDesktop.h"
#include "Platform/X11/QtDispatch.h"
#include "Platform/X11/SystemClock.h"
#include "Support/Median.h"
#include "Support/StoreFill.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {
namespace {

using test::median;

constexpr int kWindowsPerProfile = 50;
constexpr int kIdleSeconds = 10;
constexpr int kRefreshRounds = 5;

double threadCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Resident memory of the process, in megabytes.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void pumpFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(duration.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// A new store file of `profiles` profiles with their windows and a display
// each (the warm-up round's file is written afresh).
std::string makeStore(const std::filesystem::path& folder, int profiles) {
    const std::string path = (folder / ("profiles-" + std::to_string(profiles) + ".db")).string();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + suffix);
    }
    { SQLiteStore migrated(path); }
    const double now = static_cast<double>(::time(nullptr));
    // One profile a day, back over the years.
    test::fillStore(path, test::StoreFill{.profiles = profiles,
                                          .windowsPerProfile = kWindowsPerProfile,
                                          .pinnedEvery = 50,
                                          .firstUsedAt = now - 3600,
                                          .usedAtStep = -86400.0,
                                          .withDisplay = true});
    return path;
}

struct Figures {
    int profiles = 0;
    double openMs = 0;                // main thread
    double unchangedRefreshMs = 0;    // main thread, median
    double changedRefreshMs = 0;      // main thread, median
    double changedRefreshWallMs = 0;  // until applied, with the read; median
    double idleCpuPercent = 0;        // whole process, of one core
    double memoryBeforeMb = 0;
    double memoryOpenMb = 0;
    double memoryClosedMb = 0;
};

struct RefreshCost {
    double mainThreadMs = 0;
    double wallMs = 0;
};

// One refresh as the timer runs it: the main thread's time until its result
// was applied and drawn (thread time: waiting for the read on the store
// queue costs none), and the time that took.
RefreshCost refreshOnce(ProfilesSettingsView& view) {
    const double start = threadCpuMilliseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    view.refresh();
    // Sleeps until the read's result is posted back (the overload with a
    // time limit would spin instead).
    while (view.isRefreshing()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    return {threadCpuMilliseconds() - start,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count()};
}

// `idle` false skips the idle period (for the warm-up round).
Figures measure(const std::filesystem::path& folder, int profiles, bool idle = true) {
    Figures figures;
    figures.profiles = profiles;
    SQLiteStore store(makeStore(folder, profiles));
    AppState state(
        false, [] {}, [] {});
    state.setStore(&store, AppEnvironment::platform().dispatch.makeSerialQueue(
                               "benchmark.store", QualityOfService::userInitiated));
    pumpFor(std::chrono::milliseconds(200));
    figures.memoryBeforeMb = residentMegabytes();

    QWidget window;
    window.resize(640, 420);
    QVBoxLayout* layout = new QVBoxLayout(&window);
    const double openStart = threadCpuMilliseconds();
    auto* view = new ProfilesSettingsView(state);
    layout->addWidget(view);
    window.show();
    // The read runs on the store queue: the main thread sleeps until its
    // answer is posted back, then shows it.
    while (view->isWaitingForStore()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    figures.openMs = threadCpuMilliseconds() - openStart;
    if (view->profiles().size() != static_cast<std::size_t>(profiles)) {
        throw std::runtime_error("the tab shows " + std::to_string(view->profiles().size()) +
                                 " profiles of " + std::to_string(profiles));
    }

    std::vector<double> unchanged;
    std::vector<double> changed;
    std::vector<double> changedWall;
    const RowId moved = store.upsertProfile("fingerprint-" + std::to_string(profiles / 2), "").id;
    for (int round = 0; round < kRefreshRounds; ++round) {
        unchanged.push_back(refreshOnce(*view).mainThreadMs);
        store.saveWindowState(moved, WindowStateInput{"org.example.app1", 0, "Title",
                                                      Rect{10.0 + round, 20, 800, 600}, 0, 1});
        const RefreshCost cost = refreshOnce(*view);
        changed.push_back(cost.mainThreadMs);
        changedWall.push_back(cost.wallMs);
    }
    figures.unchangedRefreshMs = median(unchanged);
    figures.changedRefreshMs = median(changed);
    figures.changedRefreshWallMs = median(changedWall);

    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    pumpFor(idle ? std::chrono::seconds(kIdleSeconds) : std::chrono::seconds(0));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    figures.idleCpuPercent = 100 * (processCpuSeconds() - cpuStart) / wall;
    figures.memoryOpenMb = residentMegabytes();

    window.close();
    QCoreApplication::processEvents();
    pumpFor(std::chrono::milliseconds(200));
    figures.memoryClosedMb = residentMegabytes();
    return figures;
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
    using namespace tessarine;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    SimDesktop desktop;
    QtDispatch dispatch;
    SystemClock clock;
    const Platform simulated = desktop.platform();
    Platform platform{simulated.accessibility,
                      simulated.skyLight,
                      simulated.displays,
                      simulated.windowList,
                      simulated.workspace,
                      dispatch,
                      clock,
                      simulated.userDefaults,
                      simulated.log,
                      simulated.loginService,
                      simulated.notifications,
                      simulated.resources};
    AppEnvironment::install(platform);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessarine-tab-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The first tab of the process pays for the style, the fonts, the icons
    // and the date formatters: a round that is not counted.
    measure(folder, 10, false);
    std::vector<Figures> all;
    for (const int profiles : {10, 1000, 3000}) {
        all.push_back(measure(folder, profiles));
    }
    std::printf("Profiles tab, %d windows per profile (ms of the main thread unless said)\n",
                kWindowsPerProfile);
    std::printf(
        "  profiles    open  unchanged  changed  changed,wall  idle %%cpu  "
        "MB: before  open  closed\n");
    for (const Figures& f : all) {
        std::printf("  %8d %7.1f %10.2f %8.2f %13.1f %10.2f %11.1f %5.1f %7.1f\n", f.profiles,
                    f.openMs, f.unchangedRefreshMs, f.changedRefreshMs, f.changedRefreshWallMs,
                    f.idleCpuPercent, f.memoryBeforeMb, f.memoryOpenMb, f.memoryClosedMb);
    }
    const Figures& thousand = all[1];
    const Figures& threeThousand = all[2];
    std::printf(
        "  3,000 / 1,000: open %.2f, unchanged refresh %.2f, changed refresh %.2f (wall %.2f)\n",
        threeThousand.openMs / thousand.openMs,
        threeThousand.unchangedRefreshMs / thousand.unchangedRefreshMs,
        threeThousand.changedRefreshMs / thousand.changedRefreshMs,
        threeThousand.changedRefreshWallMs / thousand.changedRefreshWallMs);
    std::printf("  closed - before: 1,000 %+.1f MB, 3,000 %+.1f MB\n",
                thousand.memoryClosedMb - thousand.memoryBeforeMb,
                threeThousand.memoryClosedMb - threeThousand.memoryBeforeMb);

    dispatch.shutDown();
    AppEnvironment::uninstall();
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
