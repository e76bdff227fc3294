// The backend's files: the typed defaults file, the JSON-lines log store and
// the autostart entry, each in a private temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Platform/X11/JsonLinesLog.h"
#include "Platform/X11/JsonUserDefaults.h"
#include "Platform/X11/XdgLoginService.h"
#include "TestDesktop.h"

namespace tessarine {
namespace {

using test::fileText;

class BackendFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(BackendFilesTest, DefaultsKeepTheirTypesAcrossReloadsInAPrivateFile) {
    const auto file = folder / "tessarine" / "defaults.json";
    const Date date = dateFromSecondsSince1970(1765700000.25);
    const PlatformValue nested = PlatformValue::dictionary(
        {{"list", PlatformValue::array({PlatformValue::integer(1), PlatformValue::string("x")})}});
    {
        JsonUserDefaults defaults(file);
        defaults.setBool("general.showInDock", true);
        defaults.setString("settings.languageOverride", "fa \"quoted\"\n");
        defaults.setDate("watchdog.lastHealthyCaptureAt", date);
        defaults.set("big", PlatformValue::integer(9007199254740993));  // beyond 2^53
        defaults.set("real", PlatformValue::real(0.5));
        defaults.set("nested", nested);
        defaults.setBool("gone", true);
        defaults.removeObject("gone");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    JsonUserDefaults reloaded(file);
    EXPECT_TRUE(reloaded.boolForKey("general.showInDock"));
    EXPECT_EQ(reloaded.stringForKey("settings.languageOverride"), "fa \"quoted\"\n");
    EXPECT_EQ(reloaded.dateForKey("watchdog.lastHealthyCaptureAt"), date);
    EXPECT_EQ(reloaded.object("big"), PlatformValue::integer(9007199254740993));
    EXPECT_EQ(reloaded.object("real"), PlatformValue::real(0.5));
    EXPECT_EQ(reloaded.object("nested"), nested);
    EXPECT_FALSE(reloaded.object("gone"));
    // A date is not a text, a text not a Boolean.
    EXPECT_FALSE(reloaded.stringForKey("watchdog.lastHealthyCaptureAt"));
    EXPECT_FALSE(reloaded.boolForKey("settings.languageOverride"));
}

TEST_F(BackendFilesTest, AMalformedDefaultsFileIsMovedAsideNotLost) {
    const auto file = folder / "defaults.json";
    const std::string garbage = "{\"values\": {\"a\": ";
    std::ofstream(file) << garbage;
    JsonUserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("a"));
    EXPECT_EQ(fileText(folder / "defaults.json.corrupt"), garbage);
    defaults.setBool("a", true);
    EXPECT_TRUE(JsonUserDefaults(file).boolForKey("a"));
    // A second damaged file is kept beside the first, not over it.
    std::ofstream(file) << "[]";
    EXPECT_FALSE(JsonUserDefaults(file).object("a"));
    EXPECT_EQ(fileText(folder / "defaults.json.corrupt"), garbage);
    EXPECT_EQ(fileText(folder / "defaults.json.corrupt.1"), "[]");

    // One bad entry is skipped; its neighbours load.
    std::ofstream(file) << R"({"values": {"ok": {"type": "bool", "value": true},
                                         "bad": {"type": "date", "value": "soon"}}})";
    JsonUserDefaults partly(file);
    EXPECT_TRUE(partly.boolForKey("ok"));
    EXPECT_FALSE(partly.object("bad"));
}

