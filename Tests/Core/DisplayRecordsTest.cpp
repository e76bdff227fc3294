// The display rows of a profile: every display has one, identical displays
// included, and the first of identical ones keeps the identity rows recorded
// before had.
#include "TessarineCore/Fingerprint/DisplayRecords.h"

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "TessarineCore/Fingerprint/MonitorFingerprint.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {
namespace {

// Every display shares the same name and 1920x1080 size, so only identity and origin tell them
// apart.
DisplayInfo display(std::string identity, std::int64_t originX, std::int64_t originY = 0) {
    return DisplayInfo{std::move(identity), "Office24", 1920, 1080, originX, originY};
}

// Keeps only the identities, the one field the first test compares.
std::vector<std::string> identities(const std::vector<DisplayConfigInput>& rows) {
    std::vector<std::string> result;
    for (const DisplayConfigInput& row : rows) {
        result.push_back(row.displayIdentity);
    }
    return result;
}

using Identities = std::vector<std::string>;

TEST(DisplayRecordsTest, IdenticalDisplaysAfterTheFirstByOriginGetTheirOrdinal) {
    const struct {
        const char* name;
        std::vector<DisplayInfo> displays;
        Identities expected;
    } cases[] = {
        {"distinct displays keep their identities",
         {display("1-2-3", 0), display("builtin", 1920)},
         {"1-2-3", "builtin"}},
        {"the left one of two identical is the first, whichever is listed first",
         {display("4268-1", 1920), display("4268-1", 0)},
         {"4268-1#2", "4268-1"}},
        {"stacked: the upper one (smaller y) first",
         {display("4268-1", 0, 1080), display("4268-1", 0, 0)},
         {"4268-1#2", "4268-1"}},
        {"three identical beside another model",
         {display("4268-1", 0), display("9-9", 5760), display("4268-1", 3840),
          display("4268-1", 1920)},
         {"4268-1", "9-9", "4268-1#3", "4268-1#2"}},
        {"outputs without EDID share the empty identity",
         {display("", 0), display("", 1920)},
         {"", "#2"}},
    };
    // inputs keeps the listing order of the displays and ranks identical ones by origin. Trace for
    // three 4268-1 displays at x 0, 1920 and 3840: ranks are 1, 2 and 3, so x 0 keeps "4268-1", x
    // 1920 becomes "#2" and x 3840 becomes "#3".
    for (const auto& c : cases) {
        EXPECT_EQ(identities(DisplayRecords::inputs(c.displays)), c.expected) << c.name;
    }
}

TEST(DisplayRecordsTest, TwoIdenticalDisplaysAreTwoRowsAndTheStoredRowStaysTheFirstOnes) {
    testing::TemporaryFolder folder;
    SQLiteStore store(folder.file("profiles.db"));
    const std::vector<DisplayInfo> displays = {display("4268-1", 1920), display("4268-1", 0)};
    // The profile is keyed by the fingerprint of both displays and is given an empty name.
    const Profile profile = store.upsertProfile(MonitorFingerprint::compute(displays), "");
    // What was recorded before: one row under the shared identity.
    const DisplayConfig earlier =
        store.saveDisplayConfig(profile.id, {"4268-1", "Office24", Size{1920, 1080}, Point{}, 0});

    // The plain "4268-1" row now goes to the display at x 0. Saving it updates the earlier row
    // rather than adding a third, and "4268-1#2" is the only new row.
    for (const DisplayConfigInput& row : DisplayRecords::inputs(displays)) {
        store.saveDisplayConfig(profile.id, row);
    }

    const std::vector<DisplayConfig> rows = store.displayConfigs(profile.id);
    ASSERT_EQ(rows.size(), 2u);
    for (const DisplayConfig& row : rows) {
        EXPECT_EQ(row.name, "Office24");
        if (row.displayIdentity == "4268-1") {
            // The same id shows the earlier row was updated in place, not replaced.
            EXPECT_EQ(row.id, earlier.id);
            EXPECT_EQ(row.originX, 0);
        } else {
            EXPECT_EQ(row.displayIdentity, "4268-1#2");
            EXPECT_EQ(row.originX, 1920);
        }
    }
}

}  // namespace
}  // namespace tessarine
