/*
 * Starts the benchmarks' test desktop, reporting through `status` why it cannot, and builds each
 * program start's home, whose environment points XDG_RUNTIME_DIR at a private folder in memory
 * when one can be made.
 */
#include "TrayDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "TessarineProgram.h"

namespace tessarine::test {

std::unique_ptr<TestDesktop> startTrayDesktop(const char* name, int& status) {
    // Zero by default, so missing Xorg or openbox ends the benchmark without failure.
    status = 0;
    if (!TestDesktop::isAvailable()) {
        std::printf("%s: Xorg with the dummy driver and openbox are not installed\n", name);
        return nullptr;
    }
    std::string error;
    auto desktop = TestDesktop::start(error);
    if (!desktop) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        status = 1;
        return nullptr;
    }
    desktop->becomeTrayManager();
    return desktop;
}

ProgramHome::ProgramHome(const TestDesktop& desktop, const std::string& name)
    : path_(desktop.directory() / name), environment_(programEnvironment(desktop, path_)) {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    // Without /dev/shm, runtime_ stays empty: the environment keeps its default and the destructor
    // removes nothing.
    if (!std::filesystem::is_directory(memory, error)) {
        return;
    }
    // The pid and `name` keep folders of concurrent runs and homes apart.
    runtime_ = memory / ("tessarine-benchmark-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(runtime_, error);
    if (error || ::chmod(runtime_.c_str(), 0700) != 0) {
        // Cleared, so the destructor skips it and no override is set.
        runtime_.clear();
        return;
    }
    environment_["XDG_RUNTIME_DIR"] = runtime_.string();
}

ProgramHome::~ProgramHome() {
    if (!runtime_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(runtime_, error);
    }
}

}  // namespace tessarine::test