TEST_F(BackendFilesTest, LogLinesReadBackForThisProcessAndStayBounded) {
    JsonLinesLog log(folder / "state", 4096);
    log.write("org.tessarine.Tessarine", "capture", OSLogType::error,
              "title \"with quotes\"\nand a second line");
    log.write("other.subsystem", "x", OSLogType::info, "not ours");
    log.write("org.tessarine.Tessarine", "apply", OSLogType::debug, "second");

    const OSLogReadResult read = log.entriesSinceBoot("org.tessarine.Tessarine");
    EXPECT_FALSE(read.error);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].message, "title \"with quotes\"\nand a second line");
    EXPECT_EQ(read.entries[0].category, "capture");
    EXPECT_EQ(read.entries[0].level, static_cast<std::int32_t>(OSLogEntryLevel::error));
    EXPECT_EQ(read.entries[1].level, static_cast<std::int32_t>(OSLogEntryLevel::debug));

    // A line of an earlier process that had this pid in this boot is not ours.
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    std::ofstream(log.currentFile(), std::ios::app)
        << R"({"boot":")" << boot << R"(","pid":)" << ::getpid()
        << R"(,"start":"1","subsystem":"org.tessarine.Tessarine","category":"capture",)"
        << R"("level":3,"message":"earlier process","time":1})"
        << "\n";
    EXPECT_EQ(log.entriesSinceBoot("org.tessarine.Tessarine").entries.size(), 2u);

    // Garbage lines (another writer, a torn line) are skipped.
    std::ofstream(log.currentFile(), std::ios::app) << "{not json\n";
    for (int i = 0; i < 200; ++i) {
        log.write("org.tessarine.Tessarine", "bulk", OSLogType::info, "line " + std::to_string(i));
    }
    std::error_code ignored;
    const auto total = std::filesystem::file_size(log.currentFile(), ignored) +
                       std::filesystem::file_size(log.previousFile(), ignored);
    EXPECT_LE(total, 4096u);
    const auto recent = log.entriesSinceBoot("org.tessarine.Tessarine");
    ASSERT_FALSE(recent.entries.empty());
    EXPECT_EQ(recent.entries.back().message, "line 199");

    // One huge message (letters of two bytes, control characters that escape
    // to six) is cut to fit, at a letter's boundary, and says so.
    std::string huge;
    for (int i = 0; i < 20000; ++i) {
        huge += i % 2 == 0 ? "\xC3\xA9" : "\x01";
    }
    log.write("org.tessarine.Tessarine", "bulk", OSLogType::info, huge);
    const auto afterHuge = std::filesystem::file_size(log.currentFile(), ignored) +
                           std::filesystem::file_size(log.previousFile(), ignored);
    EXPECT_LE(afterHuge, 4096u);
    const auto cut = log.entriesSinceBoot("org.tessarine.Tessarine");
    ASSERT_FALSE(cut.entries.empty());
    const std::string& message = cut.entries.back().message;
    ASSERT_TRUE(message.ends_with("\u2026"));
    const std::string kept = message.substr(0, message.size() - std::string("\u2026").size());
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(huge.starts_with(kept));

    // A store that is there but cannot be read is an error, not an empty log.
    std::filesystem::remove(log.previousFile());
    std::filesystem::create_directory(log.previousFile());
    const auto unreadable = log.entriesSinceBoot("org.tessarine.Tessarine");
    EXPECT_TRUE(unreadable.error);
    EXPECT_TRUE(unreadable.entries.empty());
}

// The messages of `entries`, in order.
std::vector<std::string> messagesOf(const OSLogReadResult& read) {
    std::vector<std::string> messages;
    for (const OSLogEntry& entry : read.entries) {
        messages.push_back(entry.message);
    }
    return messages;
}

// Appends `bytes` of zeros without writing them (a hole), then `text`.
void appendHoleThen(const std::filesystem::path& path, std::uint64_t bytes,
                    const std::string& text) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + bytes);
    std::ofstream(path, std::ios::app) << text;
}

TEST_F(BackendFilesTest, AHugeOldLogIsReadOnlyAtItsTail) {
    // Regression: a 1.25 GB log left by an older build was read whole while
    // every writer, the main thread among them, waited for the store.
    JsonLinesLog log(folder, 8 * 1024 * 1024);
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "early");
    std::string firstLine;
    std::getline(std::ifstream(log.currentFile()), firstLine);
    std::string copied = firstLine;
    copied.replace(copied.find("early"), 5, "copied");
    appendHoleThen(log.currentFile(), 1250ull * 1000 * 1000, "\n" + copied + "\n");
    // The next line rotates the huge file into the previous generation.
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "late");
    ASSERT_GT(std::filesystem::file_size(log.previousFile()), 1250ull * 1000 * 1000);

    const OSLogReadResult read = log.entriesSinceBoot("org.tessarine.Tessarine");
    EXPECT_FALSE(read.error);
    EXPECT_EQ(messagesOf(read), (std::vector<std::string>{"copied", "late"}));
}

// What `work` gave back in a child process, and how much the child's memory
// grew meanwhile; `ended` false when it had not ended after 20 s.
struct ChildRun {
    bool ended = false;
    std::string text;
    long grownKilobytes = -1;
};

// Runs `work` in a child process, so that a read that waits for good or
// fills the memory fails the test instead of taking it down. The child's
// peak starts from what it shares with this process, whatever earlier tests
// here took.
ChildRun runInChild(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peakBefore = usage.ru_maxrss;
        const std::string text = work();
        ::getrusage(RUSAGE_SELF, &usage);
        const long grown = usage.ru_maxrss - peakBefore;
        [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], &grown, sizeof grown);
        written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    int status = 0;
    run.ended = test::TestDesktop::waitUntil(
        [&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(20));
    if (!run.ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (::read(pipeEnds[0], &run.grownKilobytes, sizeof run.grownKilobytes) ==
        static_cast<ssize_t>(sizeof run.grownKilobytes)) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            run.text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeEnds[0]);
    return run;
}

