// LogReader: the store's levels mapped onto the window's, the process's own
// subsystem read oldest first, and a store failure surfacing as an error.
#include "TessarineApp/Logs/LogReader.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine {
namespace {

using LogReader::Level;

// Store levels map as 1 to debug, 2 to info, 4 to error and 5 to fault. Levels 0, 3, 6 and -1 all
// become notice, so an unknown store level still gives a line.
TEST(LogReaderLevel, StoreLevelsMapWithUndefinedAndUnknownAsNotice) {
    const struct {
        std::int32_t storeLevel;
        Level expected;
    } cases[] = {{0, Level::notice}, {1, Level::debug}, {2, Level::info},   {3, Level::notice},
                 {4, Level::error},  {5, Level::fault}, {6, Level::notice}, {-1, Level::notice}};
    for (const auto& c : cases) {
        EXPECT_EQ(LogReader::levelFromStoreLevel(c.storeLevel), c.expected) << c.storeLevel;
    }
    // levelFromRawValue numbers levels differently from the store: raw 3 is error while store 3 is
    // notice. Raw values out of range give an empty result instead of notice.
    EXPECT_EQ(LogReader::levelFromRawValue(3), Level::error);
    EXPECT_FALSE(LogReader::levelFromRawValue(5));
    EXPECT_FALSE(LogReader::levelFromRawValue(-1));
}

class LogReaderTest : public SettingsFixture {
  protected:
    // Offsets count from the fake log's bootDate, so a negative offset puts an entry before boot.
    Date at(int seconds) { return desktop.log().bootDate + std::chrono::seconds(seconds); }
};

TEST_F(LogReaderTest, ReadsOwnSubsystemSinceBootOldestFirstWithFreshIds) {
    // Entries go in out of date order, with one from another subsystem and one before boot. Only
    // the two own entries after boot should come back, sorted by date.
    desktop.log().append({at(5), kAppBundleId, "apply", 4, "second"});
    desktop.log().append({at(1), kAppBundleId, "capture", 0, "first"});
    desktop.log().append({at(2), "org.other.App", "app", 3, "someone else"});
    desktop.log().append({at(-10), kAppBundleId, "app", 3, "before boot"});

    const std::vector<LogReader::Line> lines = LogReader::recentLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "first");
    EXPECT_EQ(lines[0].category, "capture");
    EXPECT_EQ(lines[0].level, Level::notice);
    EXPECT_EQ(lines[0].date, at(1));
    EXPECT_EQ(lines[1].level, Level::error);
    EXPECT_NE(lines[0].id, lines[1].id);

    // Each read gives every line a new id, so equal content from two reads still compares unequal.
    const std::vector<LogReader::Line> again = LogReader::recentLines();
    EXPECT_NE(again[0].id, lines[0].id);
    EXPECT_NE(again[0], lines[0]);
}

TEST_F(LogReaderTest, StoreFailureThrowsItsText) {
    desktop.log().readError = "log store unreadable";
    try {
        LogReader::recentLines();
        // This is reached only if recentLines returns normally instead of throwing ReadError.
        FAIL() << "expected a read error";
    } catch (const LogReader::ReadError& error) {
        EXPECT_STREQ(error.what(), "log store unreadable");
    }
}

}  // namespace
}  // namespace tessarine
