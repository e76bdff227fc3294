/*
 * Exercises SQLiteStore against a real database file: profile creation, renaming, pinning,
 * listing, pruning and deletion; window and display saves with their keys and number conversions;
 * batch saves that fail row by row; stored values that are NULL, out of range or of the wrong
 * type; and use from several threads. Each test gets a fresh temporary folder and store from the
 * fixture. Many tests open a second connection through RawDatabase to change the file behind the
 * store, fixing times, adding triggers or corrupting values. They then check what the store reads
 * back or refuses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "StoreTestSupport.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TessarineCore/Store/SqlError.h"

namespace tessarine {
namespace {

using testing::RawDatabase;
using testing::TemporaryFolder;

// Builds a window input with no title hint and no known space unless given. The aggregate takes
// the title before the frame, unlike the parameter order.
WindowStateInput window(std::string bundleId, std::int64_t index, Rect frame,
                        std::optional<std::string> title = std::nullopt,
                        std::optional<std::int64_t> space = std::nullopt) {
    return WindowStateInput{std::move(bundleId), index, std::move(title), frame, 0, space};
}

// Every display made here is named "Panel", which the truncation test checks. The origin defaults
// to a value-initialised point.
DisplayConfigInput display(std::string identity, Size resolution, Point origin = {}) {
    return DisplayConfigInput{std::move(identity), "Panel", resolution, origin, 0};
}

// Members initialise in declaration order, so the folder exists before the path is taken and the
// store opens it. They are destroyed in reverse, so the store closes before the folder is removed.
class StoreOperationsTest : public ::testing::Test {
  protected:
    TemporaryFolder folder;
    std::string path = folder.file("profiles.db");
    SQLiteStore store{path};
};

// Profiles are looked up by fingerprint, which is absent before the first upsert.
TEST_F(StoreOperationsTest, UpsertCreatesThenTouchesWithoutRenaming) {
    EXPECT_EQ(store.profile("fp-a"), std::nullopt);

    const Profile created = store.upsertProfile("fp-a", "Desk");
    EXPECT_GT(created.id, 0);
    EXPECT_EQ(created.fingerprint, "fp-a");
    EXPECT_EQ(created.name, "Desk");
    // A freshly created profile has been used exactly once, so both times come from the same
    // moment.
    EXPECT_EQ(created.createdAt, created.lastUsedAt);
    EXPECT_FALSE(created.pinned);
    EXPECT_EQ(store.profile("fp-a"), created);

    // The pause lets the second upsert's time be strictly later than the first, which the
    // greater-than check below needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Upserting a known fingerprint only touches it: the id, the name and the creation time stay,
    // and the passed name is ignored.
    const Profile touched = store.upsertProfile("fp-a", "Other name");
    EXPECT_EQ(touched.id, created.id);
    EXPECT_EQ(touched.name, "Desk");
    EXPECT_EQ(touched.createdAt, created.createdAt);
    EXPECT_GT(touched.lastUsedAt, created.lastUsedAt);
    EXPECT_EQ(store.profile("fp-a"), touched);
}

TEST_F(StoreOperationsTest, RenameAndPinAreStored) {
    const Profile p = store.upsertProfile("fp", "");
    // SQL-looking text must come back unchanged, and the profiles table must still exist for the
    // read below.
    store.renameProfile(p.id, "Sofa; DROP TABLE profiles; --'");
    store.setPinned(p.id, true);
    Profile stored = store.profile("fp").value();
    EXPECT_EQ(stored.name, "Sofa; DROP TABLE profiles; --'");
    EXPECT_TRUE(stored.pinned);
    store.setPinned(p.id, false);
    // Clearing the name stores an empty string, which reads back as empty.
    store.renameProfile(p.id, "");
    stored = store.profile("fp").value();
    EXPECT_EQ(stored.name, "");
    EXPECT_FALSE(stored.pinned);
}

// With last uses 100, 200 and 300, pinned "old" comes first despite being oldest, then "recent"
// (300), then "middle" (200).
TEST_F(StoreOperationsTest, AllProfilesListsPinnedFirstThenMostRecentWithWindowCounts) {
    const Profile old = store.upsertProfile("old", "");
    const Profile middle = store.upsertProfile("middle", "");
    const Profile recent = store.upsertProfile("recent", "");
    store.setPinned(old.id, true);
    store.saveWindowState(middle.id, window("org.gnome.Terminal", 0, {0, 0, 400, 300}));
    store.saveWindowState(middle.id, window("org.gnome.Terminal", 1, {10, 10, 400, 300}));
    store.saveWindowState(middle.id, window("org.mozilla.firefox", 0, {20, 20, 400, 300}));
    {
        // Fixed times so that the order does not hang on clock resolution.
        RawDatabase raw(path);
        // The raw connection is scoped so it closes before the store reads the changed rows.
        raw.exec(
            "UPDATE profiles SET last_used_at = 100 WHERE fingerprint = 'old';"
            "UPDATE profiles SET last_used_at = 200 WHERE fingerprint = 'middle';"
            "UPDATE profiles SET last_used_at = 300 WHERE fingerprint = 'recent';");
    }

    const std::vector<ProfileSummary> summaries = store.allProfiles();
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0].profile.id, old.id);
    EXPECT_EQ(summaries[1].profile.id, recent.id);
    EXPECT_EQ(summaries[2].profile.id, middle.id);
    EXPECT_EQ(summaries[0].windowCount, 0);
    EXPECT_EQ(summaries[1].windowCount, 0);
    // "middle" has three windows over two distinct bundle ids, so windowCount is 3 and
    // applicationCount is 2.
    EXPECT_EQ(summaries[2].windowCount, 3);
    EXPECT_EQ(summaries[2].applicationCount, 2);
    EXPECT_EQ(summaries[0].applicationCount, 0);
    // last_used_at holds seconds since 1970; the raw 200 reads back as that date.
    EXPECT_EQ(summaries[2].profile.lastUsedAt, dateFromSecondsSince1970(200));
}

// Last uses are stale 1000, pinned 1000, at-cutoff 2000 and fresh 3000, against cutoffs 500, 2000
// and 1e9.
TEST_F(StoreOperationsTest, PruneDeletesOnlyUnpinnedProfilesUsedStrictlyBeforeTheCutoff) {
    const Profile stale = store.upsertProfile("stale", "");
    const Profile atCutoff = store.upsertProfile("at-cutoff", "");
    const Profile pinned = store.upsertProfile("pinned", "");
    const Profile fresh = store.upsertProfile("fresh", "");
    store.setPinned(pinned.id, true);
    for (const Profile& p : {stale, atCutoff, pinned, fresh}) {
        store.saveWindowState(p.id, window("org.gnome.Nautilus", 0, {0, 0, 500, 400}));
        store.saveDisplayConfig(p.id, display("builtin", {1920, 1080}));
    }
    {
        RawDatabase raw(path);
        raw.exec(
            "UPDATE profiles SET last_used_at = 1000 WHERE fingerprint IN ('stale', 'pinned');"
            "UPDATE profiles SET last_used_at = 2000 WHERE fingerprint = 'at-cutoff';"
            "UPDATE profiles SET last_used_at = 3000 WHERE fingerprint = 'fresh';");
    }

    // No last use is below 500, so nothing goes.
    EXPECT_EQ(store.pruneProfiles(dateFromSecondsSince1970(500)), 0);
    EXPECT_EQ(store.allProfiles().size(), 4u);

    // At cutoff 2000 only "stale" goes. "at-cutoff" equals the cutoff and is not strictly before
    // it, and "pinned" is protected.
    EXPECT_EQ(store.pruneProfiles(dateFromSecondsSince1970(2000)), 1);
    EXPECT_EQ(store.profile("stale"), std::nullopt);
    // Pruning a profile also removes its windows and displays.
    EXPECT_TRUE(store.windowStates(stale.id).empty());
    EXPECT_TRUE(store.displayConfigs(stale.id).empty());
    EXPECT_TRUE(store.profile("at-cutoff").has_value());

    // At 1e9 both "at-cutoff" and "fresh" go, leaving only the pinned profile with its own window
    // and display intact.
    EXPECT_EQ(store.pruneProfiles(dateFromSecondsSince1970(1e9)), 2);
    const std::vector<ProfileSummary> left = store.allProfiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].profile.id, pinned.id);
    EXPECT_EQ(left[0].windowCount, 1);
    EXPECT_EQ(store.displayConfigs(pinned.id).size(), 1u);
}

// A window is replaced when its profile, bundle id and index repeat.
TEST_F(StoreOperationsTest, SavingAWindowTwiceReplacesItsRowButKeepsAKnownSpace) {
    const Profile p = store.upsertProfile("fp", "");
    const WindowState first = store.saveWindowState(
        p.id, window("org.mozilla.firefox", 0, {10, 20, 800, 600}, "Mail", 2));
    EXPECT_EQ(first.profileId, p.id);
    EXPECT_EQ(first.titleHint, "Mail");
    EXPECT_EQ(first.spaceIndex, 2);
    EXPECT_EQ(first.frame(), (Rect{10, 20, 800, 600}));

    const WindowState second =
        store.saveWindowState(p.id, window("org.mozilla.firefox", 0, {-30, 40, 1024, 700}));
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.frame(), (Rect{-30, 40, 1024, 700}));
    // A missing title replaces the stored one with none.
    EXPECT_EQ(second.titleHint, std::nullopt);
    // A missing space keeps the stored space 2 rather than clearing it.
    EXPECT_EQ(second.spaceIndex, 2);

    const WindowState third =
        store.saveWindowState(p.id, window("org.mozilla.firefox", 0, {0, 0, 800, 600}, "x", 3));
    // A given space overrides the stored one.
    EXPECT_EQ(third.spaceIndex, 3);

    const std::vector<WindowState> all = store.windowStates(p.id);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], third);
    EXPECT_EQ(store.windowState(p.id, "org.mozilla.firefox", 0), third);
}

// These are four saves with three distinct keys for profile a.
TEST_F(StoreOperationsTest, WindowsAreKeyedByProfileBundleIdAndIndex) {
    const Profile a = store.upsertProfile("a", "");
    const Profile b = store.upsertProfile("b", "");
    store.saveWindowState(a.id, window("org.gnome.gedit", 0, {0, 0, 300, 300}));
    store.saveWindowState(a.id, window("org.gnome.gedit", 1, {0, 0, 300, 300}));
    // The bundle id compares with its case, so "Gedit" and "gedit" are separate rows.
    store.saveWindowState(a.id, window("org.gnome.Gedit", 0, {0, 0, 300, 300}));
    store.saveWindowState(b.id, window("org.gnome.gedit", 0, {0, 0, 300, 300}));
    EXPECT_EQ(store.windowStates(a.id).size(), 3u);
    EXPECT_EQ(store.windowStates(b.id).size(), 1u);
    // An unknown index or profile yields nullopt rather than an error.
    EXPECT_EQ(store.windowState(a.id, "org.gnome.gedit", 7), std::nullopt);
    EXPECT_EQ(store.windowState(12345, "org.gnome.gedit", 0), std::nullopt);
}

// Display values are stored as integers cut toward zero, so the origin -1.5 becomes -1, not -2 as
// flooring would give, and 2.9 becomes 2.
TEST_F(StoreOperationsTest, SavingADisplayTruncatesTowardZeroAndUpdatesInPlace) {
    const Profile p = store.upsertProfile("fp", "");
    const DisplayConfig first =
        store.saveDisplayConfig(p.id, display("16652-8451", {1512.9, 982.2}, {-1.5, 2.9}));
    EXPECT_EQ(first.resolutionWidth, 1512);
    EXPECT_EQ(first.resolutionHeight, 982);
    EXPECT_EQ(first.originX, -1);
    EXPECT_EQ(first.originY, 2);
    EXPECT_EQ(first.name, "Panel");
    EXPECT_EQ(first.profileId, p.id);

    DisplayConfigInput moved = display("16652-8451", {2560, 1440}, {1920, 0});
    moved.name = "Renamed";
    // The same display identity within a profile updates the existing row, keeping its id and
    // taking the new resolution, origin and name.
    const DisplayConfig second = store.saveDisplayConfig(p.id, moved);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.resolutionWidth, 2560);
    EXPECT_EQ(second.originX, 1920);
    EXPECT_EQ(second.name, "Renamed");

    // A different identity adds a second row.
    store.saveDisplayConfig(p.id, display("builtin", {1920, 1200}));
    EXPECT_EQ(store.displayConfigs(p.id).size(), 2u);
}

TEST_F(StoreOperationsTest, DisplayWithoutAnIntegerValueFailsAndWritesNothing) {
    const Profile p = store.upsertProfile("fp", "");
    // NaN, infinity and ±1e19 have no int64 value, since the range ends near 9.22e18. Each must
    // throw in both the resolution and the origin.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), 1e19, -1e19};
    for (double value : bad) {
        EXPECT_THROW(store.saveDisplayConfig(p.id, display("builtin", {value, 1080})), SqlError);
        EXPECT_THROW(store.saveDisplayConfig(p.id, display("builtin", {1920, 1080}, {0, value})),
                     SqlError);
    }
    // None of the eight failed saves leaves a row.
    EXPECT_TRUE(store.displayConfigs(p.id).empty());
}

TEST_F(StoreOperationsTest, WindowWithANaNFrameFailsAndWritesNothing) {
    const Profile p = store.upsertProfile("fp", "");
    EXPECT_THROW(
        store.saveWindowState(p.id, window("org.gnome.Terminal", 0, {std::nan(""), 0, 400, 300})),
        SqlError);
    // A frame that cannot be stored fails the save and leaves the profile without windows.
    EXPECT_TRUE(store.windowStates(p.id).empty());
}

// A batch is one transaction: rows that fail for a reason of their own are
// left out alone (also one whose write went in before it failed), the others
// saved; a failure of the store met at a later row saves none of them.
TEST_F(StoreOperationsTest, ABatchSaveLeavesOutOnlyTheRowsThatFailThemselves) {
    // Rows 1 to 3 fail for three different reasons. Row 1 is refused by a BEFORE trigger, row 2 is
    // inserted but then moved to index 99 so the read-back by its key finds nothing, and row 3 has
    // a NaN frame.
    const Profile a = store.upsertProfile("a", "");
    const Profile b = store.upsertProfile("b", "");
    RawDatabase raw(path);
    raw.exec(
        "CREATE TRIGGER refuse_editor BEFORE INSERT ON windows WHEN new.bundle_id = 'editor' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        // Written, then hidden from its read-back: the row must not stay.
        "CREATE TRIGGER hide_viewer AFTER INSERT ON windows WHEN new.bundle_id = 'viewer' "
        "BEGIN UPDATE windows SET window_index = 99 WHERE id = new.id; END");
    const std::vector<SQLiteStore::WindowSave> rows{
        {a.id, window("terminal", 0, {10, 20, 800, 600}, "shell", 2)},
        {a.id, window("editor", 0, {0, 0, 400, 300})},
        {a.id, window("viewer", 0, {0, 0, 400, 300})},
        {a.id, window("terminal", 1, {std::nan(""), 0, 400, 300})},
        {b.id, window("terminal", 0, {30, 40, 500, 400})},
    };
    // Results are positional: one per input row, in input order.
    const std::vector<SQLiteStore::WindowSaveResult> results = store.saveWindowStates(rows);

    ASSERT_EQ(results.size(), rows.size());
    ASSERT_TRUE(results[0].saved);
    EXPECT_EQ(*results[0].saved, store.windowState(a.id, "terminal", 0));
    EXPECT_EQ(results[0].saved->spaceIndex, 2);
    for (const std::size_t failed : {1u, 2u, 3u}) {
        EXPECT_FALSE(results[failed].saved) << failed;
        EXPECT_TRUE(results[failed].error) << failed;
    }
    // Only row 0 remains for profile a, so the viewer row, which was written and then failed its
    // read-back, is gone.
    EXPECT_EQ(store.windowStates(a.id).size(), 1u);
    ASSERT_TRUE(results[4].saved);
    EXPECT_EQ(results[4].saved->frame(), (Rect{30, 40, 500, 400}));
    EXPECT_EQ(store.windowStates(b.id).size(), 1u);

    // A row whose refusal ends the whole transaction is still left out alone.
    raw.exec(
        "CREATE TRIGGER end_all BEFORE INSERT ON windows WHEN new.bundle_id = 'ender' "
        "BEGIN SELECT RAISE(ROLLBACK, 'ended'); END;"
        "CREATE TRIGGER overflow BEFORE INSERT ON windows WHEN new.bundle_id = 'broken' "
        "BEGIN SELECT abs(-9223372036854775807 - 1); END");
    const std::vector<SQLiteStore::WindowSave> ended{
        {b.id, window("first", 0, {0, 0, 400, 300})},
        {b.id, window("ender", 0, {0, 0, 400, 300})},
        {b.id, window("third", 0, {0, 0, 400, 300})},
    };
    const std::vector<SQLiteStore::WindowSaveResult> endedResults = store.saveWindowStates(ended);
    ASSERT_EQ(endedResults.size(), 3u);
    EXPECT_TRUE(endedResults[0].saved && endedResults[2].saved);
    EXPECT_FALSE(endedResults[1].saved);
    // Profile b now holds its earlier "terminal" row plus "first" and "third".
    EXPECT_EQ(store.windowStates(b.id).size(), 3u);

    // abs of the lowest int64 is an SQLite integer overflow error, raised by the trigger on
    // "broken". It counts as a failure of the store, so the whole batch throws and the "fourth"
    // row, written earlier in it, is not kept.
    const std::vector<SQLiteStore::WindowSave> broken{
        {b.id, window("fourth", 0, {0, 0, 400, 300})},
        {b.id, window("broken", 0, {0, 0, 400, 300})},
    };
    EXPECT_THROW(store.saveWindowStates(broken), SqlError);
    EXPECT_EQ(store.windowState(b.id, "fourth", 0), std::nullopt);

    // The store refusing as a whole (the table gone) fails the batch.
    raw.exec("ALTER TABLE windows RENAME TO windows_away");
    EXPECT_THROW(store.saveWindowStates(rows), SqlError);
    // An empty batch returns no results without failing, even with the table gone.
    EXPECT_TRUE(store.saveWindowStates({}).empty());
}

TEST_F(StoreOperationsTest, DeleteRemovesEverythingOfTheProfileAndIdsAreNotReused) {
    const Profile gone = store.upsertProfile("gone", "");
    const Profile kept = store.upsertProfile("kept", "");
    for (const Profile& p : {gone, kept}) {
        store.saveWindowState(p.id, window("org.kde.dolphin", 0, {0, 0, 500, 500}));
        store.saveDisplayConfig(p.id, display("builtin", {1920, 1080}));
    }
    // Deleting an id that does not exist changes nothing and does not throw.
    store.deleteProfile(987654);
    EXPECT_EQ(store.allProfiles().size(), 2u);

    // Deleting a profile takes its windows and displays with it and leaves the other profile's
    // rows alone.
    store.deleteProfile(gone.id);
    EXPECT_EQ(store.profile("gone"), std::nullopt);
    EXPECT_TRUE(store.windowStates(gone.id).empty());
    EXPECT_TRUE(store.displayConfigs(gone.id).empty());
    EXPECT_EQ(store.windowStates(kept.id).size(), 1u);
    EXPECT_EQ(store.displayConfigs(kept.id).size(), 1u);

    store.deleteProfile(kept.id);
    // With every profile deleted, a new one still gets an id above the highest ever given out.
    EXPECT_GT(store.upsertProfile("again", "").id, kept.id);
}

// NULLs written behind the store read back as fallbacks.
TEST_F(StoreOperationsTest, NullableColumnsReadAsTheirFallbacks) {
    const Profile p = store.upsertProfile("fp", "");
    store.saveDisplayConfig(p.id, display("builtin", {1920, 1080}));
    {
        RawDatabase raw(path);
        raw.exec("UPDATE profiles SET last_used_at = NULL; UPDATE displays SET name = NULL;");
    }
    const Profile read = store.profile("fp").value();
    // A NULL last use reads as the creation time in both profile and allProfiles.
    EXPECT_EQ(read.lastUsedAt, read.createdAt);
    EXPECT_EQ(store.allProfiles().at(0).profile.lastUsedAt, read.createdAt);
    // A NULL display name reads as an empty string.
    EXPECT_EQ(store.displayConfigs(p.id).at(0).name, "");
    // A NULL last use is never stale.
    EXPECT_EQ(store.pruneProfiles(dateFromSecondsSince1970(1e12)), 0);
}

TEST_F(StoreOperationsTest, TimesBeyondTheClocksRangeSaturateInsteadOfOverflowing) {
    store.upsertProfile("fp", "");
    {
        RawDatabase raw(path);
        // Year 2500 is already past what the clock can hold; 9e999 is infinity.
        raw.exec("UPDATE profiles SET created_at = 16725225600, last_used_at = -9e999");
    }
    // A creation time past the clock's range reads as Date::max, and minus infinity as Date::min,
    // instead of wrapping.
    const Profile read = store.profile("fp").value();
    EXPECT_EQ(read.createdAt, Date::max());
    EXPECT_EQ(read.lastUsedAt, Date::min());
    // The listing path must convert times the same way as the single lookup.
    EXPECT_EQ(store.allProfiles().at(0).profile, read);
}

// One value of the wrong type used to fail the whole read, so a restore saw
// no saved window of the profile at all.
TEST_F(StoreOperationsTest, AMalformedRowIsSkippedAndReportedOnceWhileTheRestIsListed) {
    // The handler collects every report so the test can count them across both rounds.
    std::vector<SQLiteStore::UnreadableRow> reported;
    store.setUnreadableRowHandler(
        [&](const SQLiteStore::UnreadableRow& row) { reported.push_back(row); });
    const Profile p = store.upsertProfile("fp", "");
    store.upsertProfile("other", "");
    store.saveWindowState(p.id, window("org.gnome.Terminal", 0, {0, 0, 400, 300}));
    const RowId bad =
        store.saveWindowState(p.id, window("org.gnome.Terminal", 1, {0, 0, 400, 300})).id;
    store.saveDisplayConfig(p.id, display("A", {1920, 1080}));
    store.saveDisplayConfig(p.id, display("B", {1920, 1080}));
    {
        RawDatabase raw(path);
        // A text value lands in a numeric column of window 1, display B and profile "other".
        raw.exec("UPDATE windows SET x = 'left' WHERE window_index = 1");
        raw.exec("UPDATE displays SET origin_x = 'far' WHERE display_identity = 'B'");
        raw.exec("UPDATE profiles SET created_at = 'then' WHERE fingerprint = 'other'");
    }

    // Two rounds show each bad row is reported only on its first skip, since three reports remain
    // after both.
    for (int round = 0; round < 2; ++round) {
        const std::vector<WindowState> windows = store.windowStates(p.id);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].windowIndex, 0);
        ASSERT_EQ(store.displayConfigs(p.id).size(), 1u);
        EXPECT_EQ(store.displayConfigs(p.id)[0].displayIdentity, "A");
        // Profile "other" has an unreadable created_at, so the listing drops it and keeps "fp".
        ASSERT_EQ(store.allProfiles().size(), 1u);
        EXPECT_EQ(store.allProfiles()[0].profile.fingerprint, "fp");
        // Saving display A again reads B back too: B does not fail it.
        EXPECT_EQ(store.saveDisplayConfig(p.id, display("A", {2560, 1440})).resolutionWidth, 2560);
    }
    // Each bad row once, with the column that holds the bad value.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].table, "windows");
    EXPECT_EQ(reported[0].id, bad);
    // The report names the column in backticks with the expected and found kinds.
    EXPECT_EQ(reported[0].problem, "column `x`: expected a number, found text");
    EXPECT_EQ(reported[1].table, "displays");
    EXPECT_EQ(reported[2].table, "profiles");
    EXPECT_NE(reported[2].problem.find("`created_at`"), std::string::npos) << reported[2].problem;

    // The row asked for by its key has nothing to skip to: it still fails.
    EXPECT_THROW(store.windowState(p.id, "org.gnome.Terminal", 1), SqlError);
    EXPECT_THROW(store.profile("other"), SqlError);
}

TEST_F(StoreOperationsTest, OperationsFromManyThreadsAreSerialized) {
    // Four threads each save 25 windows under their own bundle id, so all 100 keys are distinct.
    const Profile p = store.upsertProfile("fp", "");
    constexpr int kThreads = 4;
    constexpr int kWindowsPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWindowsPerThread; ++i) {
                store.saveWindowState(p.id,
                                      window("app." + std::to_string(t), i, {0, 0, 200, 200}));
                // Upserts and listings run between the saves so that reads and writes interleave
                // across threads.
                store.upsertProfile("fp", "");
                store.allProfiles();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A lost or failed write would leave fewer than 100 rows.
    EXPECT_EQ(store.windowStates(p.id).size(),
              static_cast<std::size_t>(kThreads * kWindowsPerThread));
}

}  // namespace
}  // namespace tessarine