TEST_F(BackendFilesTest, AnOverlongLineIsSkippedWithoutBeingHeld) {
    // Regression: one 300 MB line was read into memory whole (and copied),
    // taking the process to about 1 GB.
    JsonLinesLog log(folder, 1ull << 30);
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "before");
    std::ofstream(log.currentFile(), std::ios::app) << R"({"message":")";
    appendHoleThen(log.currentFile(), 300ull * 1000 * 1000, "\"}\n");
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "after");

    const OSLogReadResult read = log.entriesSinceBoot("org.tessarine.Tessarine");
    EXPECT_FALSE(read.error);
    EXPECT_EQ(messagesOf(read), (std::vector<std::string>{"before", "after"}));

    // Memory is measured on a read in a child process. (None of the lines
    // are the child's own; the file is read all the same.)
    const ChildRun childRead = runInChild([&] {
        return std::string(log.entriesSinceBoot("org.tessarine.Tessarine").error ? "failed"
                                                                                 : "read");
    });
    ASSERT_TRUE(childRead.ended);
    EXPECT_EQ(childRead.text, "read");
    // The line alone would add 300 MB.
    EXPECT_GE(childRead.grownKilobytes, 0);
    EXPECT_LT(childRead.grownKilobytes, 64 * 1024);
}

TEST_F(BackendFilesTest, ALogPathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // Regression: a FIFO in place of log.jsonl made the first write (at
    // start-up) wait for a reader for good, and a read wait for a writer.
    JsonLinesLog log(folder, 4096);
    ASSERT_EQ(::mkfifo(log.currentFile().c_str(), 0600), 0);
    const auto finishes = [&](auto work) {
        auto done = std::async(std::launch::async, work);
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
            return true;
        }
        // Release the stuck call by opening the other end, so the test ends.
        const int other = ::open(log.currentFile().c_str(), O_RDWR | O_NONBLOCK);
        done.wait();
        ::close(other);
        return false;
    };
    EXPECT_TRUE(
        finishes([&] { log.write("org.tessarine.Tessarine", "app", OSLogType::info, "x"); }));
    OSLogReadResult read;
    EXPECT_TRUE(finishes([&] { read = log.entriesSinceBoot("org.tessarine.Tessarine"); }));
    EXPECT_TRUE(read.error);

    // With a reader at the other end the FIFO still receives nothing.
    const int reader = ::open(log.currentFile().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "not into the pipe");
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_FALSE(std::filesystem::exists(log.previousFile()));
}

// Regression: a FIFO as the settings file or the autostart entry made
// start-up wait for a writer for good, and a link to /dev/zero filled the
// memory (2 to 3 GB in 12 s).
TEST_F(BackendFilesTest, SettingsAndAutostartEntriesThatAreNoFilesAreRefusedWithoutWaiting) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::filesystem::file_type type;
    } kinds[] = {
        {"fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         std::filesystem::file_type::fifo},
        {"device", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         std::filesystem::file_type::symlink},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto settings = folder / kind.name / "tessarine" / "defaults.json";
        std::filesystem::create_directories(settings.parent_path());
        kind.make(settings);
        const ChildRun loaded = runInChild([&] {
            std::string lines;
            JsonUserDefaults defaults(settings,
                                      [&](const std::string& line) { lines += line + "\n"; });
            defaults.setBool("saved", true);
            return lines;
        });
        ASSERT_TRUE(loaded.ended);
        EXPECT_LT(loaded.grownKilobytes, 64 * 1024);
        EXPECT_EQ(loaded.text, "The settings file " + settings.string() +
                                   " is not a regular file - moved aside to " + settings.string() +
                                   ".corrupt; the settings start empty\n");
        // Set aside, never deleted, and a fresh file saved in its place.
        EXPECT_EQ(std::filesystem::symlink_status(settings.string() + ".corrupt").type(),
                  kind.type);
        EXPECT_TRUE(JsonUserDefaults(settings).boolForKey("saved"));

        const auto autostart = folder / kind.name / "autostart";
        std::filesystem::create_directories(autostart);
        kind.make(autostart / "tessarine.desktop");
        const ChildRun read = runInChild([&] {
            std::string lines;
            XdgLoginService service(autostart, "/usr/bin/tessarine",
                                    [&](const std::string& line) { lines += line + "\n"; });
            // Read twice, said once.
            service.status();
            const bool registered = service.status() != SMAppServiceStatus::notRegistered;
            return (registered ? "registered\n" : "not registered\n") + lines;
        });
        ASSERT_TRUE(read.ended);
        EXPECT_LT(read.grownKilobytes, 64 * 1024);
        EXPECT_EQ(read.text, "not registered\nThe autostart entry " +
                                 (autostart / "tessarine.desktop").string() +
                                 " is not a regular file - read as not registered\n");
        EXPECT_EQ(std::filesystem::symlink_status(autostart / "tessarine.desktop").type(),
                  kind.type);
    }

    // Registering again replaces a link that leads to no file instead of
    // writing through it (here to a FIFO: a link to a device is no safer).
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    XdgLoginService service(folder / "linked", "/usr/bin/tessarine");
    std::filesystem::create_directories(folder / "linked");
    std::filesystem::create_symlink(pipe, service.entryFile());
    EXPECT_FALSE(service.registerService());
    EXPECT_EQ(service.status(), SMAppServiceStatus::enabled);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(service.entryFile())));
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
}

