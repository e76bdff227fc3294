// The log window with 100,000 lines: what a filter change costs the main
// thread (re-filtering, the list's layout and the repaint of the rows on
// screen; the target is under 100 ms), and what a refresh costs, read
// included (the read runs off the main thread in the application).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <memory>
#include <string>

#include "Platform/Sim/SimDesktop.h"
#include "TessarineApp/Logs/LogViewerView.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace {

constexpr int kLines = 100000;

// A simulated desktop whose log holds kLines lines of the four categories,
// one in twenty an error, and a log window that has read them, on screen.
struct LogWindowFixture {
    LogWindowFixture() {
        const char* categories[] = {"capture", "apply", "app", "space"};
        for (int i = 0; i < kLines; ++i) {
            desktop.log().append({desktop.log().bootDate + std::chrono::milliseconds(i),
                                  tessarine::kAppBundleId, categories[i % 4], i % 20 == 0 ? 4 : 3,
                                  "Saved window 3 of org.example.Editor at 120,80 1280x800 (line " +
                                      std::to_string(i) + ")"});
        }
        view.resize(720, 460);
        view.show();
        desktop.runUntilIdle();
        QCoreApplication::processEvents();
    }
    ~LogWindowFixture() { tessarine::AppEnvironment::uninstall(); }

    tessarine::SimDesktop desktop;
    tessarine::Platform platform = desktop.platform();
    // Installed before the view, which reaches the platform as it is built.
    bool installed = (tessarine::AppEnvironment::install(platform), true);
    tessarine::LogViewerView view;
};

// Made on first use, gone before the application object (in main).
std::unique_ptr<LogWindowFixture> shared;

LogWindowFixture& fixture() {
    if (!shared) {
        shared = std::make_unique<LogWindowFixture>();
    }
    return *shared;
}

// Each iteration changes the category filter and lets the window lay out
// and paint, as the event loop would.
void BM_FilterChange100k(benchmark::State& state) {
    LogWindowFixture& f = fixture();
    const char* filters[] = {"app", tessarine::LogViewerView::kAllCategories};
    std::size_t next = 0;
    for (auto _ : state) {
        f.view.setCategoryFilter(filters[next++ % 2]);
        f.view.repaint();
        QCoreApplication::processEvents();
    }
    f.view.setCategoryFilter(tessarine::LogViewerView::kAllCategories);
}
BENCHMARK(BM_FilterChange100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ErrorsOnlyToggle100k(benchmark::State& state) {
    LogWindowFixture& f = fixture();
    bool errorsOnly = false;
    for (auto _ : state) {
        errorsOnly = !errorsOnly;
        f.view.setErrorsOnly(errorsOnly);
        f.view.repaint();
        QCoreApplication::processEvents();
    }
    f.view.setErrorsOnly(false);
}
BENCHMARK(BM_ErrorsOnlyToggle100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole refresh: the read (on a worker in the application) and the
// main thread's part, the new lines handed to the list and painted.
void BM_RefreshWithRead100k(benchmark::State& state) {
    LogWindowFixture& f = fixture();
    for (auto _ : state) {
        f.view.reload();
        f.desktop.runUntilIdle();
        f.view.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshWithRead100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
