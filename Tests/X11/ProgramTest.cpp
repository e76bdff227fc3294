// The tessarine program as a user runs it, in this build (with the
// sanitizers when the build has them): started without an X server, quit by
// signal while windows keep moving, and asked to reopen while another
// program locks its store.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/StoreTestSupport.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TessarineProgram.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

// What a sanitizer prints when it finds a fault or a leak.
bool hasSanitizerReport(const std::string& output) {
    return output.find("Sanitizer") != std::string::npos ||
           output.find("runtime error:") != std::string::npos;
}

// Regression: without an X server the program aborted (status 134) with Qt's
// advice to reinstall it.
TEST(ProgramWithoutDisplayTest, SaysNoXDisplayIsReachableAndExitsWithFailure) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessarine-nodisplay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const std::map<std::string, std::string> base{{"HOME", folder.string()},
                                                  {"XDG_RUNTIME_DIR", folder.string()},
                                                  {"QT_QPA_PLATFORM", "xcb"}};
    // No DISPLAY at all, and a display number where no server listens.
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(":4093")}) {
        std::map<std::string, std::string> environment = base;
        if (display) {
            environment["DISPLAY"] = *display;
        }
        Program program(environment, folder / "output.txt");
        const Finished finished = program.wait(30s);
        SCOPED_TRACE(display.value_or("unset"));
        ASSERT_TRUE(finished.exited) << finished.output;
        EXPECT_EQ(finished.status, EXIT_FAILURE);
        EXPECT_NE(finished.output.find("no X display is reachable"), std::string::npos)
            << finished.output;
        EXPECT_EQ(finished.output.find("reinstall"), std::string::npos) << finished.output;
        EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
    }
    std::filesystem::remove_all(folder);
}

// Regression: without HOME the program put its files below /tmp, where
// another user can make the folders first, or below the working folder.
TEST(ProgramWithoutHomeTest, SaysItFindsNoHomeFolderAndExitsWithFailure) {
    // A user the password database does not know, so it gives no home either.
    constexpr uid_t kUnknownUser = 54321;
    if (::geteuid() != 0 || ::getpwuid(kUnknownUser) != nullptr) {
        GTEST_SKIP() << "needs root and a user id without a password entry";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessarine-nohome-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("relative/home")}) {
        SCOPED_TRACE(home.value_or("unset"));
        std::map<std::string, std::string> environment{{"QT_QPA_PLATFORM", "xcb"}};
        if (home) {
            environment["HOME"] = *home;
        }
        Program program(environment, folder / "output.txt", kUnknownUser);
        const Finished finished = program.wait(30s);
        ASSERT_TRUE(finished.exited) << finished.output;
        EXPECT_EQ(finished.status, EXIT_FAILURE);
        EXPECT_NE(finished.output.find("tessarine: cannot find the home folder"), std::string::npos)
            << finished.output;
        EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
    }
    std::filesystem::remove_all(folder);
}

// Asks the running instance to reopen, as a second start does, and says
// whether its answer arrived within `timeout` of asking.
bool answersReopen(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, "reopen\n", 7) == 7) {
        while (answer.size() < 3) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
                break;
            }
            char buffer[8];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer.rfind("ok\n", 0) == 0;
}

// The program on the test desktop, with a home and XDG folders of its own.
class ProgramTest : public DesktopTest {
  protected:
    std::filesystem::path home() const { return desktop->directory() / "program"; }

    std::filesystem::path storePath() const { return programStorePath(home()); }

    std::map<std::string, std::string> environment() const {
        return programEnvironment(*desktop, home());
    }

    std::unique_ptr<Program> start() {
        return std::make_unique<Program>(environment(), home() / "output.txt");
    }

    // The saved frame of the class's first window, read from the store file
    // as a user would; none while the program has not saved it.
    std::optional<Rect> savedFrame(const std::string& className) const {
        if (!std::filesystem::exists(storePath())) {
            return std::nullopt;
        }
        std::string wanted = className;
        std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::tolower);
        try {
            SQLiteStore store(storePath().string());
            for (const ProfileSummary& summary : store.allProfiles()) {
                for (const WindowState& state : store.windowStates(summary.profile.id)) {
                    std::string id = state.bundleId;
                    std::transform(id.begin(), id.end(), id.begin(), ::tolower);
                    if (id == wanted && state.windowIndex == 0) {
                        return state.frame();
                    }
                }
            }
        } catch (const std::exception&) {
            // Still being created by the program.
        }
        return std::nullopt;
    }

    std::string logText() const { return fileText(home() / "state" / "tessarine" / "log.jsonl"); }
};

