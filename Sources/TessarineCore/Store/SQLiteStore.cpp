// The store's operations, on the file StoreFile opens. Statement texts are constants, built from
// constants and "?" placeholders, or (when pruning) lists of integer row ids; values always travel
// as bound arguments.

#include "TessarineCore/Store/SQLiteStore.h"

#include <sqlite3.h>

#include <cmath>
#include <utility>

#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlQueue.h"
#include "TessarineCore/Store/StoreFailure.h"

namespace tessarine {
namespace {

// Stores profiles, their window rows and their display rows in SQLite, with every read or write
// running as one block on the queue's connection. Row mappers turn result rows into Profile,
// WindowState and DisplayConfig values. readableRows drops rows whose values have the wrong type
// and collects them, and report then passes each table and id pair to the unreadable-row handler
// once per store. Window and display saves upsert on a unique key and read the row back.
// saveWindowStates first tries every row in one write block, giving each row its own savepoint,
// and falls back to one write per row when a row's failure ends the whole transaction.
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

// created_at is read once and reused: a NULL last_used_at makes the profile count as last used
// when it was created, and a NULL pinned reads as unpinned.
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

// Only name may be NULL, and it then reads as an empty string. Every other column is read as
// required.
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
    // The operand of decltype is never evaluated, so rows.front() here is fine on an empty result.
    // The element type is whatever the mapper returns.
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
            // A row whose id is not an integer is recorded under id 0. Several such rows in one
            // table therefore share the key (table, 0) in report's de-duplication, and only the
            // first of them reaches the handler.
            skipped.push_back({std::string(table), id != nullptr ? *id : 0, error.message()});
        }
    }
    return records;
}

std::optional<Profile> fetchProfile(SqlConnection& db, std::string_view fingerprint) {
    // kProfileQuery filters on fingerprint, and fetchOne yields one row at most, so a fingerprint
    // with no profile gives an absent result rather than an error.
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

// The where clause names the same three columns as the ON CONFLICT target in upsertWindowState, so
// the query matches at most the one row that the upsert writes.
std::string windowStateQuery() {
    return std::string("SELECT ") + kWindowColumns +
           " FROM windows\nWHERE profile_id = ? AND bundle_id = ? AND window_index = ?";
}

// Truncates toward zero; refuses what has no 64-bit integer value, so that a
// bogus display size can neither crash nor be stored.
std::int64_t truncatedInteger(double value, std::string_view what,
                              std::string_view displayIdentity) {
    // The range is written as a negated test so that NaN, which fails every comparison, is refused
    // along with infinities. 2^63 is an exclusive bound because it does not fit in int64, while
    // -2^63 fits exactly. For example, 1920.7 gives 1920, -3.9 gives -3, and 1e19 throws.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        throw SqlError(SQLITE_MISMATCH, "display config " + std::string(displayIdentity) + ": " +
                                            std::string(what) +
                                            " is not a finite 64-bit integer value");
    }
    return static_cast<std::int64_t>(value);
}

// Upserts one window row and reads it back, inside the caller's write block.
WindowState upsertWindowState(SqlConnection& db, RowId profileId, const WindowStateInput& input) {
    // A row of a profile that does not exist would never be shown or
    // restored, and would belong to whichever profile takes that id.
    if (!db.fetchOne("SELECT id FROM profiles WHERE id = ?", {profileId})) {
        // This throws before any write, so the caller's savepoint or transaction has nothing of
        // this row to undo.
        throw SQLiteStoreError::profileMissing("profile " + std::to_string(profileId));
    }
    // Width and height are stored as absolute values, so a frame 800 wide given as -800 is stored
    // as 800. COALESCE keeps the stored space index when the new input carries none. title_hint
    // and the other columns are replaced as given.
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
    // The row is read back by its unique key and not by lastInsertedRowId, because the update path
    // of the upsert inserts no row.
    const std::optional<SqlRow> row =
        db.fetchOne(windowStateQuery(), {profileId, input.bundleId, input.windowIndex});
    if (!row) {
        throw SQLiteStoreError::notFoundAfterWrite("window state for " + input.bundleId);
    }
    return windowStateFromRow(*row);
}

// Rows (with a `profileId`) gathered by profile, each profile's in the order given.
template <typename Row>
std::map<RowId, std::vector<Row>> byProfileId(std::vector<Row> rows) {
    // std::map yields profiles in ascending id order. Rows are moved out of the by-value vector,
    // not copied.
    std::map<RowId, std::vector<Row>> byProfile;
    for (Row& row : rows) {
        byProfile[row.profileId].push_back(std::move(row));
    }
    return byProfile;
}

}  // namespace

