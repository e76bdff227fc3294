/*
 * Runs the program under test as a child process with a chosen environment, sends its stdout and
 * stderr into a file, and reaps it. programEnvironment gives a test home whose XDG directories,
 * display and session bus point at the test desktop. Program forks and execs with that
 * environment. wait polls for the exit up to a timeout, killing the child on timeout, and returns
 * its status and output. The destructor kills and reaps a child not yet waited for.
 */
#include "TessarineProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "TestDesktop.h"

namespace tessarine::test {

std::map<std::string, std::string> programEnvironment(const TestDesktop& desktop,
                                                      const std::filesystem::path& home) {
    // XDG_RUNTIME_DIR must be private to its owner, hence mode 0700.
    std::filesystem::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
    return {{"DISPLAY", desktop.display()},
            {"DBUS_SESSION_BUS_ADDRESS", desktop.sessionBusAddress()},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_RUNTIME_DIR", (home / "runtime").string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"LANG", "C.UTF-8"}};
}

std::filesystem::path programStorePath(const std::filesystem::path& home) {
    return home / "data" / "Tessarine" / "profiles.db";
}

Program::Program(std::map<std::string, std::string> environment, std::filesystem::path outputFile,
                 std::optional<uid_t> user)
    : outputFile_(std::move(outputFile)) {
    for (const char* inherited : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
        if (const char* value = std::getenv(inherited)) {
            // try_emplace keeps any value the caller gave; these are copied from this process only
            // when absent.
            environment.try_emplace(inherited, value);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    // envp points into the strings of entries, so entries must stay alive until execve.
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string path = TESSARINE_EXECUTABLE;
    char* argv[] = {path.data(), nullptr};
    const int output = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    // In the child, SIGKILL follows the parent's death. Exit code 126 means dropping to the user
    // failed; 127 means execve failed.
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) {
            ::_exit(126);
        }
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(output);
}

Program::~Program() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Program::signal(int number) const {
    ::kill(pid_, number);
}

long Program::peakKilobytes() const {
    const std::string status = fileText("/proc/" + std::to_string(pid_) + "/status");
    const auto field = status.find("VmHWM:");
    // VmHWM is in kB: the offset 6 skips "VmHWM:" and atol skips the spaces. The result is -1 when
    // the field is missing.
    return field == std::string::npos ? -1 : std::atol(status.c_str() + field + 6);
}

Finished Program::wait(std::chrono::milliseconds timeout) {
    Finished result;
    int status = 0;
    const bool ended =
        TestDesktop::waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Marks the child as reaped, so the destructor does not kill or wait again.
    pid_ = -1;
    if (ended && WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    }
    result.output = fileText(outputFile_);
    return result;
}

}  // namespace tessarine::test
