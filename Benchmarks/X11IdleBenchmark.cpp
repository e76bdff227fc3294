// The program's wake-ups while nothing happens, on a private X11 test
// desktop (Xorg with the dummy driver, openbox, and a system tray, so that
// the program starts into the tray as on a user's desktop): with 200 windows
// of 20 applications open and none of them moving, the tessarine program of
// this build is started, left to settle once its store holds every window,
// and then watched for a minute. A wake-up is a context switch, voluntary or
// not, of any of its threads, as /proc/<pid>/task/*/status counts them; the
// figure is their number per second, with the threads that woke most and the
// processor time the minute took.
//
// --idle-seconds=N watches for N seconds instead of 60. Each application is a
// small client of this program's own (started again with --client). Needs
// Xorg with the dummy driver and openbox; says so and exits when they are
// missing.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/ClientWindows.h"
#include "Support/StoreWatch.h"
#include "Support/TrayDesktop.h"
#include "TessarineProgram.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kApplications = 20;
constexpr int kWindowsPerApplication = 10;
constexpr int kWindows = kApplications * kWindowsPerApplication;
constexpr auto kSettle = std::chrono::seconds(10);
constexpr const char* kPrefix = "TessIdle";

// One thread of the program as /proc shows it at one moment.
struct ThreadSample {
    std::string name;
    long long switches = 0;  // voluntary and nonvoluntary context switches
};

long long statusField(const std::string& status, const char* field) {
    const auto at = status.find(field);
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + std::strlen(field));
}

// Every thread of `pid`, by thread id.
std::map<long, ThreadSample> sampleThreads(pid_t pid) {
    std::map<long, ThreadSample> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string status = fileText(entry.path() / "status");
        if (status.empty()) {
            continue;  // ended meanwhile
        }
        std::string name = fileText(entry.path() / "comm");
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        threads[std::atol(entry.path().filename().c_str())] =
            ThreadSample{name, statusField(status, "voluntary_ctxt_switches:") +
                                   statusField(status, "nonvoluntary_ctxt_switches:")};
    }
    return threads;
}

// The processor time `pid` has used, all threads, in seconds.
double cpuSeconds(pid_t pid) {
    std::istringstream stat(fileText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The name may hold spaces: the fields are counted from its closing ')'.
    std::getline(stat, field, ')');
    long long utime = 0;
    long long stime = 0;
    for (int index = 3; stat >> field; ++index) {
        if (index == 14) {
            utime = std::atoll(field.c_str());
        } else if (index == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int parseSeconds(int& argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0) {
            seconds = std::max(1, std::atoi(argv[i] + 15));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    return seconds;
}

}  // namespace
}  // namespace tessarine::test

int main(int argc, char** argv) {
    using namespace tessarine::test;
    if (int status = 0; runClientMode(argc, argv, status)) {
        return status;
    }
    const int seconds = parseSeconds(argc, argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    const auto desktop = startTrayDesktop("X11IdleBenchmark", status);
    if (!desktop) {
        return status;
    }
    const auto clients = startClients(*desktop, kPrefix, kApplications, kWindowsPerApplication);
    if (!clients) {
        return 1;
    }

    const ProgramHome home(*desktop, "idle");
    Program program(home.environment(), home.path() / "output.txt");
    StoreWatch store(programStorePath(home.path()), kPrefix);
    if (!TestDesktop::waitUntil(
            [&] {
                const auto counts = store.poll();
                return counts && counts->windows >= kWindows;
            },
            std::chrono::minutes(1))) {
        std::fprintf(stderr, "X11IdleBenchmark: the store never held the %d windows\n", kWindows);
        return 1;
    }
    std::this_thread::sleep_for(kSettle);

    const std::map<long, ThreadSample> before = sampleThreads(program.pid());
    const double cpuBefore = cpuSeconds(program.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::map<long, ThreadSample> after = sampleThreads(program.pid());
    const double cpu = cpuSeconds(program.pid()) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // Per thread; a thread started during the minute counts from zero, one
    // that ended took its switches with it (said below).
    std::vector<std::pair<long long, std::string>> woken;
    long long total = 0;
    for (const auto& [tid, sample] : after) {
        const auto earlier = before.find(tid);
        const long long count =
            sample.switches - (earlier == before.end() ? 0 : earlier->second.switches);
        total += count;
        woken.emplace_back(count, sample.name + " (" + std::to_string(tid) + ")");
    }
    const auto ended = std::count_if(before.begin(), before.end(), [&](const auto& entry) {
        return !after.contains(entry.first);
    });
    std::sort(woken.rbegin(), woken.rend());

    std::printf(
        "idle with %d windows of %d applications, nothing moving, %.0f s after %lld s "
        "to settle\n",
        kWindows, kApplications, elapsed, static_cast<long long>(kSettle.count()));
    std::printf("  wake-ups (context switches of all %zu threads): %lld, %.2f per second\n",
                after.size(), total, total / elapsed);
    std::printf("  processor time: %.3f s, %.3f %% of one core\n", cpu, 100 * cpu / elapsed);
    if (ended > 0) {
        std::printf("  %ld thread(s) ended during the watch; their switches are not counted\n",
                    static_cast<long>(ended));
    }
    std::printf("  threads that woke:\n");
    for (const auto& [count, name] : woken) {
        if (count > 0) {
            std::printf("    %-32s %6lld  %.2f/s\n", name.c_str(), count, count / elapsed);
        }
    }
    program.signal(SIGTERM);
    const Finished finished = program.wait(std::chrono::seconds(30));
    stopClients(*desktop, *clients);
    benchmark::Shutdown();
    if (!finished.exited || finished.status != 0) {
        std::fprintf(stderr, "X11IdleBenchmark: the program did not quit cleanly\n%s\n",
                     finished.output.c_str());
        return 1;
    }
    return 0;
}