SQLiteStore::SQLiteStore(const std::string& path, RepairHandler onRepair)
    : repairHandler_(std::move(onRepair)) {
    // The file is opened and the queue stored before the repairs are reported, so that a repair
    // handler can already find a working store.
    StoreFile::Opened opened = StoreFile::open(path);
    dbQueue_ = std::move(opened.queue);
    report(opened.repairs);
    // On reopen, the reopen's own repairs are reported after one fileReopened entry whose text
    // fields are empty. takeConnection moves the connection out of the freshly opened queue, which
    // is then destroyed at the end of the lambda.
    dbQueue_->setReopener([this, path] {
        StoreFile::Opened reopened = StoreFile::open(path);
        std::vector<Repair> repairs{{Repair::Kind::fileReopened, "", "", ""}};
        repairs.insert(repairs.end(), reopened.repairs.begin(), reopened.repairs.end());
        report(repairs);
        return std::move(*reopened.queue).takeConnection();
    });
}

SQLiteStore::~SQLiteStore() = default;

// The set of reported rows is checked and updated under reportedLock_, and the handler only runs
// after the lock is released. A given table and id pair reaches the handler once for the life of
// the store, even when later reads skip it again.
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

// Unlike unreadable rows, repairs are not de-duplicated: every call passes on every entry.
void SQLiteStore::report(const std::vector<Repair>& repairs) const {
    if (!repairHandler_) {
        return;
    }
    for (const Repair& repair : repairs) {
        repairHandler_(repair);
    }
}

std::uint64_t SQLiteStore::fileGeneration() {
    return dbQueue_->fileGeneration();
}

std::optional<Profile> SQLiteStore::profile(std::string_view fingerprint) const {
    return dbQueue_->read([&](SqlConnection& db) { return fetchProfile(db, fingerprint); });
}

// An existing profile keeps its stored name, because only last_used_at is updated. Passing a
// different name here does not rename the profile.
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
    // The LEFT JOIN keeps profiles that have no windows, and COUNT(w.id) ignores the NULLs it
    // produces, so such a profile gets 0 windows. With windows of app a, a and b, window_count is
    // 3 and application_count is 2. Pinned profiles come first, then the most recently used.
    std::vector<ProfileSummary> summaries = dbQueue_->read([&](SqlConnection& db) {
        return readableRows(
            db.fetchAll("SELECT p.id, p.fingerprint, p.name, p.created_at, p.last_used_at, "
                        "p.pinned,\n"
                        "       COUNT(w.id) AS window_count,\n"
                        "       COUNT(DISTINCT w.bundle_id) AS application_count\n"
                        "FROM profiles p\n"
                        "LEFT JOIN windows w ON w.profile_id = p.id\n"
                        "GROUP BY p.id\n"
                        "ORDER BY p.pinned DESC, p.last_used_at DESC"),
            "profiles",
            [](const SqlRow& row) {
                return ProfileSummary{profileFromRow(row), row.int64("window_count"),
                                      row.int64("application_count")};
            },
            skipped);
    });
    report(skipped);
    return summaries;
}

std::map<RowId, std::vector<DisplayConfig>> SQLiteStore::allDisplayConfigs() const {
    UnreadableRows skipped;
    std::vector<DisplayConfig> configs = dbQueue_->read([&](SqlConnection& db) {
        return readableRows(
            db.fetchAll("SELECT id, profile_id, display_identity, name, resolution_width, "
                        "resolution_height,\n"
                        "       origin_x, origin_y, rotation\n"
                        "FROM displays ORDER BY profile_id, id"),
            "displays", displayConfigFromRow, skipped);
    });
    report(skipped);
    return byProfileId(std::move(configs));
}

std::map<RowId, std::vector<WindowState>> SQLiteStore::windowStates(
    std::span<const RowId> profileIds) const {
    // An empty list returns before any read is queued. The ids {3, 7} travel as "[3,7]", and a
    // repeated id does no harm inside IN.
    if (profileIds.empty()) {
        return {};
    }
    // The ids travel as one bound JSON array, so the statement text, and
    // its compiled form, is the same for any number of them.
    std::string ids = "[";
    for (const RowId id : profileIds) {
        if (ids.size() > 1) {
            ids += ',';
        }
        ids += std::to_string(id);
    }
    ids += "]";
    UnreadableRows skipped;
    std::vector<WindowState> states = dbQueue_->read([&](SqlConnection& db) {
        return readableRows(
            db.fetchAll(std::string("SELECT ") + kWindowColumns +
                            " FROM windows WHERE profile_id IN (SELECT value FROM json_each(?))",
                        {ids}),
            "windows", windowStateFromRow, skipped);
    });
    report(skipped);
    return byProfileId(std::move(states));
}

