// Opening and migrating the profile database, and the store's operations.
// Statement texts are constants, built from constants and "?" placeholders,
// or (when pruning) lists of integer row ids; values always travel as bound
// arguments.

#include "TessarineCore/Store/SQLiteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "TessarineCore/Rules/CaptureFilter.h"
#include "TessarineCore/Store/PrivateFileMode.h"
#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlMigrator.h"
#include "TessarineCore/Store/SqlQueue.h"
#include "TessarineCore/Store/SqlSchema.h"

namespace tessarine {
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{3000};

constexpr const char* kProfileQuery =
    "SELECT id, fingerprint, name, created_at, last_used_at, pinned FROM profiles WHERE "
    "fingerprint = ?";
constexpr const char* kWindowColumns =
    "id, profile_id, bundle_id, window_index, title_hint, x, y, width, height, display_index, "
    "space_index";
constexpr const char* kDisplayQuery =
    "SELECT id, profile_id, display_identity, name, resolution_width, resolution_height,\n"
    "       origin_x, origin_y, rotation\n"
    "FROM displays WHERE profile_id = ?";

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

void migrateV1(SqlConnection& db) {
    SqlSchema::createTable(
        db, SqlTable{"profiles",
                     {idColumn(), requiredUnique("fingerprint", SqlType::text),
                      required("name", SqlType::text), required("created_at", SqlType::real)},
                     {}});
    SqlSchema::createTable(
        db,
        SqlTable{"windows",
                 {idColumn(), required("profile_id", SqlType::integer),
                  required("bundle_id", SqlType::text), required("window_index", SqlType::integer),
                  nullable("title_hint", SqlType::text), required("x", SqlType::real),
                  required("y", SqlType::real), required("width", SqlType::real),
                  required("height", SqlType::real), required("display_index", SqlType::integer),
                  nullable("space_index", SqlType::integer)},
                 {{"profile_id", "bundle_id", "window_index"}}});
    SqlSchema::createTable(
        db,
        SqlTable{"displays",
                 {idColumn(), required("profile_id", SqlType::integer),
                  required("display_identity", SqlType::text), nullable("name", SqlType::text),
                  required("resolution_width", SqlType::integer),
                  required("resolution_height", SqlType::integer),
                  required("origin_x", SqlType::integer), required("origin_y", SqlType::integer),
                  required("rotation", SqlType::integer)},
                 {{"profile_id", "display_identity"}}});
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

SqlMigrator makeMigrator() {
    // Identifiers are recorded in existing files: never rename or reorder.
    SqlMigrator migrator;
    migrator.registerMigration("v1", migrateV1);
    migrator.registerMigration("v2-profile-retention", migrateV2ProfileRetention);
    migrator.registerMigration("v3-stable-fingerprint", migrateV3StableFingerprint);
    migrator.registerMigration("v4-clear-fingerprint-names", migrateV4ClearFingerprintNames);
    migrator.registerMigration("v5-drop-non-profile-windows", dropExcludedWindowRows);
    migrator.registerMigration("v6-drop-agent-windows", dropExcludedWindowRows);
    migrator.registerMigration("v7-drop-own-windows", dropExcludedWindowRows);
    return migrator;
}

Profile profileFromRow(const SqlRow& row) {
    const Date createdAt = dateFromSecondsSince1970(row.real("created_at"));
    const std::optional<double> lastUsedAt = row.optionalReal("last_used_at");
    return Profile{
        .id = row.int64("id"),
        .fingerprint = row.text("fingerprint"),
        .name = row.text("name"),
        .createdAt = createdAt,
        .lastUsedAt = lastUsedAt ? dateFromSecondsSince1970(*lastUsedAt) : createdAt,
        .pinned = row.optionalBoolean("pinned").value_or(false),
    };
}

WindowState windowStateFromRow(const SqlRow& row) {
    return WindowState{
        .id = row.int64("id"),
        .profileId = row.int64("profile_id"),
        .bundleId = row.text("bundle_id"),
        .windowIndex = row.int64("window_index"),
        .titleHint = row.optionalText("title_hint"),
        .x = row.real("x"),
        .y = row.real("y"),
        .width = row.real("width"),
        .height = row.real("height"),
        .displayIndex = row.int64("display_index"),
        .spaceIndex = row.optionalInt64("space_index"),
    };
}

DisplayConfig displayConfigFromRow(const SqlRow& row) {
    return DisplayConfig{
        .id = row.int64("id"),
        .profileId = row.int64("profile_id"),
        .displayIdentity = row.text("display_identity"),
        .name = row.optionalText("name").value_or(""),
        .resolutionWidth = row.int64("resolution_width"),
        .resolutionHeight = row.int64("resolution_height"),
        .originX = row.int64("origin_x"),
        .originY = row.int64("origin_y"),
        .rotation = row.int64("rotation"),
    };
}

using UnreadableRows = std::vector<SQLiteStore::UnreadableRow>;

// Maps every row that reads as its record; a row with a value of the wrong
// type is noted in `skipped` and left out. Other failures (a missing column:
// the schema itself is wrong) fail the whole read.
template <typename Mapper>
auto readableRows(const std::vector<SqlRow>& rows, std::string_view table, Mapper map,
                  UnreadableRows& skipped) {
    std::vector<decltype(map(rows.front()))> records;
    records.reserve(rows.size());
    for (const SqlRow& row : rows) {
        try {
            records.push_back(map(row));
        } catch (const SqlError& error) {
            if (error.code() != SQLITE_MISMATCH) {
                throw;
            }
            // Every listed table keys its rows by an INTEGER PRIMARY KEY.
            const auto* id = std::get_if<std::int64_t>(&row.value("id").storage());
            skipped.push_back({std::string(table), id != nullptr ? *id : 0, error.message()});
        }
    }
    return records;
}

std::optional<Profile> fetchProfile(SqlConnection& db, std::string_view fingerprint) {
    const std::optional<SqlRow> row = db.fetchOne(kProfileQuery, {fingerprint});
    if (!row) {
        return std::nullopt;
    }
    return profileFromRow(*row);
}

std::vector<DisplayConfig> fetchDisplayConfigs(SqlConnection& db, RowId profileId,
                                               UnreadableRows& skipped) {
    return readableRows(db.fetchAll(kDisplayQuery, {profileId}), "displays", displayConfigFromRow,
                        skipped);
}

std::string windowStateQuery() {
    return std::string("SELECT ") + kWindowColumns +
           " FROM windows\nWHERE profile_id = ? AND bundle_id = ? AND window_index = ?";
}

// Truncates toward zero; refuses what has no 64-bit integer value, so that a
// bogus display size can neither crash nor be stored.
std::int64_t truncatedInteger(double value, std::string_view what,
                              std::string_view displayIdentity) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        throw SqlError(SQLITE_MISMATCH, "display config " + std::string(displayIdentity) + ": " +
                                            std::string(what) +
                                            " is not a finite 64-bit integer value");
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

SQLiteStore::SQLiteStore(const std::string& path) {
    // Window titles are confidential: the file is the owner's alone from
    // its first byte, and SQLite gives its journal and WAL files the
    // database's mode. Errors are left to the opening, which reports a file
    // that cannot be created; a mode that cannot be tightened (a file of
    // another owner) does not stop the store.
    PrivateFileMode::prepareFile(path);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        PrivateFileMode::tighten(path + suffix);
    }
    try {
        dbQueue_ = std::make_unique<SqlQueue>(path, kBusyTimeout);
    } catch (const std::exception& error) {
        throw SQLiteStoreError::openFailed(error.what());
    }
    try {
        makeMigrator().migrate(*dbQueue_);
    } catch (const std::exception& error) {
        throw SQLiteStoreError::migrationFailed(error.what());
    }
}

SQLiteStore::~SQLiteStore() = default;

void SQLiteStore::report(const UnreadableRows& rows) const {
    if (rows.empty() || !unreadableRowHandler_) {
        return;
    }
    UnreadableRows fresh;
    {
        const std::lock_guard guard(reportedLock_);
        for (const UnreadableRow& row : rows) {
            if (reported_.emplace(row.table, row.id).second) {
                fresh.push_back(row);
            }
        }
    }
    for (const UnreadableRow& row : fresh) {
        unreadableRowHandler_(row);
    }
}

std::optional<Profile> SQLiteStore::profile(std::string_view fingerprint) const {
    return dbQueue_->read([&](SqlConnection& db) { return fetchProfile(db, fingerprint); });
}

Profile SQLiteStore::upsertProfile(std::string_view fingerprint, std::string_view name) {
    return dbQueue_->write([&](SqlConnection& db) {
        // One reading of the clock, and the returned profile carries exactly
        // the value stored, so it equals what a later read gives back.
        const double now = secondsSince1970(WallClock::now());
        std::optional<Profile> existing = fetchProfile(db, fingerprint);
        if (!existing) {
            db.execute(
                "INSERT INTO profiles (fingerprint, name, created_at, last_used_at, pinned)\n"
                "VALUES (?, ?, ?, ?, 0)",
                {fingerprint, name, now, now});
            return Profile{
                .id = db.lastInsertedRowId(),
                .fingerprint = std::string(fingerprint),
                .name = std::string(name),
                .createdAt = dateFromSecondsSince1970(now),
                .lastUsedAt = dateFromSecondsSince1970(now),
                .pinned = false,
            };
        }
        db.execute("UPDATE profiles SET last_used_at = ? WHERE id = ?", {now, existing->id});
        existing->lastUsedAt = dateFromSecondsSince1970(now);
        return *existing;
    });
}

std::vector<ProfileSummary> SQLiteStore::allProfiles() const {
    UnreadableRows skipped;
    std::vector<ProfileSummary> summaries = dbQueue_->read([&](SqlConnection& db) {
        return readableRows(
            db.fetchAll("SELECT p.id, p.fingerprint, p.name, p.created_at, p.last_used_at, "
                        "p.pinned,\n"
                        "       COUNT(w.id) AS window_count\n"
                        "FROM profiles p\n"
                        "LEFT JOIN windows w ON w.profile_id = p.id\n"
                        "GROUP BY p.id\n"
                        "ORDER BY p.pinned DESC, p.last_used_at DESC"),
            "profiles",
            [](const SqlRow& row) {
                return ProfileSummary{profileFromRow(row), row.int64("window_count")};
            },
            skipped);
    });
    report(skipped);
    return summaries;
}

void SQLiteStore::deleteProfile(RowId id) {
    dbQueue_->write([&](SqlConnection& db) {
        db.execute("DELETE FROM windows WHERE profile_id = ?", {id});
        db.execute("DELETE FROM displays WHERE profile_id = ?", {id});
        db.execute("DELETE FROM profiles WHERE id = ?", {id});
    });
}

void SQLiteStore::setPinned(RowId profileId, bool pinned) {
    dbQueue_->write([&](SqlConnection& db) {
        db.execute("UPDATE profiles SET pinned = ? WHERE id = ?", {pinned ? 1 : 0, profileId});
    });
}

void SQLiteStore::renameProfile(RowId id, std::string_view name) {
    dbQueue_->write([&](SqlConnection& db) {
        db.execute("UPDATE profiles SET name = ? WHERE id = ?", {name, id});
    });
}

std::int64_t SQLiteStore::pruneProfiles(Date unusedSince) {
    return dbQueue_->write([&](SqlConnection& db) -> std::int64_t {
        const std::vector<std::int64_t> ids =
            db.fetchInt64Column("SELECT id FROM profiles WHERE pinned = 0 AND last_used_at < ?",
                                {secondsSince1970(unusedSince)});
        if (ids.empty()) {
            return 0;
        }
        // The ids are 64-bit integers read from the table, so their decimal
        // form is safe in the statement text.
        std::string list;
        for (std::int64_t id : ids) {
            list += (list.empty() ? "" : ",") + std::to_string(id);
        }
        db.execute("DELETE FROM windows WHERE profile_id IN (" + list + ")");
        db.execute("DELETE FROM displays WHERE profile_id IN (" + list + ")");
        db.execute("DELETE FROM profiles WHERE id IN (" + list + ")");
        return static_cast<std::int64_t>(ids.size());
    });
}

WindowState SQLiteStore::saveWindowState(RowId profileId, const WindowStateInput& input) {
    return dbQueue_->write([&](SqlConnection& db) {
        db.execute(
            "INSERT INTO windows\n"
            "    (profile_id, bundle_id, window_index, title_hint, x, y, width, height, "
            "display_index, space_index)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(profile_id, bundle_id, window_index)\n"
            "DO UPDATE SET title_hint = excluded.title_hint, x = excluded.x, y = excluded.y,\n"
            "              width = excluded.width, height = excluded.height,\n"
            "              display_index = excluded.display_index,\n"
            "              space_index = COALESCE(excluded.space_index, windows.space_index)",
            {profileId, input.bundleId, input.windowIndex, input.titleHint, input.frame.x,
             input.frame.y, std::abs(input.frame.width), std::abs(input.frame.height),
             input.displayIndex, input.spaceIndex});
        const std::optional<SqlRow> row =
            db.fetchOne(windowStateQuery(), {profileId, input.bundleId, input.windowIndex});
        if (!row) {
            throw SQLiteStoreError::notFoundAfterWrite("window state for " + input.bundleId);
        }
        return windowStateFromRow(*row);
    });
}

std::optional<WindowState> SQLiteStore::windowState(RowId profileId, std::string_view bundleId,
                                                    std::int64_t windowIndex) const {
    return dbQueue_->read([&](SqlConnection& db) -> std::optional<WindowState> {
        const std::optional<SqlRow> row =
            db.fetchOne(windowStateQuery(), {profileId, bundleId, windowIndex});
        if (!row) {
            return std::nullopt;
        }
        return windowStateFromRow(*row);
    });
}

std::vector<WindowState> SQLiteStore::windowStates(RowId profileId) const {
    UnreadableRows skipped;
    std::vector<WindowState> states = dbQueue_->read([&](SqlConnection& db) {
        return readableRows(db.fetchAll(std::string("SELECT ") + kWindowColumns +
                                            " FROM windows WHERE profile_id = ?",
                                        {profileId}),
                            "windows", windowStateFromRow, skipped);
    });
    report(skipped);
    return states;
}

DisplayConfig SQLiteStore::saveDisplayConfig(RowId profileId, const DisplayConfigInput& input) {
    const std::string_view identity = input.displayIdentity;
    const std::int64_t width = truncatedInteger(input.resolution.width, "width", identity);
    const std::int64_t height = truncatedInteger(input.resolution.height, "height", identity);
    const std::int64_t originX = truncatedInteger(input.origin.x, "origin x", identity);
    const std::int64_t originY = truncatedInteger(input.origin.y, "origin y", identity);
    // Another display's damaged row must not fail this one's save.
    UnreadableRows skipped;
    DisplayConfig saved = dbQueue_->write([&](SqlConnection& db) {
        db.execute(
            "INSERT INTO displays\n"
            "    (profile_id, display_identity, name, resolution_width, resolution_height,\n"
            "     origin_x, origin_y, rotation)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(profile_id, display_identity)\n"
            "DO UPDATE SET name = excluded.name,\n"
            "              resolution_width = excluded.resolution_width,\n"
            "              resolution_height = excluded.resolution_height,\n"
            "              origin_x = excluded.origin_x, origin_y = excluded.origin_y,\n"
            "              rotation = excluded.rotation",
            {profileId, input.displayIdentity, input.name, width, height, originX, originY,
             input.rotation});
        for (DisplayConfig& config : fetchDisplayConfigs(db, profileId, skipped)) {
            if (config.displayIdentity == input.displayIdentity) {
                return config;
            }
        }
        throw SQLiteStoreError::notFoundAfterWrite("display config " + input.displayIdentity);
    });
    report(skipped);
    return saved;
}

std::vector<DisplayConfig> SQLiteStore::displayConfigs(RowId profileId) const {
    UnreadableRows skipped;
    std::vector<DisplayConfig> configs = dbQueue_->read(
        [&](SqlConnection& db) { return fetchDisplayConfigs(db, profileId, skipped); });
    report(skipped);
    return configs;
}

}  // namespace tessarine
