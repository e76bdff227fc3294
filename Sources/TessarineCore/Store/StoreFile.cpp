// The profile database's file: its schema, the named migrations that bring
// an earlier file up to it, and the mending of a schema that lost tables or
// columns. See docs/schema.md.

#include "TessarineCore/Store/StoreFile.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Rules/CaptureFilter.h"
#include "TessarineCore/Store/PrivateFileMode.h"
#include "TessarineCore/Store/SQLiteStoreError.h"
#include "TessarineCore/Store/SqlMigrator.h"
#include "TessarineCore/Store/SqlQueue.h"
#include "TessarineCore/Store/SqlSchema.h"

namespace tessarine::StoreFile {
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{3000};

SqlColumn idColumn() {
    SqlColumn column;
    column.name = "id";
    column.type = SqlType::integer;
    column.primaryKey = true;
    column.autoIncrement = true;
    return column;
}
SqlColumn nullable(std::string name, SqlType type) {
    SqlColumn column;
    column.name = std::move(name);
    column.type = type;
    return column;
}
SqlColumn required(std::string name, SqlType type) {
    SqlColumn column = nullable(std::move(name), type);
    column.notNull = true;
    return column;
}
SqlColumn requiredUnique(std::string name, SqlType type) {
    SqlColumn column = required(std::move(name), type);
    column.unique = true;
    return column;
}

// Adds the column unless one of exactly that name exists; an existing column
// is never altered.
void addColumnIfMissing(SqlConnection& db, const std::string& table, const SqlColumn& column) {
    if (!SqlSchema::hasColumn(db, table, column.name)) {
        SqlSchema::addColumn(db, table, column);
    }
}

SqlColumn withDefault(SqlColumn column, SqlValue value) {
    column.defaultValue = std::move(value);
    return column;
}

// The tables as the program uses them, after every migration.
std::vector<SqlTable> currentTables() {
    return {
        SqlTable{"profiles",
                 {idColumn(), requiredUnique("fingerprint", SqlType::text),
                  required("name", SqlType::text), required("created_at", SqlType::real),
                  nullable("last_used_at", SqlType::real),
                  withDefault(required("pinned", SqlType::integer), SqlValue(0))},
                 {}},
        SqlTable{"windows",
                 {idColumn(), required("profile_id", SqlType::integer),
                  required("bundle_id", SqlType::text), required("window_index", SqlType::integer),
                  nullable("title_hint", SqlType::text), required("x", SqlType::real),
                  required("y", SqlType::real), required("width", SqlType::real),
                  required("height", SqlType::real), required("display_index", SqlType::integer),
                  nullable("space_index", SqlType::integer)},
                 {{"profile_id", "bundle_id", "window_index"}}},
        SqlTable{"displays",
                 {idColumn(), required("profile_id", SqlType::integer),
                  required("display_identity", SqlType::text), nullable("name", SqlType::text),
                  required("resolution_width", SqlType::integer),
                  required("resolution_height", SqlType::integer),
                  required("origin_x", SqlType::integer), required("origin_y", SqlType::integer),
                  required("rotation", SqlType::integer)},
                 {{"profile_id", "display_identity"}}},
    };
}

void migrateV1(SqlConnection& db) {
    std::vector<SqlTable> tables = currentTables();
    // `last_used_at` and `pinned` came with "v2-profile-retention".
    tables[0].columns.resize(4);
    for (const SqlTable& table : tables) {
        SqlSchema::createTable(db, table);
    }
    // Missing only in a windows table that predates this migration.
    addColumnIfMissing(db, "windows", nullable("space_index", SqlType::integer));
}

void migrateV2ProfileRetention(SqlConnection& db) {
    const std::vector<std::string> columns = SqlSchema::columnNames(db, "profiles");
    const auto has = [&columns](const char* name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    if (!has("last_used_at")) {
        SqlSchema::addColumn(db, "profiles", nullable("last_used_at", SqlType::real));
        db.execute("UPDATE profiles SET last_used_at = created_at WHERE last_used_at IS NULL");
    }
    if (!has("pinned")) {
        SqlColumn pinned = required("pinned", SqlType::integer);
        pinned.defaultValue = SqlValue(0);
        SqlSchema::addColumn(db, "profiles", pinned);
    }
}

void migrateV3StableFingerprint(SqlConnection& db) {
    // Fingerprints changed form: every earlier profile would be unreachable.
    db.execute("DELETE FROM windows");
    db.execute("DELETE FROM displays");
    db.execute("DELETE FROM profiles");
    addColumnIfMissing(db, "displays", nullable("name", SqlType::text));
}

void migrateV4ClearFingerprintNames(SqlConnection& db) {
    db.execute("UPDATE profiles SET name = '' WHERE name = fingerprint");
}

// Deletes the saved windows of every application the capture filter excludes,
// the identifiers bound one per placeholder.
void dropExcludedWindowRows(SqlConnection& db) {
    const BundleIdSet& excluded = CaptureFilter::excludedBundleIds();
    if (excluded.empty()) {
        return;
    }
    std::vector<SqlValue> arguments;
    std::string placeholders;
    for (const std::string& bundleId : excluded) {
        placeholders += arguments.empty() ? "?" : ",?";
        arguments.emplace_back(bundleId);
    }
    db.execute("DELETE FROM windows WHERE bundle_id IN (" + placeholders + ")", arguments);
}

// Whether a file whose record of migrations names none of them went through
// them all the same: its tables carry what only a migration makes. Files from
// before migrations were recorded have a `windows` table without
// `space_index` ("v1" adds it), a `profiles` table without `pinned`
// ("v2-profile-retention") and a `displays` table without `name` ("v1"
// creates it with one, "v3-stable-fingerprint" adds it).
bool carriesMigratedSchema(SqlConnection& db) {
    return SqlSchema::hasColumn(db, "windows", "space_index") ||
           SqlSchema::hasColumn(db, "profiles", "pinned") ||
           SqlSchema::hasColumn(db, "displays", "name");
}

SqlMigrator makeMigrator() {
    // Identifiers are recorded in existing files: never rename or reorder.
    // "v3" and "v4" change the profiles the user keeps (deleting them all,
    // clearing names): never again on a file that went through them. The
    // others find their change present, or delete only rows of applications
    // capture never records.
    using Rerun = SqlMigrator::Rerun;
    SqlMigrator migrator;
    migrator.registerMigration("v1", migrateV1);
    migrator.registerMigration("v2-profile-retention", migrateV2ProfileRetention);
    migrator.registerMigration("v3-stable-fingerprint", migrateV3StableFingerprint, Rerun::once);
    migrator.registerMigration("v4-clear-fingerprint-names", migrateV4ClearFingerprintNames,
                               Rerun::once);
    migrator.registerMigration("v5-drop-non-profile-windows", dropExcludedWindowRows);
    migrator.registerMigration("v6-drop-agent-windows", dropExcludedWindowRows);
    migrator.registerMigration("v7-drop-own-windows", dropExcludedWindowRows);
    migrator.registerMigration("v8-drop-window-manager-windows", dropExcludedWindowRows);
    migrator.setLostRecordProbe(carriesMigratedSchema);
    return migrator;
}

std::vector<StoreRepair> recordRepairs(const SqlMigrator::Outcome& outcome) {
    std::vector<StoreRepair> repairs;
    if (outcome.recordRebuilt) {
        repairs.push_back(
            {StoreRepair::Kind::migrationRecordRebuilt, SqlMigrator::kBookkeepingTable, "", ""});
    }
    for (const std::string& identifier : outcome.recordedWithoutRunning) {
        repairs.push_back({StoreRepair::Kind::migrationRecordedWithoutRunning,
                           SqlMigrator::kBookkeepingTable, "", identifier});
    }
    return repairs;
}

// What a column added back to rows that exist holds in them: the value the
// program itself writes when it knows no better. Without one the column
// stays empty, and a row lacking a value the program needs is skipped as
// unreadable until the program writes it again.
std::optional<SqlValue> fillForAddedColumn(std::string_view table, std::string_view column) {
    if (table == "profiles" && column == "name") {
        return SqlValue("");
    }
    if (table == "profiles" && column == "created_at") {
        // A profile that cannot be read can never be used again.
        return SqlValue(secondsSince1970(WallClock::now()));
    }
    if (column == "display_index" || column == "rotation") {
        return SqlValue(0);
    }
    return std::nullopt;
}

// Gives back the tables and columns of currentTables() that are missing
// (dropped in a sqlite3 session, a half-restored backup), keeping every
// row that is there, and returns what it mended.
std::vector<StoreRepair> repairMissingSchema(SqlConnection& db) {
    std::vector<StoreRepair> repairs;
    bool profilesRecreated = false;
    for (const SqlTable& table : currentTables()) {
        const std::vector<std::string> present = SqlSchema::columnNames(db, table.name);
        if (present.empty()) {
            SqlSchema::createTable(db, table);
            repairs.push_back({StoreRepair::Kind::tableRecreated, table.name, "", ""});
            profilesRecreated = profilesRecreated || table.name == "profiles";
            continue;
        }
        for (const SqlColumn& wanted : table.columns) {
            if (std::find(present.begin(), present.end(), wanted.name) != present.end()) {
                continue;
            }
            // SQLite adds a NOT NULL column to existing rows only with a default.
            SqlColumn column = wanted;
            column.notNull = column.notNull && column.defaultValue.has_value();
            SqlSchema::addColumn(db, table.name, column);
            if (const std::optional<SqlValue> fill = fillForAddedColumn(table.name, column.name)) {
                db.execute("UPDATE " + SqlSchema::quoteIdentifier(table.name) + " SET " +
                               SqlSchema::quoteIdentifier(column.name) + " = ?",
                           {*fill});
            }
            repairs.push_back({StoreRepair::Kind::columnAdded, table.name, column.name, ""});
        }
    }
    if (profilesRecreated) {
        // Rows of windows and displays may still name profiles that went with
        // the table: new profiles must not take those ids and their rows.
        db.execute("DELETE FROM sqlite_sequence WHERE name = 'profiles'");
        db.execute(
            "INSERT INTO sqlite_sequence (name, seq) SELECT 'profiles', max(id) FROM "
            "(SELECT max(profile_id) AS id FROM windows UNION ALL "
            "SELECT max(profile_id) FROM displays) HAVING max(id) IS NOT NULL");
    }
    return repairs;
}

bool isSchemaComplete(SqlConnection& db) {
    for (const SqlTable& table : currentTables()) {
        const std::vector<std::string> present = SqlSchema::columnNames(db, table.name);
        for (const SqlColumn& wanted : table.columns) {
            if (std::find(present.begin(), present.end(), wanted.name) == present.end()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

Opened open(const std::string& path) {
    // Window titles are confidential: the file is the owner's alone from
    // its first byte, and SQLite gives its journal and WAL files the
    // database's mode. Errors are left to the opening, which reports a file
    // that cannot be created; a mode that cannot be tightened (a file of
    // another owner) does not stop the store.
    PrivateFileMode::prepareFile(path);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        PrivateFileMode::tighten(path + suffix);
    }
    Opened opened;
    try {
        opened.queue = std::make_unique<SqlQueue>(path, kBusyTimeout);
    } catch (const std::exception& error) {
        throw SQLiteStoreError::openFailed(error.what());
    }
    try {
        opened.repairs = recordRepairs(makeMigrator().migrate(*opened.queue));
        // Checked first, so that an intact file that cannot be written
        // still opens for reading.
        if (!opened.queue->read(isSchemaComplete)) {
            std::vector<StoreRepair> mended = opened.queue->write(repairMissingSchema);
            opened.repairs.insert(opened.repairs.end(), mended.begin(), mended.end());
        }
    } catch (const std::exception& error) {
        throw SQLiteStoreError::migrationFailed(error.what());
    }
    return opened;
}

}  // namespace tessarine::StoreFile
