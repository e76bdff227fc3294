// The backend's files: the typed defaults file, the JSON-lines log store and
// the autostart entry, each in a private temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Platform/X11/JsonLinesLog.h"
#include "Platform/X11/JsonUserDefaults.h"
#include "Platform/X11/XdgLoginService.h"

namespace tessarine {
namespace {

class BackendFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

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
    EXPECT_EQ(contents(folder / "defaults.json.corrupt"), garbage);
    defaults.setBool("a", true);
    EXPECT_TRUE(JsonUserDefaults(file).boolForKey("a"));
    // A second damaged file is kept beside the first, not over it.
    std::ofstream(file) << "[]";
    EXPECT_FALSE(JsonUserDefaults(file).object("a"));
    EXPECT_EQ(contents(folder / "defaults.json.corrupt"), garbage);
    EXPECT_EQ(contents(folder / "defaults.json.corrupt.1"), "[]");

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

TEST_F(BackendFilesTest, TheAutostartEntryRegistersAndUnregisters) {
    const auto executable = folder / "opt dir" / "bin" / "tessarine";
    XdgLoginService service(folder / "autostart", executable);
    EXPECT_EQ(service.status(), SMAppServiceStatus::notRegistered);
    EXPECT_FALSE(service.registerService());
    EXPECT_EQ(service.status(), SMAppServiceStatus::enabled);
    EXPECT_NE(contents(service.entryFile()).find("Exec=\"" + executable.string() + "\"\n"),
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

    EXPECT_FALSE(service.isAppBundle());
    std::filesystem::create_directories(folder / "opt dir" / "share" / "tessarine");
    EXPECT_TRUE(service.isAppBundle());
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
