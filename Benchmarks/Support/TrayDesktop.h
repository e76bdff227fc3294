// The test desktop of the benchmarks that run the tessarine program: Xorg
// with the dummy driver, openbox, and a system tray, so that the program
// starts into the tray as on a user's desktop; and a home of its own for each
// start of the program.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "TestDesktop.h"

namespace tessarine::test {

// The desktop; null when it cannot run, with the exit status the benchmark
// `name` ends with in `status` (0 when Xorg or openbox is not installed,
// said on standard output; 1 when the desktop failed to start).
std::unique_ptr<TestDesktop> startTrayDesktop(const char* name, int& status);

// A home for one start of the program below the desktop's folder. Its
// runtime folder lies in memory (/dev/shm) where the system has it, as a
// session's $XDG_RUNTIME_DIR does: the instance lock there is synced to disk
// on creation, which on a busy disk would time the disk. Removed with it.
class ProgramHome {
  public:
    ProgramHome(const TestDesktop& desktop, const std::string& name);
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::map<std::string, std::string>& environment() const { return environment_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path runtime_;
    std::map<std::string, std::string> environment_;
};

}  // namespace tessarine::test
