// The program's start-up on a private X11 test desktop (Xorg with the dummy
// driver, openbox, and a system tray, so that the program starts into the
// tray as on a user's desktop): the time from starting the tessarine program
// of this build until its profile store holds every window on the desktop,
// with no windows, 100 windows and 500 windows of 20 applications open.
//
// Each round starts the program once for each count, with a home and store
// of its own, and the clients of that count only while it runs; the figure is
// the median of the rounds, and the ratio the median of each round's ratio to
// its start with no windows, so that a change of the machine's load favours
// none of them. With no windows the start ends once the store holds the
// displays' profile. Each application is a small client of this program's
// own (started again with --client). Needs Xorg with the dummy driver and
// openbox; says so and exits when they are missing.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/ClientWindows.h"
#include "Support/Median.h"
#include "Support/StoreWatch.h"
#include "Support/TrayDesktop.h"
#include "TessarineProgram.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
constexpr int kApplications = 20;
constexpr int kWindowCounts[] = {0, 100, 500};
constexpr const char* kPrefix = "TessStart";

// Starts the program with `windows` windows open and returns the
// milliseconds until its store holds all of them; none when it did not
// within a minute or did not quit cleanly afterwards.
std::optional<double> timeStartup(TestDesktop& desktop, int windows, int round) {
    std::optional<Clients> clients;
    if (windows > 0) {
        clients = startClients(desktop, kPrefix, kApplications, windows / kApplications);
        if (!clients) {
            return std::nullopt;
        }
    }
    const ProgramHome home(desktop,
                           "startup-" + std::to_string(windows) + "-" + std::to_string(round));
    StoreWatch store(programStorePath(home.path()), kPrefix);
    const auto started = Clock::now();
    std::optional<double> milliseconds;
    {
        Program program(home.environment(), home.path() / "output.txt");
        while (Clock::now() - started < std::chrono::minutes(1)) {
            const auto counts = store.poll();
            if (counts && counts->profiles > 0 && counts->windows >= windows) {
                milliseconds =
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        program.signal(SIGTERM);
        const Finished finished = program.wait(std::chrono::seconds(30));
        if (!finished.exited || finished.status != 0) {
            std::fprintf(stderr, "X11StartupBenchmark: the program did not quit cleanly\n%s\n",
                         finished.output.c_str());
            milliseconds.reset();
        }
    }
    if (!milliseconds) {
        std::fprintf(stderr, "X11StartupBenchmark: the store never held the %d windows\n", windows);
    }
    if (clients) {
        stopClients(desktop, *clients);
    }
    return milliseconds;
}

}  // namespace
}  // namespace tessarine::test

int main(int argc, char** argv) {
    using namespace tessarine::test;
    if (int status = 0; runClientMode(argc, argv, status)) {
        return status;
    }
    benchmark::Initialize(&argc, argv);
    int status = 0;
    const auto desktop = startTrayDesktop("X11StartupBenchmark", status);
    if (!desktop) {
        return status;
    }

    constexpr std::size_t kCounts = std::size(kWindowCounts);
    std::vector<std::vector<double>> times(kCounts);
    std::vector<std::vector<double>> ratios(kCounts);
    bool complete = true;
    for (int round = 0; round < kRounds && complete; ++round) {
        for (std::size_t i = 0; i < kCounts && complete; ++i) {
            const auto milliseconds = timeStartup(*desktop, kWindowCounts[i], round);
            complete = milliseconds.has_value();
            if (complete) {
                times[i].push_back(*milliseconds);
                ratios[i].push_back(*milliseconds / times[0].back());
            }
        }
    }
    if (complete) {
        std::printf("start-up until the store holds every window (median of %d rounds)\n", kRounds);
        std::printf("  %-36s %8s %8s %8s\n", "", "ms", "fastest", "/ none");
        for (std::size_t i = 0; i < kCounts; ++i) {
            const std::string name = kWindowCounts[i] == 0
                                         ? std::string("no windows")
                                         : std::to_string(kWindowCounts[i]) + " windows of " +
                                               std::to_string(kApplications) + " applications";
            std::printf("  %-36s %8.1f %8.1f %8.2f\n", name.c_str(), median(times[i]),
                        *std::min_element(times[i].begin(), times[i].end()), median(ratios[i]));
        }
    }
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