// Regression: without HOME the files went to /tmp/.config and
// /tmp/.local/state, folders another user can make first and read.
TEST_F(BackendFilesTest, NothingIsWrittenBelowAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const auto foreign = folder / "foreign";
    std::filesystem::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ::chmod(foreign.c_str(), 0777);

    std::string lines;
    JsonUserDefaults defaults(foreign / "tessarine" / "defaults.json",
                              [&](const std::string& line) { lines += line + "\n"; });
    defaults.setBool("a", true);
    defaults.setBool("b", true);
    EXPECT_TRUE(defaults.boolForKey("a"));  // for this session
    EXPECT_EQ(lines, "The settings cannot be saved: " + foreign.string() +
                         " belongs to another user - they are kept for this session only\n");
    JsonLinesLog log(foreign / "state");
    log.write("org.tessarine.Tessarine", "app", OSLogType::info, "line");
    XdgLoginService service(foreign / "autostart", "/usr/bin/tessarine");
    const auto refused = service.registerService();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("belongs to another user"), std::string::npos) << *refused;

    EXPECT_TRUE(std::filesystem::is_empty(foreign));
}

TEST_F(BackendFilesTest, TheAutostartEntryRegistersAndUnregisters) {
    const auto executable = folder / "opt dir" / "bin" / "tessarine";
    XdgLoginService service(folder / "autostart", executable);
    EXPECT_EQ(service.status(), SMAppServiceStatus::notRegistered);
    EXPECT_FALSE(service.registerService());
    EXPECT_EQ(service.status(), SMAppServiceStatus::enabled);
    EXPECT_NE(fileText(service.entryFile()).find("Exec=\"" + executable.string() + "\"\n"),
              std::string::npos);
    EXPECT_NE(fileText(service.entryFile()).find("\nIcon=org.tessarine.Tessarine\n"),
              std::string::npos);
    // Switched off in place by the desktop's startup settings: there, but
    // waiting for the user; registering again switches it back on.
    for (const char* off : {"Hidden = true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(service.entryFile(), std::ios::app) << off << "\n";
        EXPECT_EQ(service.status(), SMAppServiceStatus::requiresApproval) << off;
        EXPECT_FALSE(service.registerService());
        EXPECT_EQ(service.status(), SMAppServiceStatus::enabled) << off;
    }
    EXPECT_FALSE(service.unregisterService());
    EXPECT_EQ(service.status(), SMAppServiceStatus::notRegistered);
}

// Run as the README runs it, from the build folder: an autostart entry
// starts any absolute path, so launch at login works there too.
TEST_F(BackendFilesTest, AnEntryCanStartTheProgramWhereverItLies) {
    const auto build = folder / "build" / "bin";
    std::filesystem::create_directories(build);
    std::ofstream(build / "tessarine") << "";
    std::ofstream(folder / "line\nbreak") << "";
    const struct {
        std::filesystem::path executable;
        bool startable;
    } cases[] = {
        {build / "tessarine", true},
        // No program there (a deleted executable reads "... (deleted)").
        {build / "tessarine (deleted)", false},
        {build, false},
        {"build/bin/tessarine", false},
        {"", false},
        // No Exec value can hold a line break.
        {folder / "line\nbreak", false},
    };
    for (const auto& c : cases) {
        XdgLoginService service(folder / "autostart", c.executable);
        EXPECT_EQ(service.isAppBundle(), c.startable) << c.executable;
    }
}

TEST(XdgLoginServiceTest, ExecValuesQuoteEveryReservedCharacter) {
    const struct {
        std::string path;
        std::optional<std::string> exec;
    } cases[] = {
        {"/usr/bin/tessarine", R"("/usr/bin/tessarine")"},
        {"/a b/t", R"("/a b/t")"},
        {"/a\"b/$HOME/`x`/100%/t", R"("/a\\"b/\\$HOME/\\`x\\`/100%%/t")"},
        {"/back\\slash", R"("/back\\\\slash")"},
        {"/line\nbreak", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgLoginService::execValue(c.path), c.exec) << c.path;
    }
}

}  // namespace
}  // namespace tessarine