// Regression: a FIFO as the settings file or the autostart entry stopped
// start-up for good (the autostart one even past SIGTERM), and a link to
// /dev/zero there took the memory to 2 to 3 GB in 12 s.
TEST_F(ProgramTest, StartsAndQuitsWhenItsSettingsAndAutostartEntryAreNoFiles) {
    const auto fifo = [](const std::filesystem::path& path) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
    const auto device = [](const std::filesystem::path& path) {
        std::filesystem::create_symlink("/dev/zero", path);
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> settings, autostart;
    } arrangements[] = {{"fifo settings, device entry", fifo, device},
                        {"device settings, fifo entry", device, fifo}};
    for (const auto& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        std::filesystem::remove_all(home());
        const auto settings = home() / "config" / "tessarine" / "defaults.json";
        const auto entry = home() / "config" / "autostart" / "tessarine.desktop";
        for (const auto& file : {settings, entry}) {
            std::filesystem::create_directories(file.parent_path());
        }
        arrangement.settings(settings);
        arrangement.autostart(entry);

        auto program = start();
        const std::string started = "Accessibility already trusted, completing setup";
        const std::string settingsLine =
            "The settings file " + settings.string() + " is not a regular file - moved aside";
        const std::string entryLine = "The autostart entry " + entry.string() +
                                      " is not a regular file - read as not registered";
        EXPECT_TRUE(TestDesktop::waitUntil(
            [&] {
                const std::string log = logText();
                return log.find(started) != std::string::npos &&
                       log.find(settingsLine) != std::string::npos &&
                       log.find(entryLine) != std::string::npos;
            },
            30s))
            << logText() << fileText(home() / "output.txt");
        const long peak = program->peakKilobytes();
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, 1024 * 1024) << "kilobytes";
        program->signal(SIGTERM);
        const Finished finished = program->wait(60s);
        ASSERT_TRUE(finished.exited) << "killed by a signal or hung\n" << finished.output;
        EXPECT_EQ(finished.status, 0) << finished.output;
        EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
    }
}

// While another program held an exclusive lock on the store, every display
// change held the main thread for 6 to 12 s (recording the displays waited
// for the store behind a flush, each for the busy timeout): the tray, the
// settings and a second start stopped answering, and a second start gave up
// ("does not answer", exit 1).
TEST_F(ProgramTest, ASecondStartIsAnsweredWhileTheStoreIsLockedAcrossADisplayChange) {
    ASSERT_TRUE(desktop->startXterm("TessLocked", "locked"));
    auto program = start();
    const std::filesystem::path socket = home() / "runtime" / "tessarine.sock";
    ASSERT_TRUE(TestDesktop::waitUntil(
        [&] { return savedFrame("TessLocked") && answersReopen(socket, 1s); }, 30s))
        << fileText(home() / "output.txt");

    {
        testing::RawDatabase lock(storePath().string());
        lock.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
        ASSERT_TRUE(desktop->attachOutput(1, 1280, 1024, 2048, 0, std::nullopt));
        // Asked again and again until the change has settled, its restore has
        // completed and what follows it has met the lock for longer than the
        // store's busy timeout.
        std::optional<std::chrono::steady_clock::time_point> completedAt;
        int asked = 0;
        while (!completedAt || std::chrono::steady_clock::now() - *completedAt < 5s) {
            ASSERT_TRUE(answersReopen(socket, 1s))
                << "no answer within a second, request " << asked << "\n"
                << logText();
            ++asked;
            if (!completedAt && logText().find("(displayChange): saved=") != std::string::npos) {
                completedAt = std::chrono::steady_clock::now();
            }
            ASSERT_LT(asked, 200) << "the display change was never restored\n" << logText();
            std::this_thread::sleep_for(200ms);
        }
        // The second start itself is answered and ends at once.
        Program second(environment(), home() / "second.txt");
        const Finished finished = second.wait(30s);
        EXPECT_TRUE(finished.exited && finished.status == 0) << finished.output;
        lock.exec("ROLLBACK");
    }

    program->signal(SIGTERM);
    const Finished finished = program->wait(60s);
    ASSERT_TRUE(finished.exited) << finished.output;
    EXPECT_EQ(finished.status, 0) << finished.output;
    EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
}

// The first opening of the store at start-up waited on the main thread for a
// lock another program held, up to the store's busy timeout: meanwhile the
// tray, the settings and a second start went unanswered.
TEST_F(ProgramTest, ASecondStartIsAnsweredWhileTheFirstOpeningWaitsForALockedStore) {
    std::filesystem::create_directories(storePath().parent_path());
    { SQLiteStore seeded(storePath().string()); }
    testing::RawDatabase lock(storePath().string());
    lock.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    auto program = start();
    const std::filesystem::path socket = home() / "runtime" / "tessarine.sock";
    const auto logged = [&](const std::string& line) {
        return logText().find(line) != std::string::npos;
    };
    const std::string gaveUp = "Failed to open SQLite store at ";
    // Asked once set-up has begun, until an answer comes before the first
    // opening has given up on the lock; the lock is held until it has.
    bool answeredWhileWaiting = false;
    ASSERT_TRUE(TestDesktop::waitUntil(
        [&] {
            if (!logged("Accessibility already trusted, completing setup")) {
                return false;
            }
            if (!answeredWhileWaiting && !logged(gaveUp)) {
                answeredWhileWaiting = answersReopen(socket, 1s) && !logged(gaveUp);
            }
            return logged(gaveUp);
        },
        30s))
        << logText() << fileText(home() / "output.txt");
    EXPECT_TRUE(answeredWhileWaiting) << logText();
    lock.exec("ROLLBACK");
    EXPECT_TRUE(TestDesktop::waitUntil([&] { return logged("Opened SQLite store at "); }, 30s))
        << logText();
    program->signal(SIGTERM);
    const Finished finished = program->wait(60s);
    ASSERT_TRUE(finished.exited) << finished.output;
    EXPECT_EQ(finished.status, 0) << finished.output;
    EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
}

