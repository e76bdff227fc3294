// The tessarine program of this build, run as a user runs it: a process of
// its own with exactly the environment given, its output going to a file.
// Used by the program's own tests and by the benchmarks that time it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tessarine::test {

class TestDesktop;

struct Finished {
    bool exited = false;  // false: killed by a signal, or still running at the deadline
    int status = -1;
    std::string output;
};

// What the program is started with on `desktop`: a home of its own at `home`
// with its XDG folders inside, the desktop's session bus and Qt's X11
// platform. Makes the runtime folder, private as a session's is.
std::map<std::string, std::string> programEnvironment(const TestDesktop& desktop,
                                                      const std::filesystem::path& home);

// Where the program keeps its profile store below `home`.
std::filesystem::path programStorePath(const std::filesystem::path& home);

// Runs the program with exactly `environment` (plus the sanitizer settings
// and PATH of this process), its output going to `outputFile`; kills it when
// destroyed while it still runs.
class Program {
  public:
    // `user`: the user it runs as (root may choose); this process's own when none.
    Program(std::map<std::string, std::string> environment, std::filesystem::path outputFile,
            std::optional<uid_t> user = std::nullopt);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;

    // The most memory the program has held so far, in kilobytes (VmHWM); -1
    // when it cannot be read.
    long peakKilobytes() const;

    // Waits for the program to end; a program still running at the deadline
    // counts as hung and is killed.
    Finished wait(std::chrono::milliseconds timeout);

  private:
    std::filesystem::path outputFile_;
    pid_t pid_ = -1;
};

}  // namespace tessarine::test
