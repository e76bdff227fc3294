// The home folder and the folders made below it: an absolute $HOME, else the
// password database's; never a relative one; never below another user's folder.
#include "Platform/UserFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace tessarine {
namespace {

// variable is $HOME's value (nullptr means unset); password is the password database's home. An
// absolute variable wins. An unset, empty or relative variable falls back to the database entry.
// The result is nullopt when that entry is also missing, empty or relative.
TEST(UserFoldersTest, HomeIsAnAbsoluteHomeVariableElseThePasswordDatabasesHome) {
    const struct {
        const char* variable;
        const char* password;
        std::optional<std::filesystem::path> home;
    } cases[] = {
        {"/home/ann", "/home/pw", "/home/ann"}, {nullptr, "/home/pw", "/home/pw"},
        {"", "/home/pw", "/home/pw"},           {"relative/home", "/home/pw", "/home/pw"},
        {nullptr, nullptr, std::nullopt},       {"relative/home", "", std::nullopt},
        {"", "also/relative", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserFolders::homeFrom(c.variable, c.password), c.home)
            << (c.variable ? c.variable : "unset") << ", " << (c.password ? c.password : "none");
    }
}

// Each test gets its own fresh temporary folder, which TearDown removes with everything in it.
class UserFoldersFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-folders-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it gets the string's writable buffer, which
        // then holds the created folder's name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(UserFoldersFolderTest, BaseFoldersComeFromAbsoluteXdgVariablesElseFromTheHome) {
    const char* saved = std::getenv("HOME");
    // Copied because later setenv calls may invalidate the pointer getenv returned.
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("TESSARINE_TEST_BASE", "/xdg/state", 1);
    EXPECT_EQ(UserFolders::base("TESSARINE_TEST_BASE", ".local/state"), "/xdg/state");
    // The XDG rules ignore a relative value.
    ::setenv("TESSARINE_TEST_BASE", "relative", 1);
    // A relative XDG value is ignored, so the result is HOME (the temp folder) joined with the
    // fallback suffix.
    EXPECT_EQ(UserFolders::base("TESSARINE_TEST_BASE", ".local/state"), folder / ".local/state");
    ::unsetenv("TESSARINE_TEST_BASE");
    // A relative HOME gives way to the password database's entry.
    ::setenv("HOME", "relative", 1);
    // With HOME relative, both home() and base() must use this entry's pw_dir.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(UserFolders::home(), std::filesystem::path(entry->pw_dir));
    EXPECT_EQ(UserFolders::base("TESSARINE_TEST_BASE", ".config"),
              std::filesystem::path(entry->pw_dir) / ".config");
    if (saved) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

TEST_F(UserFoldersFolderTest, PrepareMakesPrivateFoldersAndRefusesWhatIsNoUsableFolder) {
    const auto made = folder / "new" / "deeper";
    // prepare returns nullopt on success and a reason string on refusal. Here it creates both
    // missing levels.
    EXPECT_EQ(UserFolders::prepare(made), std::nullopt);
    for (const auto& created : {folder / "new", made}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        // Masking with 0777 compares permission bits only: every created level must be owner-only,
        // 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
    }
    EXPECT_EQ(UserFolders::prepare(made), std::nullopt);  // already there

    // A regular file where a folder is expected.
    std::ofstream(folder / "file") << "x";
    const struct {
        std::filesystem::path path;
        std::string reason;
    } refused[] = {
        {"relative/folder", "\"relative/folder\" is not an absolute path"},
        {folder / "file" / "below", (folder / "file").string() + " is not a folder"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(UserFolders::prepare(c.path), c.reason);
    }
    // The relative path is refused without creating anything in the working directory.
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST_F(UserFoldersFolderTest, NothingIsMadeBelowAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const auto foreign = folder / "foreign";
    std::filesystem::create_directory(foreign);
    ::chmod(foreign.c_str(), 0777);
    // Hands the folder to uid 65534, a user other than the root this test runs as.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);

    // For a path two levels below it, foreignFolder returns the folder owned by someone other than
    // the given uid. It returns nullopt when the given uid is the owner.
    EXPECT_EQ(UserFolders::foreignFolder(foreign / "a" / "b", ::geteuid()), foreign);
    EXPECT_EQ(UserFolders::foreignFolder(foreign, 65534), std::nullopt);
    // Root's folders (/, /tmp) are the system's, not another user's.
    EXPECT_EQ(UserFolders::foreignFolder(folder, ::geteuid()), std::nullopt);
    EXPECT_EQ(UserFolders::prepare(foreign / "tessarine"),
              foreign.string() + " belongs to another user");
    // The refusal happens before anything is created below the foreign folder.
    EXPECT_TRUE(std::filesystem::is_empty(foreign));

    // A folder another user made first where ours was to be.
    const auto taken = folder / "taken";
    std::filesystem::create_directory(taken);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    // The target folder itself already exists but belongs to another user, so prepare refuses it.
    EXPECT_EQ(UserFolders::prepare(taken), taken.string() + " belongs to another user");
}

}  // namespace
}  // namespace tessarine
