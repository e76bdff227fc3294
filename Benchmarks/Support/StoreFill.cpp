/*
 * Writes synthetic profiles straight into an existing store file with raw SQLite inside one
 * transaction. For each profile it inserts one profiles row, windowsPerProfile windows rows and,
 * when withDisplay is set, one displays row. Statements are prepared once and rebound for each
 * row; run steps and resets them. The tables must exist before the call.
 */
#include "Support/StoreFill.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace tessarine::test {
namespace {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Failure throws; the returned handle finalizes the statement when it goes out of scope, on throw
// paths too.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    }
    return Statement(statement, &sqlite3_finalize);
}

void run(sqlite3_stmt* statement) {
    // Anything but SQLITE_DONE, such as a constraint failure, throws with the connection's
    // message.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
    }
    sqlite3_reset(statement);
}

}  // namespace

void fillStore(const std::string& path, const StoreFill& fill) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
        // sqlite3_open may hand back a handle even when it fails, so it is closed before throwing.
        sqlite3_close(raw);
        throw std::runtime_error("cannot open " + path);
    }
    const Database db(raw, &sqlite3_close);
    // A throw before COMMIT closes the connection with the transaction still open, and SQLite
    // rolls it back.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    const Statement profile =
        prepare(raw,
                "INSERT INTO profiles (fingerprint, name, created_at, last_used_at, pinned) "
                "VALUES (?, '', ?, ?, ?)");
    const Statement window =
        prepare(raw,
                "INSERT INTO windows (profile_id, bundle_id, window_index, title_hint, x, y, "
                "width, height, display_index, space_index) VALUES (?, ?, ?, 'Title', 10, 20, "
                "800, 600, 0, 1)");
    const Statement display =
        prepare(raw,
                "INSERT INTO displays (profile_id, display_identity, name, resolution_width, "
                "resolution_height, origin_x, origin_y, rotation) VALUES (?, '16652-8451', "
                "'Dock panel', 2560, 1440, 0, 0, 0)");
    for (int p = 0; p < fill.profiles; ++p) {
        const std::string fingerprint = "fingerprint-" + std::to_string(p);
        // With firstUsedAt now - 3600 and a step of -86400, profile 2 was last used two days
        // before profile 0.
        const double usedAt = fill.firstUsedAt + p * fill.usedAtStep;
        sqlite3_bind_text(profile.get(), 1, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(profile.get(), 2, usedAt);
        sqlite3_bind_double(profile.get(), 3, usedAt);
        // pinnedEvery must not be 0, since it divides p.
        sqlite3_bind_int(profile.get(), 4, p % fill.pinnedEvery == 0 ? 1 : 0);
        run(profile.get());
        // The rowid of the profile just inserted becomes the profile_id of its windows and
        // display.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(raw);
        for (int w = 0; w < fill.windowsPerProfile; ++w) {
            // Bundle ids cycle through app0..app9 and the window index is w / 10; window 23
            // becomes app3 at index 2, so every (bundle, index) pair of a profile is distinct.
            const std::string bundleId = "org.example.app" + std::to_string(w % 10);
            sqlite3_bind_int64(window.get(), 1, id);
            sqlite3_bind_text(window.get(), 2, bundleId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(window.get(), 3, w / 10);
            run(window.get());
        }
        if (fill.withDisplay) {
            sqlite3_bind_int64(display.get(), 1, id);
            run(display.get());
        }
    }
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot commit: ") + sqlite3_errmsg(raw));
    }
}

}  // namespace tessarine::test
