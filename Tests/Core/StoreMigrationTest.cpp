/*
 * Tests how SQLiteStore opens a database file: it creates the schema, records migrations, upgrades
 * older layouts, repairs damaged tables or migration records, reopens a file that was swapped out,
 * sets file modes and handles read-only files. The helpers write a file directly with RawDatabase,
 * often marking only a prefix of the known migrations as applied. A SQLiteStore is then opened at
 * the same path, which runs whatever is pending. Each test checks the outcome through the store's
 * API and through raw SQL on the same file. The fixture gives every test a fresh folder, and
 * looped cases make their own folder so they never share a file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "StoreTestSupport.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlMigrator.h"

namespace tessarine {
namespace {

using testing::RawDatabase;
using testing::ReadOnlyFile;
using testing::TemporaryFolder;

// Migration identifiers in the order the store is expected to record them. buildFile marks the
// first N as applied, so a count of 2 records "v1" and "v2-profile-retention" and leaves
// "v3-stable-fingerprint" onward pending.
const std::vector<std::string> kMigrations = {
    "v1",
    "v2-profile-retention",
    "v3-stable-fingerprint",
    "v4-clear-fingerprint-names",
    "v5-drop-non-profile-windows",
    "v6-drop-agent-windows",
    "v7-drop-own-windows",
    "v8-drop-window-manager-windows",
};

// The tables as an earlier version created them, before migrations were recorded.
constexpr const char* kEarliestSchema = R"sql(
CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT NULL UNIQUE,
                       name TEXT NOT NULL, created_at DOUBLE NOT NULL);
CREATE TABLE windows (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL,
                      bundle_id TEXT NOT NULL, window_index INTEGER NOT NULL, title_hint TEXT,
                      x DOUBLE NOT NULL, y DOUBLE NOT NULL, width DOUBLE NOT NULL,
                      height DOUBLE NOT NULL, display_index INTEGER NOT NULL,
                      UNIQUE (profile_id, bundle_id, window_index));
CREATE TABLE displays (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL,
                       display_identity TEXT NOT NULL, resolution_width INTEGER NOT NULL,
                       resolution_height INTEGER NOT NULL, origin_x INTEGER NOT NULL,
                       origin_y INTEGER NOT NULL, rotation INTEGER NOT NULL,
                       UNIQUE (profile_id, display_identity));
)sql";

// The tables as they stand after every migration.
constexpr const char* kCurrentSchema = R"sql(
CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT NULL UNIQUE,
                       name TEXT NOT NULL, created_at DOUBLE NOT NULL, last_used_at DOUBLE,
                       pinned INTEGER NOT NULL DEFAULT 0);
CREATE TABLE windows (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL,
                      bundle_id TEXT NOT NULL, window_index INTEGER NOT NULL, title_hint TEXT,
                      x DOUBLE NOT NULL, y DOUBLE NOT NULL, width DOUBLE NOT NULL,
                      height DOUBLE NOT NULL, display_index INTEGER NOT NULL, space_index INTEGER,
                      UNIQUE (profile_id, bundle_id, window_index));
CREATE TABLE displays (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL,
                       display_identity TEXT NOT NULL, name TEXT, resolution_width INTEGER NOT NULL,
                       resolution_height INTEGER NOT NULL, origin_x INTEGER NOT NULL,
                       origin_y INTEGER NOT NULL, rotation INTEGER NOT NULL,
                       UNIQUE (profile_id, display_identity));
)sql";

// Copies the migrator's table name into a std::string so it can be joined into SQL text with `+`.
std::string bookkeepingTable() {
    return SqlMigrator::kBookkeepingTable;
}

// Writes a file with `schemaAndRows` and the first `recordedCount` migrations
// marked as applied.
void buildFile(const std::string& path, const std::string& schemaAndRows,
               std::size_t recordedCount) {
    RawDatabase raw(path);
    raw.exec(schemaAndRows);
    // The bookkeeping table uses the same layout the store creates, which the first test reads
    // back as "identifier TEXT 1 - 1".
    raw.exec("CREATE TABLE " + bookkeepingTable() + " (identifier TEXT NOT NULL PRIMARY KEY)");
    for (std::size_t i = 0; i < recordedCount; ++i) {
        // Identifiers are inlined as SQL literals; this works because none of the names in
        // kMigrations contains a quote.
        raw.exec("INSERT INTO " + bookkeepingTable() + " VALUES ('" + kMigrations[i] + "')");
    }
}

std::vector<std::string> recorded(const std::string& path) {
    RawDatabase raw(path);
    std::vector<std::string> identifiers;
    // Reads one identifier per query in rowid order, so the result is insertion order. Comparing
    // it with kMigrations therefore checks order and duplicates as well as membership.
    const std::int64_t n = raw.count(bookkeepingTable());
    for (std::int64_t i = 0; i < n; ++i) {
        identifiers.push_back(raw.scalar("SELECT identifier FROM " + bookkeepingTable() +
                                         " ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(i)));
    }
    return identifiers;
}

// Every column as "name TYPE notnull default pk", in declaration order.
std::string describeTable(const std::string& path, const std::string& table) {
    // Each column comes out as "name type notnull default pk". An absent default shows as '-', and
    // pk is the column's position in the primary key or 0. So "pinned INTEGER 1 0 0" means NOT
    // NULL, default 0, not a key.
    RawDatabase raw(path);
    return raw.scalar(
        "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || "
        "ifnull(dflt_value, '-') || ' ' || pk, ', ') FROM pragma_table_info('" +
        table + "')");
}

// A current store at `path` holding profile "fp" named "Desk", with a
// terminal (Space 2) and an editor (Space 1) window and one display; returns
// the profile's id.
RowId storeWithADeskProfile(const std::string& path) {
    SQLiteStore store(path);
    const RowId id = store.upsertProfile("fp", "Desk").id;
    // The last two fields are the display index and the space index; the terminal gets space 2 and
    // the editor space 1, which later checks rely on.
    store.saveWindowState(id,
                          WindowStateInput{"org.gnome.Terminal", 0, "sh", {1, 2, 300, 200}, 0, 2});
    store.saveWindowState(id,
                          WindowStateInput{"org.gnome.Editor", 0, "notes", {3, 4, 500, 400}, 0, 1});
    // One display whose identity is "builtin" and whose stored name is "Panel", with an empty
    // origin and rotation 0.
    store.saveDisplayConfig(id, DisplayConfigInput{"builtin", "Panel", {1920, 1080}, {}, 0});
    return id;
}

mode_t modeOf(const std::string& path) {
    // Zero-initialised, so a failed stat (already reported by EXPECT_EQ) yields mode 0 rather than
    // garbage.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits, so
    // results compare directly with values like 0600.
    return status.st_mode & 07777;
}

// Members initialise in declaration order, so `folder` must stay above `path`, which is built from
// it.
class StoreMigrationTest : public ::testing::Test {
  protected:
    TemporaryFolder folder;
    std::string path = folder.file("profiles.db");
};

TEST_F(StoreMigrationTest, NewFileGetsTheCurrentSchemaAndEveryMigrationInOrder) {
    { SQLiteStore store(path); }
    // `id` shows notnull 0 because an INTEGER PRIMARY KEY column is the rowid alias and is not
    // declared NOT NULL.
    EXPECT_EQ(describeTable(path, "profiles"),
              "id INTEGER 0 - 1, fingerprint TEXT 1 - 0, name TEXT 1 - 0, created_at DOUBLE 1 - 0, "
              "last_used_at DOUBLE 0 - 0, pinned INTEGER 1 0 0");
    EXPECT_EQ(describeTable(path, "windows"),
              "id INTEGER 0 - 1, profile_id INTEGER 1 - 0, bundle_id TEXT 1 - 0, "
              "window_index INTEGER 1 - 0, title_hint TEXT 0 - 0, x DOUBLE 1 - 0, y DOUBLE 1 - 0, "
              "width DOUBLE 1 - 0, height DOUBLE 1 - 0, display_index INTEGER 1 - 0, "
              "space_index INTEGER 0 - 0");
    EXPECT_EQ(describeTable(path, "displays"),
              "id INTEGER 0 - 1, profile_id INTEGER 1 - 0, display_identity TEXT 1 - 0, "
              "name TEXT 0 - 0, resolution_width INTEGER 1 - 0, resolution_height INTEGER 1 - 0, "
              "origin_x INTEGER 1 - 0, origin_y INTEGER 1 - 0, rotation INTEGER 1 - 0");
    EXPECT_EQ(describeTable(path, bookkeepingTable()), "identifier TEXT 1 - 1");
    EXPECT_EQ(recorded(path), kMigrations);

    // The three indexes are those of profiles.fingerprint, the windows triple and the displays
    // pair. The rowid keys need none, and the tbl_name filter leaves out the bookkeeping table's
    // own key index.
    RawDatabase raw(path);
    // One automatic index per UNIQUE constraint, nothing else.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                         "tbl_name IN ('profiles', 'windows', 'displays')"),
              "3");
    // No triggers or views may exist in any table of the schema.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"),
              "0");
}

TEST_F(StoreMigrationTest, ReopeningKeepsEverything) {
    RowId id = 0;
    {
        SQLiteStore store(path);
        id = store.upsertProfile("fp", "Desk").id;
        store.saveWindowState(
            id, WindowStateInput{"org.gnome.Terminal", 0, "t", {1, 2, 300, 200}, 0, 1});
    }
    SQLiteStore again(path);
    EXPECT_EQ(again.profile("fp").value().name, "Desk");
    EXPECT_EQ(again.windowStates(id).size(), 1u);
    // Exact equality proves that the second opening neither re-recorded nor duplicated any
    // migration.
    EXPECT_EQ(recorded(path), kMigrations);
}

// A file with the earliest tables and no bookkeeping table is treated as having no migrations
// applied. Everything therefore runs, including the wipe of "v3-stable-fingerprint", which is why
// the seeded rows are gone.
TEST_F(StoreMigrationTest, EarliestFileIsEmptiedAndUpgraded) {
    {
        RawDatabase raw(path);
        raw.exec(kEarliestSchema);
        raw.exec(
            "INSERT INTO profiles VALUES (1, 'fp', 'fp', 10);"
            "INSERT INTO windows VALUES (1, 1, 'org.gnome.Terminal', 0, NULL, 0, 0, 300, 200, 0);"
            "INSERT INTO displays VALUES (1, 1, 'builtin', 1920, 1080, 0, 0, 0);");
    }
    SQLiteStore store(path);
    EXPECT_TRUE(store.allProfiles().empty());
    EXPECT_TRUE(store.windowStates(1).empty());
    EXPECT_EQ(recorded(path), kMigrations);
    // space_index arrives through a migration as a nullable column.
    EXPECT_NE(describeTable(path, "windows").find("space_index INTEGER 0 - 0"), std::string::npos);
    // A column added late goes to the end of the table; reading by name copes.
    EXPECT_NE(describeTable(path, "displays").find("rotation INTEGER 1 - 0, name TEXT 0 - 0"),
              std::string::npos);
    // A profile created after the upgrade can save a display name, showing the added displays.name
    // column is writable through the store.
    const Profile p = store.upsertProfile("new", "");
    EXPECT_EQ(
        store
            .saveDisplayConfig(p.id, DisplayConfigInput{"builtin", "Built-in", {1920, 1080}, {}, 0})
            .name,
        "Built-in");
}

TEST_F(StoreMigrationTest, WindowsTableOlderThanTheFirstMigrationKeepsItsRows) {
    // Only "v1" is pending, so its effect can be seen without the wipe of v3.
    {
        RawDatabase raw(path);
        raw.exec(kEarliestSchema);
        // These columns are added by hand so the file already matches what migrations v2 onward
        // expect, leaving only the first migration's changes to observe.
        raw.exec(
            "ALTER TABLE profiles ADD COLUMN last_used_at DOUBLE;"
            "ALTER TABLE profiles ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE displays ADD COLUMN name TEXT;"
            "INSERT INTO profiles VALUES (1, 'fp', '', 10, 10, 0);"
            "INSERT INTO windows VALUES (1, 1, 'org.gnome.Terminal', 0, 'x', 5, 6, 300, 200, 0);");
        raw.exec("CREATE TABLE " + bookkeepingTable() + " (identifier TEXT NOT NULL PRIMARY KEY)");
        // The loop starts at index 1 so every identifier except "v1" is recorded.
        for (std::size_t i = 1; i < kMigrations.size(); ++i) {
            raw.exec("INSERT INTO " + bookkeepingTable() + " VALUES ('" + kMigrations[i] + "')");
        }
    }
    SQLiteStore store(path);
    const std::vector<WindowState> windows = store.windowStates(1);
    ASSERT_EQ(windows.size(), 1u);
    // The frame stored before the upgrade survives, so v1 does not rebuild the windows table from
    // scratch.
    EXPECT_EQ(windows[0].frame(), (Rect{5, 6, 300, 200}));
    // A row that predates space_index reads back with no space index.
    EXPECT_EQ(windows[0].spaceIndex, std::nullopt);
    // "v1" is recorded last because it ran after the others were already in the table, and
    // recorded() returns rowid order.
    EXPECT_EQ(recorded(path).back(), "v1");
}

TEST_F(StoreMigrationTest, RetentionColumnsAreAddedOnlyWhenMissing) {
    struct Case {
        const char* name;
        const char* profilesTable;
        const char* rows;
        // For the first case the migration fills the new column from created_at, giving 10; the
        // third case keeps its own 99.
        double expectedLastUsed;  // seconds; created_at is 10
        const char* nullsLeft;    // rows whose last_used_at stays NULL
    };
    // Each case holds only a profiles table. Its shape decides whether the retention migration
    // adds columns and back-fills them.
    const Case cases[] = {
        {"neither column",
         "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT NULL "
         "UNIQUE, name TEXT NOT NULL, created_at DOUBLE NOT NULL)",
         "INSERT INTO profiles VALUES (1, 'fp', '', 10)", 10, "0"},
        // The column exists, so no UPDATE runs: the NULL stays and reads as created_at.
        {"last_used_at with NULLs",
         "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT NULL "
         "UNIQUE, name TEXT NOT NULL, created_at DOUBLE NOT NULL, last_used_at DOUBLE)",
         "INSERT INTO profiles VALUES (1, 'fp', '', 10, NULL)", 10, "1"},
        {"last_used_at with values",
         "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT NULL "
         "UNIQUE, name TEXT NOT NULL, created_at DOUBLE NOT NULL, last_used_at DOUBLE)",
         "INSERT INTO profiles VALUES (1, 'fp', '', 10, 99)", 99, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const std::string file = caseFolder.file("profiles.db");
        {
            RawDatabase raw(file);
            raw.exec(c.profilesTable);
            raw.exec(c.rows);
            raw.exec("CREATE TABLE " + bookkeepingTable() +
                     " (identifier TEXT NOT NULL PRIMARY KEY)");
            for (const std::string& identifier : kMigrations) {
                // Both "v1" and "v2-profile-retention" are left pending; every later migration is
                // marked as applied so none of them touches the rows.
                if (identifier != "v2-profile-retention" && identifier != "v1") {
                    raw.exec("INSERT INTO " + bookkeepingTable() + " VALUES ('" + identifier +
                             "')");
                }
            }
        }
        SQLiteStore store(file);
        const Profile p = store.profile("fp").value();
        // The stored value is in seconds since 1970, and this converts it to the date type the
        // store returns.
        EXPECT_EQ(p.lastUsedAt, dateFromSecondsSince1970(c.expectedLastUsed));
        // pinned is false in all cases: either the added column's default 0 applies, or, in the
        // tables that lack pinned, it is added the same way.
        EXPECT_FALSE(p.pinned);
        RawDatabase raw(file);
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM profiles WHERE last_used_at IS NULL"),
                  c.nullsLeft);
    }
}

TEST_F(StoreMigrationTest, StableFingerprintMigrationWipesEarlierProfiles) {
    // Values follow kCurrentSchema's column order, e.g. profiles is (id, fingerprint, name,
    // created_at, last_used_at, pinned).
    buildFile(path,
              std::string(kCurrentSchema) +
                  "INSERT INTO profiles VALUES (1, 'fp', '', 10, 10, 1);"
                  "INSERT INTO windows VALUES (1, 1, 'org.gnome.Terminal', 0, NULL, 0, 0, 300, "
                  "200, 0, NULL);"
                  "INSERT INTO displays VALUES (1, 1, 'builtin', 'Panel', 1920, 1080, 0, 0, 0);",
              2);
    SQLiteStore store(path);
    RawDatabase raw(path);
    EXPECT_EQ(raw.count("profiles"), 0);
    EXPECT_EQ(raw.count("windows"), 0);
    EXPECT_EQ(raw.count("displays"), 0);
    EXPECT_EQ(recorded(path), kMigrations);
}

TEST_F(StoreMigrationTest, ProfilesNamedAfterTheirFingerprintLoseThatName) {
    buildFile(path,
              std::string(kCurrentSchema) +
                  "INSERT INTO profiles VALUES (1, 'abc', 'abc', 10, 10, 0);"
                  "INSERT INTO profiles VALUES (2, 'def', 'Office', 10, 10, 0);"
                  "INSERT INTO profiles VALUES (3, 'ghi', 'ABC', 10, 10, 0);",
              3);
    SQLiteStore store(path);
    // A name equal to the row's own fingerprint is cleared.
    EXPECT_EQ(store.profile("abc").value().name, "");
    EXPECT_EQ(store.profile("def").value().name, "Office");
    // "ABC" matches another profile's fingerprint only when case is ignored, and it is kept. The
    // name is compared with its own row's fingerprint, not with any other.
    EXPECT_EQ(store.profile("ghi").value().name, "ABC");
}

// A store the previous version kept holds the rows it saved of a window
// manager's button bar; they go, the user's windows stay.
TEST_F(StoreMigrationTest, TheWindowManagersOwnWindowsSavedEarlierAreDeleted) {
    buildFile(path,
              std::string(kCurrentSchema) +
                  "INSERT INTO profiles VALUES (1, 'fp', '', 10, 20, 0);"
                  "INSERT INTO windows VALUES (1, 1, 'FvwmButtons', 0, 'RightPanel', 1928, 0, "
                  "120, 1536, 0, 1);"
                  "INSERT INTO windows VALUES (2, 1, 'XTerm', 0, 'bash', 10, 20, 500, 300, 0, 1);",
              7);
    SQLiteStore store(path);
    EXPECT_EQ(recorded(path), kMigrations);
    const std::vector<WindowState> left = store.windowStates(1);
    ASSERT_EQ(left.size(), 1u);
    // Only the window manager's row is deleted, so the terminal row outlives the migration.
    EXPECT_EQ(left[0].bundleId, "XTerm");
}

TEST_F(StoreMigrationTest, PendingCleanUpsDeleteOnlyExcludedApplicationsWindows) {
    // The application's own bundle id, inserted below as a row that the cleanups must remove.
    const std::string ownId = kAppBundleId;
    buildFile(
        path,
        std::string(kCurrentSchema) +
            "INSERT INTO profiles VALUES (1, 'fp', 'Desk', 10, 20, 1);"
            "INSERT INTO displays VALUES (1, 1, 'builtin', 'Panel', 1920, 1080, 0, 0, 0);"
            "INSERT INTO windows VALUES (1, 1, 'com.apple.dock', 0, NULL, 0, 0, 300, 200, 0, NULL);"
            "INSERT INTO windows VALUES (2, 1, '" +
            ownId +
            "', 0, 'Settings', 0, 0, 300, 200, 0, NULL);"
            "INSERT INTO windows VALUES (3, 1, 'com.apple.Dock', 0, NULL, 0, 0, 300, 200, 0, NULL);"
            "INSERT INTO windows VALUES (4, 1, 'org.gnome.Terminal', 0, 'sh', 1, 2, 300, 200, 0, "
            "2);",
        4);
    SQLiteStore store(path);
    EXPECT_EQ(recorded(path), kMigrations);
    std::vector<std::string> left;
    for (const WindowState& w : store.windowStates(1)) {
        left.push_back(w.bundleId);
    }
    std::sort(left.begin(), left.end());
    // Matching is case-sensitive: 'com.apple.dock' is deleted while 'com.apple.Dock' stays.
    EXPECT_EQ(left, (std::vector<std::string>{"com.apple.Dock", "org.gnome.Terminal"}));
    // The cleanups leave the remaining rows' columns, the profile's name and pin, and its display
    // untouched.
    EXPECT_EQ(store.windowState(1, "org.gnome.Terminal", 0).value().spaceIndex, 2);
    const Profile p = store.profile("fp").value();
    EXPECT_EQ(p.name, "Desk");
    EXPECT_TRUE(p.pinned);
    EXPECT_EQ(store.displayConfigs(1).size(), 1u);
}

TEST_F(StoreMigrationTest, FailedMigrationRollsBackAndResumesOnTheNextOpening) {
    // No displays table: "v3-stable-fingerprint" fails after emptying windows.
    buildFile(path,
              "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, fingerprint TEXT NOT "
              "NULL UNIQUE, name TEXT NOT NULL, created_at DOUBLE NOT NULL, last_used_at DOUBLE, "
              "pinned INTEGER NOT NULL DEFAULT 0);"
              "CREATE TABLE windows (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT "
              "NULL, bundle_id TEXT NOT NULL, window_index INTEGER NOT NULL, title_hint TEXT, x "
              "DOUBLE NOT NULL, y DOUBLE NOT NULL, width DOUBLE NOT NULL, height DOUBLE NOT NULL, "
              "display_index INTEGER NOT NULL, space_index INTEGER, UNIQUE (profile_id, bundle_id, "
              "window_index));"
              "INSERT INTO profiles VALUES (1, 'fp', '', 10, 10, 0);"
              "INSERT INTO windows VALUES (1, 1, 'org.gnome.Terminal', 0, NULL, 0, 0, 300, 200, 0, "
              "NULL);",
              2);
    try {
        SQLiteStore store(path);
        // Reached only when the constructor does not throw; the catch then checks that the error
        // is a failed migration.
        FAIL() << "the store opened";
    } catch (const SQLiteStoreError& error) {
        EXPECT_EQ(error.kind(), SQLiteStoreError::Kind::migrationFailed);
        EXPECT_NE(error.text().find("no such table: displays"), std::string::npos) << error.text();
        // The text carries SQLite's result code 1 in front of the database's own message.
        EXPECT_NE(error.text().find("SQLite error 1: "), std::string::npos) << error.text();
    }
    // The failed migration and everything after it remain unrecorded.
    EXPECT_EQ(recorded(path), (std::vector<std::string>{"v1", "v2-profile-retention"}));
    {
        RawDatabase raw(path);
        // The row v3 deleted before failing is back, so the whole migration ran in one transaction
        // that was rolled back.
        EXPECT_EQ(raw.count("windows"), 1);
        EXPECT_EQ(raw.count("profiles"), 1);
        // The displays table is supplied in its earliest layout; once it exists, the next opening
        // resumes at v3 and completes every migration.
        raw.exec(
            "CREATE TABLE displays (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER "
            "NOT NULL, display_identity TEXT NOT NULL, resolution_width INTEGER NOT NULL, "
            "resolution_height INTEGER NOT NULL, origin_x INTEGER NOT NULL, origin_y INTEGER "
            "NOT NULL, rotation INTEGER NOT NULL, UNIQUE (profile_id, display_identity))");
    }
    SQLiteStore store(path);
    EXPECT_EQ(recorded(path), kMigrations);
    // The resumed v3 performs its wipe, so no profiles remain.
    EXPECT_TRUE(store.allProfiles().empty());
}

// A user's sqlite3 session or a half-restored backup used to leave a table
// or column missing for good: opening found every migration recorded and
// every save failed.
TEST_F(StoreMigrationTest, MissingTablesAndColumnsAreGivenBackKeepingEveryRow) {
    using Kind = SQLiteStore::Repair::Kind;
    struct Case {
        const char* damage;
        // The repairs the store must report, in order. The fields are kind, table, column and
        // migration identifier, with empty strings where a field does not apply.
        std::vector<SQLiteStore::Repair> repairs;
        // What the mended store shows of the rows kept; `id` is the profile's old id.
        std::function<void(SQLiteStore&, RowId id)> check;
    };
    const Case cases[] = {
        {"DROP TABLE windows",
         {{Kind::tableRecreated, "windows", "", ""}},
         [](SQLiteStore& store, RowId id) {
             EXPECT_EQ(store.displayConfigs(id).size(), 1u);
             EXPECT_TRUE(store.windowStates(id).empty());
         }},
        {"DROP TABLE displays; ALTER TABLE profiles DROP COLUMN name",
         {{Kind::columnAdded, "profiles", "name", ""}, {Kind::tableRecreated, "displays", "", ""}},
         [](SQLiteStore& store, RowId id) {
             EXPECT_EQ(store.profile("fp").value().name, "");
             EXPECT_EQ(store.windowStates(id).size(), 2u);
         }},
        // A row without a value the program needs stays, unlisted, until it
        // is written again.
        {"ALTER TABLE windows DROP COLUMN title_hint; ALTER TABLE windows DROP COLUMN x",
         {{Kind::columnAdded, "windows", "title_hint", ""},
          {Kind::columnAdded, "windows", "x", ""}},
         [](SQLiteStore& store, RowId id) {
             // Rows without a value for x are not listed, although the row itself stays in the
             // table.
             EXPECT_TRUE(store.windowStates(id).empty());
             store.saveWindowState(
                 id, WindowStateInput{
                         "org.gnome.Terminal", 0, "sh", {7, 8, 300, 200}, 0, std::nullopt});
             const std::vector<WindowState> listed = store.windowStates(id);
             ASSERT_EQ(listed.size(), 1u);
             EXPECT_EQ(listed[0].frame(), (Rect{7, 8, 300, 200}));
             // The rewrite passed no space index, yet the listed row still has 2. Saving without a
             // space index therefore keeps the one already stored.
             EXPECT_EQ(listed[0].spaceIndex, 2);
         }},
        // The windows and displays of the profiles that went are kept, but no
        // new profile takes their ids and with them their rows.
        {"DROP TABLE profiles",
         {{Kind::tableRecreated, "profiles", "", ""}},
         [](SQLiteStore& store, RowId id) {
             const Profile again = store.upsertProfile("fp", "");
             // The recreated table hands out ids above the old profile's id, so the orphaned
             // window and display rows are never attached to a new profile.
             EXPECT_GT(again.id, id);
             EXPECT_TRUE(store.windowStates(again.id).empty());
             EXPECT_TRUE(store.displayConfigs(again.id).empty());
             EXPECT_EQ(store.allProfiles().front().windowCount, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TemporaryFolder caseFolder;
        const std::string file = caseFolder.file("profiles.db");
        const RowId id = storeWithADeskProfile(file);
        // The temporary RawDatabase applies the damage and closes at the end of the statement,
        // before the store opens the file.
        RawDatabase(file).exec(c.damage);
        std::map<std::string, std::int64_t> kept;
        {
            RawDatabase raw(file);
            // Row counts are taken only for tables that still exist after the damage, so the check
            // below covers exactly what must survive the repair.
            for (const char* table : {"profiles", "windows", "displays"}) {
                if (raw.scalar(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") +
                               table + "'") == "1") {
                    kept[table] = raw.count(table);
                }
            }
        }

        std::vector<SQLiteStore::Repair> repairs;
        {
            // The callback collects each repair the store reports while opening.
            SQLiteStore store(file, [&](const SQLiteStore::Repair& r) { repairs.push_back(r); });
            EXPECT_EQ(repairs, c.repairs);
            RawDatabase raw(file);
            for (const auto& [table, rows] : kept) {
                EXPECT_EQ(raw.count(table), rows) << table;
            }
            c.check(store, id);
        }
        repairs.clear();
        // A second opening reports nothing, so the repairs were written to the file rather than
        // applied only in memory.
        SQLiteStore mended(file, [&](const SQLiteStore::Repair& r) { repairs.push_back(r); });
        EXPECT_TRUE(repairs.empty());
    }
}

// A user's sqlite3 session, a half-restored backup or a sync tool's merge
// dropped or garbled the record of applied migrations. Running them all again
// emptied the store ("v3-stable-fingerprint" deletes every profile), and a
// record that could not be read kept the store from opening at all.
TEST_F(StoreMigrationTest, ALostOrDamagedMigrationRecordKeepsEveryRow) {
    using Kind = SQLiteStore::Repair::Kind;
    const std::string table = bookkeepingTable();
    // Reported when the store has to recreate its record of applied migrations.
    const SQLiteStore::Repair rebuilt{Kind::migrationRecordRebuilt, table, "", ""};
    const auto recordedOnly = [&](const char* migration) {
        // Reported when a migration is marked as applied without being executed.
        return SQLiteStore::Repair{Kind::migrationRecordedWithoutRunning, table, "", migration};
    };
    struct Case {
        const char* name;
        std::string damage;
        std::vector<SQLiteStore::Repair> repairs;
    };
    const Case cases[] = {
        {"dropped",
         "DROP TABLE " + table,
         {rebuilt, recordedOnly("v3-stable-fingerprint"),
          recordedOnly("v4-clear-fingerprint-names")}},
        {"emptied",
         "DELETE FROM " + table,
         {rebuilt, recordedOnly("v3-stable-fingerprint"),
          recordedOnly("v4-clear-fingerprint-names")}},
        {"one row lost",
         "DELETE FROM " + table + " WHERE identifier = 'v3-stable-fingerprint'",
         {recordedOnly("v3-stable-fingerprint")}},
        {"only a newer version's row left",
         "DELETE FROM " + table + "; INSERT INTO " + table + " VALUES ('v9-from-a-newer-version')",
         {rebuilt, recordedOnly("v3-stable-fingerprint"),
          recordedOnly("v4-clear-fingerprint-names")}},
        // Copied without its key: duplicates, a NULL and a number among the
        // identifiers, one stored as a blob.
        {"copied without its key, with rows of other types",
         "ALTER TABLE " + table + " RENAME TO old; CREATE TABLE " + table +
             " (identifier); INSERT INTO " + table + " SELECT identifier FROM old; INSERT INTO " +
             table + " SELECT identifier FROM old; DROP TABLE old; INSERT INTO " + table +
             " VALUES (NULL), (42); UPDATE " + table +
             " SET identifier = CAST(identifier AS BLOB) WHERE identifier = 'v1'",
         {}},
        {"replaced by a table of another shape",
         "DROP TABLE " + table + "; CREATE TABLE " + table +
             " (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO " + table + " (name) VALUES ('v1')",
         {rebuilt, recordedOnly("v3-stable-fingerprint"),
          recordedOnly("v4-clear-fingerprint-names")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const std::string file = caseFolder.file("profiles.db");
        const RowId id = storeWithADeskProfile(file);
        // The pin is set on a store that closes at once, so it is on disk before the damage.
        SQLiteStore(file).setPinned(id, true);
        RawDatabase(file).exec(c.damage);

        std::vector<SQLiteStore::Repair> repairs;
        {
            SQLiteStore store(file, [&](const SQLiteStore::Repair& r) { repairs.push_back(r); });
            EXPECT_EQ(repairs, c.repairs);
            // The profile keeps its id, name and pin, showing that no destructive migration ran
            // again.
            const Profile kept = store.profile("fp").value();
            EXPECT_EQ(kept.id, id);
            EXPECT_EQ(kept.name, "Desk");
            EXPECT_TRUE(kept.pinned);
            EXPECT_EQ(store.windowStates(id).size(), 2u);
            // The terminal's space index of 2 survives too.
            EXPECT_EQ(store.windowState(id, "org.gnome.Terminal", 0).value().spaceIndex, 2);
            EXPECT_EQ(store.displayConfigs(id).size(), 1u);
            // Writable, and current.
            const Profile added = store.upsertProfile("other", "");
            store.saveWindowState(
                added.id, WindowStateInput{"XTerm", 0, "bash", {5, 6, 300, 200}, 0, std::nullopt});
            EXPECT_EQ(store.allProfiles().size(), 2u);
        }
        const std::vector<std::string> after = recorded(file);
        for (const std::string& migration : kMigrations) {
            // Each migration must appear at least once. Membership is checked rather than equality
            // because the copied-table case may leave duplicates and extra rows behind.
            EXPECT_NE(std::find(after.begin(), after.end(), migration), after.end()) << migration;
        }
        repairs.clear();
        // The next opening finds a complete record and reports nothing.
        SQLiteStore again(file, [&](const SQLiteStore::Repair& r) { repairs.push_back(r); });
        EXPECT_TRUE(repairs.empty());
        EXPECT_EQ(again.allProfiles().size(), 2u);
    }
}

// A sync tool or a user restoring a backup removed or replaced the file while
// the store had it open: the connection kept the old file, every later write
// failed as "attempt to write a readonly database" and nothing was left at
// the path.
TEST_F(StoreMigrationTest, AFileRemovedOrReplacedWhileOpenIsOpenedAgainAtItsPath) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a backup" : "removed");
        TemporaryFolder caseFolder;
        const std::string file = caseFolder.file("profiles.db");
        const std::string backup = caseFolder.file("backup.db");
        {
            // The backup holds "fp" (id 1, named) and "other" (id 2).
            SQLiteStore other(backup);
            other.upsertProfile("fp", "From the backup");
            other.upsertProfile("other", "");
        }
        std::vector<SQLiteStore::Repair> repairs;
        SQLiteStore store(file, [&](const SQLiteStore::Repair& r) { repairs.push_back(r); });
        // "earlier" takes id 1 in the open file, so "fp" gets id 2 there and differs from its id
        // in the backup or in a fresh file.
        store.upsertProfile("earlier", "");
        const RowId id = store.upsertProfile("fp", "").id;
        // No reopening has happened yet.
        EXPECT_EQ(store.fileGeneration(), 0u);

        if (replaced) {
            // Renaming replaces the file under the open connection, much as a restore would.
            ASSERT_EQ(std::rename(backup.c_str(), file.c_str()), 0);
        } else {
            std::filesystem::remove(file);
        }
        // This write finds the file gone or swapped, reopens the path, reports fileReopened once
        // and raises the generation to 1.
        const Profile again = store.upsertProfile("fp", "");
        EXPECT_EQ(repairs, (std::vector<SQLiteStore::Repair>{
                               {SQLiteStore::Repair::Kind::fileReopened, "", "", ""}}));
        EXPECT_EQ(store.fileGeneration(), 1u);
        // Upserting with an empty name keeps the name already stored, so the backup's name shows
        // through. A fresh file has only the empty name.
        EXPECT_EQ(again.name, replaced ? "From the backup" : "");
        store.saveWindowState(
            again.id,
            WindowStateInput{"org.gnome.Terminal", 0, "sh", {5, 6, 300, 200}, 0, std::nullopt});
        // The id read from the file before names another profile now, or none.
        EXPECT_NE(again.id, id);
        if (replaced) {
            // Only the backup's two profiles remain; "earlier" went with the old file.
            EXPECT_EQ(store.allProfiles().size(), 2u);
        } else {
            try {
                // After removal no profile has the old id 2, so saving a window for it must fail.
                store.saveWindowState(
                    id,
                    WindowStateInput{
                        "org.gnome.Editor", 0, std::nullopt, {0, 0, 300, 200}, 0, std::nullopt});
                ADD_FAILURE() << "saved a window of a profile that does not exist";
            } catch (const SQLiteStoreError& error) {
                EXPECT_EQ(error.kind(), SQLiteStoreError::Kind::profileMissing);
            }
        }

        // The recreated or adopted file ends up owner-only and fully migrated.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(recorded(file), kMigrations);
        RawDatabase raw(file);
        EXPECT_EQ(raw.scalar("SELECT bundle_id FROM windows WHERE profile_id = " +
                             std::to_string(again.id)),
                  "org.gnome.Terminal");
        // Exactly one window row exists, the one saved after reopening.
        EXPECT_EQ(raw.count("windows"), 1);
    }
}

TEST_F(StoreMigrationTest, UnopenableFilesFailToOpen) {
    const std::string notADatabase = folder.file("notes.db");
    // 4096 bytes of 'x' form a file that is not a SQLite database.
    std::ofstream(notADatabase) << std::string(4096, 'x');
    // The parent folder does not exist, so the file cannot be created.
    const std::string missingFolder = folder.file("missing/profiles.db");
    for (const std::string& file : {notADatabase, missingFolder}) {
        SCOPED_TRACE(file);
        try {
            SQLiteStore store(file);
            FAIL() << "the store opened";
        } catch (const SQLiteStoreError& error) {
            EXPECT_EQ(error.kind(), SQLiteStoreError::Kind::openFailed);
            // rfind from position 0 tests only whether the text starts with "SQLite error ".
            EXPECT_EQ(error.text().rfind("SQLite error ", 0), 0u) << error.text();
        }
    }
    // The bad file is left as it was.
    std::ifstream in(notADatabase);
    // The store neither truncates nor rewrites a file it cannot open.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
}

// Window titles in the store are confidential: a new file and its journal
// were created 0644 and readable by every local user.
TEST_F(StoreMigrationTest, StoreFilesAreReadableByTheOwnerOnly) {
    // Under umask 022 a new file would be 0644, so 0600 shows the store sets the mode itself.
    const mode_t previous = umask(022);
    { SQLiteStore store(path); }
    EXPECT_EQ(modeOf(path), 0600u);

    // A file left readable by an earlier run, with the WAL files another
    // program left beside it, is tightened at opening; a read-only file
    // stays read-only. (SQLite gives a journal the database's mode.)
    std::filesystem::remove(path);
    {
        RawDatabase raw(path);
        raw.exec("CREATE TABLE t (x)");
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        // Empty files created under umask 022 get 0644 (0666 with the group and other write bits
        // removed), as the assertion below confirms.
        std::ofstream(path + suffix).flush();
    }
    chmod(path.c_str(), 0664);
    ASSERT_EQ(modeOf(path + "-wal"), 0644u);
    { SQLiteStore store(path); }
    // Opening strips the group and other bits from the database and both side files.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path + "-wal"), 0600u);
    EXPECT_EQ(modeOf(path + "-shm"), 0600u);
    chmod(path.c_str(), 0444);
    { SQLiteStore store(path); }
    // The group and other read bits go, but owner write is not added, so the file stays read-only.
    EXPECT_EQ(modeOf(path), 0400u);
    // Restores the caller's umask so later tests create files with their usual mode.
    umask(previous);
}

TEST_F(StoreMigrationTest, ReadOnlyFileOpensForReadingAndRefusesWrites) {
    RowId id = 0;
    {
        SQLiteStore store(path);
        id = store.upsertProfile("fp", "Desk").id;
    }
    ReadOnlyFile readOnly(path);
    // The permission change may not take effect in every environment; the test is skipped rather
    // than failed then.
    if (!readOnly.effective()) {
        GTEST_SKIP() << "cannot make a file read-only here";
    }
    SQLiteStore store(path);
    EXPECT_EQ(store.profile("fp").value().id, id);
    try {
        store.renameProfile(id, "Elsewhere");
        FAIL() << "wrote to a read-only file";
    } catch (const SqlError& error) {
        // A write to a read-only file surfaces as SqlError carrying SQLite's read-only result
        // code.
        EXPECT_EQ(error.code(), SQLITE_READONLY) << error.what();
    }
    // The failed rename left the stored name and the profile list as they were.
    EXPECT_EQ(store.profile("fp").value().name, "Desk");
    EXPECT_EQ(store.allProfiles().size(), 1u);
}

TEST_F(StoreMigrationTest, ReadOnlyFileWithPendingMigrationsFailsToMigrate) {
    buildFile(path,
              std::string(kCurrentSchema) + "INSERT INTO profiles VALUES (1, 'fp', '', 10, 10, 0);",
              4);
    ReadOnlyFile readOnly(path);
    if (!readOnly.effective()) {
        GTEST_SKIP() << "cannot make a file read-only here";
    }
    try {
        SQLiteStore store(path);
        FAIL() << "the store opened";
    } catch (const SQLiteStoreError& error) {
        EXPECT_EQ(error.kind(), SQLiteStoreError::Kind::migrationFailed);
    }
    // Nothing new was recorded because the migrations could not be applied.
    EXPECT_EQ(recorded(path).size(), 4u);
}

}  // namespace
}  // namespace tessarine
