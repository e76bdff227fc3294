// The resource bundle search: order of candidates, $XDG_DATA_DIRS parsing,
// and names that could escape the search folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Platform/ResourceBundleLocator.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;

// Every test uses this bundle name; as a single path component it passes the check that rejects
// separators and dot names.
constexpr std::string_view kBundle = "Tessarine_TessarineApp.bundle";

// Search order: the executable's folder, then ../share/tessarine beside it, then each
// $XDG_DATA_DIRS entry with tessarine appended. The empty entry and the relative one are skipped,
// so only absolute folders become candidates.
TEST(ResourceBundleLocatorTest, CandidatesInSearchOrder) {
    const auto candidates = ResourceBundleLocator::candidates(
        "/opt/t/bin", std::string_view("/usr/share::relative:/home/u/.local/share"), kBundle);
    const std::vector<fs::path> expected = {
        "/opt/t/bin/Tessarine_TessarineApp.bundle",
        "/opt/t/bin/../share/tessarine/Tessarine_TessarineApp.bundle",
        "/usr/share/tessarine/Tessarine_TessarineApp.bundle",
        "/home/u/.local/share/tessarine/Tessarine_TessarineApp.bundle",
    };
    EXPECT_EQ(candidates, expected);
}

// An unset variable and an empty one both fall back to /usr/local/share and then /usr/share, after
// the two candidates next to the executable.
TEST(ResourceBundleLocatorTest, UnsetDataDirsFallBackToTheStandardFolders) {
    for (const auto dirs :
         {std::optional<std::string_view>{}, std::optional<std::string_view>("")}) {
        const auto candidates = ResourceBundleLocator::candidates("/b", dirs, kBundle);
        ASSERT_EQ(candidates.size(), 4u);
        EXPECT_EQ(candidates[2], fs::path("/usr/local/share/tessarine") / kBundle);
        EXPECT_EQ(candidates[3], fs::path("/usr/share/tessarine") / kBundle);
    }
}

// An empty name, a dot name or any name with a separator gives an empty list, so no candidate can
// point outside the searched folders.
TEST(ResourceBundleLocatorTest, NamesThatCouldLeaveTheFoldersGiveNoCandidate) {
    for (const char* name : {"", ".", "..", "../etc", "a/b"}) {
        EXPECT_TRUE(ResourceBundleLocator::candidates("/b", std::nullopt, name).empty()) << name;
    }
}

// The temporary tree is named by process id so that concurrent runs do not collide. locate returns
// the first candidate that exists, normalized so the ../share step is folded away; once a bundle
// is created in bin, the answer moves to it.
TEST(ResourceBundleLocatorTest, LocatesTheFirstExistingFolder) {
    const fs::path root =
        fs::temp_directory_path() / ("tessarine-locator-test-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share/tessarine" / kBundle);
    fs::create_directories(root / "xdg/tessarine" / kBundle);
    const std::string xdg = (root / "xdg").string();

    EXPECT_EQ(ResourceBundleLocator::locate(root / "bin", xdg, kBundle),
              (root / "share/tessarine" / kBundle).lexically_normal());
    fs::create_directories(root / "bin" / kBundle);
    EXPECT_EQ(ResourceBundleLocator::locate(root / "bin", xdg, kBundle), root / "bin" / kBundle);
    EXPECT_FALSE(ResourceBundleLocator::locate(root / "bin", xdg, "Missing.bundle"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace tessarine