// How the program is asked to end, and the status it must end with.
struct QuitRoute {
    const char* name;
    int signal;  // 0: the X server goes away
    int status;
};

class ProgramQuitTest : public ProgramTest, public ::testing::WithParamInterface<QuitRoute> {};

// Regression: quitting ran exit() while the capture, registration and
// watchdog threads still used tables that exit() destroys (a use-after-free in
// most quits under AddressSanitizer, and a hang), and a signal ended the
// program at once, losing the moves of the last seconds. Every road out now
// stops the engines in order and saves the moves captured so far; the X
// server going away ends it through Qt's exit(1), which takes the same stop.
TEST_P(ProgramQuitTest, QuitsCleanlyUnderMovesAndKeepsTheCapturedMoves) {
    const QuitRoute route = GetParam();
    const auto window = desktop->startXterm("TessQuit", "quit");
    const auto other = desktop->startXterm("TessBusy", "busy");
    ASSERT_TRUE(window && other);
    // Far from where the moves below take it, so the saved frame tells them apart.
    ASSERT_EQ(desktop
                  ->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*window), "-e",
                         "0,1500,900,-1,-1"})
                  .exitCode,
              0);

    auto program = start();
    std::optional<Rect> snapshot;
    ASSERT_TRUE(TestDesktop::waitUntil(
        [&] { return (snapshot = savedFrame("TessQuit")) && savedFrame("TessBusy"); }, 30s))
        << fileText(home() / "output.txt");
    ASSERT_GE(snapshot->x, 1000);
    // Capture observes moves only once its observers are registered, which
    // comes after the snapshot: a move saved once it rests shows they are. A
    // move made before that goes unseen, so one is made again each second,
    // each to another place still far from the moves below.
    int confirming = 0;
    auto nextMove = std::chrono::steady_clock::now();
    ASSERT_TRUE(TestDesktop::waitUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= nextMove) {
                const int x = 1300 + 10 * (confirming++ % 10);
                desktop->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*window), "-e",
                              "0," + std::to_string(x) + ",850,-1,-1"});
                nextMove = std::chrono::steady_clock::now() + 1s;
            }
            const auto saved = savedFrame("TessQuit");
            return saved && saved->x != snapshot->x;
        },
        30s))
        << "capture never saved a move\n"
        << logText();

    // Both windows move without pause until the end; one burst of a window is
    // written only once it rests (or after 5 s), so the moves of these 3.5 s
    // reach the store only through the quit.
    const std::string moves = "while :; do for x in $(seq 200 10 600); do wmctrl -i -r " +
                              std::to_string(*window) + " -e 0,$x,300,-1,-1; wmctrl -i -r " +
                              std::to_string(*other) + " -e 0,$((x + 100)),500,-1,-1; done; done";
    const pid_t mover = desktop->startClient({"/bin/bash", "-c", moves});
    std::this_thread::sleep_for(3500ms);
    if (route.signal != 0) {
        program->signal(route.signal);
    } else {
        desktop->stopServer();
    }
    const Finished finished = program->wait(60s);
    desktop->stopClient(mover);

    ASSERT_TRUE(finished.exited) << "killed by a signal or hung\n" << finished.output;
    EXPECT_EQ(finished.status, route.status) << finished.output;
    EXPECT_FALSE(hasSanitizerReport(finished.output)) << finished.output;
    const auto saved = savedFrame("TessQuit");
    ASSERT_TRUE(saved);
    EXPECT_LT(saved->x, 800) << "the moves before the quit were not saved";
    EXPECT_NE(logText().find("Quitting: capture and restores stopped"), std::string::npos);
    if (route.signal != 0) {
        EXPECT_NE(logText().find(std::string("Received ") + route.name), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ProgramQuitTest,
                         ::testing::Values(QuitRoute{"SIGTERM", SIGTERM, 0},
                                           QuitRoute{"SIGINT", SIGINT, 0},
                                           QuitRoute{"ServerGone", 0, 1}),
                         [](const ::testing::TestParamInfo<QuitRoute>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessarine::test