SQLiteStore::ChangeStamp SQLiteStore::changeStamp() const {
    return dbQueue_->read([&](SqlConnection& db) {
        return ChangeStamp{dbQueue_->generationInBlock(), dbQueue_->commitCount(),
                           db.fetchInt64Column("PRAGMA data_version").at(0)};
    });
}

void SQLiteStore::deleteProfile(RowId id) {
    // Windows and displays are deleted before their profile, within one write block, so no child
    // row outlives it. An unknown id deletes nothing and is no error.
    dbQueue_->write([&](SqlConnection& db) {
        db.execute("DELETE FROM windows WHERE profile_id = ?", {id});
        db.execute("DELETE FROM displays WHERE profile_id = ?", {id});
        db.execute("DELETE FROM profiles WHERE id = ?", {id});
    });
}

void SQLiteStore::setPinned(RowId profileId, bool pinned) {
    // No existence check is made: an unknown profile id updates no row and returns normally. The
    // same holds for renameProfile.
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
    // The comparison is strict, and pinned profiles are never selected. A NULL last_used_at fails
    // the comparison, so such a profile is never pruned here, even though profileFromRow shows it
    // as used at creation. The count returned is the number of profiles deleted.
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
            if (!list.empty()) {
                list += ',';
            }
            list += std::to_string(id);
        }
        db.execute("DELETE FROM windows WHERE profile_id IN (" + list + ")");
        db.execute("DELETE FROM displays WHERE profile_id IN (" + list + ")");
        db.execute("DELETE FROM profiles WHERE id IN (" + list + ")");
        return static_cast<std::int64_t>(ids.size());
    });
}

WindowState SQLiteStore::saveWindowState(RowId profileId, const WindowStateInput& input) {
    return dbQueue_->write(
        [&](SqlConnection& db) { return upsertWindowState(db, profileId, input); });
}

std::vector<SQLiteStore::WindowSaveResult> SQLiteStore::saveWindowStates(
    std::span<const WindowSave> rows) {
    if (rows.empty()) {
        return {};
    }
    try {
        return dbQueue_->write([&](SqlConnection& db) {
            std::vector<WindowSaveResult> results;
            results.reserve(rows.size());
            for (const WindowSave& row : rows) {
                // Each row in a savepoint of its own, so that a row that fails
                // after its write (not readable back) leaves nothing behind.
                db.execute("SAVEPOINT window_row");
                try {
                    results.push_back({upsertWindowState(db, row.profileId, row.input), nullptr});
                    db.execute("RELEASE window_row");
                } catch (const std::exception& error) {
                    // A row's failure that SQLite answered by ending the
                    // whole transaction (a trigger's RAISE(ROLLBACK)) is
                    // sorted out below.
                    if (!StoreFailure::concernsOnlyTheRow(error) || !db.inTransaction()) {
                        throw;
                    }
                    // ROLLBACK TO undoes the row's writes but leaves the savepoint open, so
                    // RELEASE is still needed to remove it.
                    db.execute("ROLLBACK TO window_row");
                    db.execute("RELEASE window_row");
                    results.push_back({std::nullopt, std::current_exception()});
                }
            }
            return results;
        });
    } catch (const std::exception& error) {
        // Only a row-only failure falls through to the per-row path, and anything else propagates.
        // Results from the batched attempt are discarded because its transaction did not survive.
        if (!StoreFailure::concernsOnlyTheRow(error)) {
            throw;
        }
    }
    // One row took the transaction down with it: each row in a transaction
    // of its own finds which, and saves the others.
    std::vector<WindowSaveResult> results;
    results.reserve(rows.size());
    // Rows from the failed batch are written again one at a time. The upserts are keyed, so saving
    // a row twice leaves a single row.
    for (const WindowSave& row : rows) {
        try {
            results.push_back({saveWindowState(row.profileId, row.input), nullptr});
        } catch (const std::exception& error) {
            if (!StoreFailure::concernsOnlyTheRow(error)) {
                throw;
            }
            results.push_back({std::nullopt, std::current_exception()});
        }
    }
    return results;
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
    // All four values are checked before the write block, so a bad value throws without touching
    // the database. Rotation is passed through as given.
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
        // The row is found again among all of the profile's displays, with unreadable ones
        // skipped. If the row just written is itself unreadable, it is skipped as well and
        // notFoundAfterWrite is thrown.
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
