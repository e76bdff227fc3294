// The profile store: one SQLite file holding every recorded display
// configuration (profile), the saved frames of its windows and the geometry
// of its displays. Opening it brings any earlier file up to the current
// schema; see docs/schema.md.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Store/SQLiteStoreError.h"
#include "TessarineCore/Store/StoreFile.h"

namespace tessarine {

class SqlQueue;

// Created once at set-up and shared, for the life of the process, by the
// restore engine (apply queue), the capture engine (capture queue) and the
// settings (main thread). Every operation is synchronous and runs exactly one
// transaction on the single connection; operations from different threads run
// one at a time, the caller waiting for its turn, so each is atomic. Not
// copyable or movable. Operations throw SQLiteStoreError or SqlError
// (Store/SqlError.h); a failed write changes nothing.
//
// The listings (allProfiles, windowStates, displayConfigs) skip a row holding
// a value of the wrong type instead of failing: one damaged row must not hide
// everything else. Each skipped row is reported once per store to the
// handler, if one is set.
class SQLiteStore {
  public:
    // A listed row that could not be read as its record.
    struct UnreadableRow {
        std::string table;
        RowId id = 0;
        // Which column held what, e.g. "column `x`: expected a number, found text".
        std::string problem;
        friend bool operator==(const UnreadableRow&, const UnreadableRow&) = default;
    };
    // Called on the thread of the operation that met the row, after its
    // transaction has ended; it must not call the store.
    using UnreadableRowHandler = std::function<void(const UnreadableRow&)>;

    // Something the store mended by itself, for the log.
    using Repair = StoreRepair;
    // Called on the thread that opens the store or runs the operation that
    // found its file replaced; it must not call the store.
    using RepairHandler = std::function<void(const Repair&)>;

    // Opens (creating it when missing) and migrates the database at `path`,
    // then gives back every table and column the program uses that is
    // missing, keeping the rows there, and tells `onRepair` what it mended.
    // The file, and a journal or WAL file left beside it, is made readable by
    // its owner only. Throws SQLiteStoreError::openFailed or ::migrationFailed.
    //
    // Whenever an operation finds that the file at `path` is no longer the
    // one open, the store opens it again the same way (creating, migrating
    // and mending it) before it runs; when that fails, the operation fails
    // and the next one tries again.
    explicit SQLiteStore(const std::string& path, RepairHandler onRepair = {});
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    // One window row of a batch save: the profile it belongs to and its values.
    struct WindowSave {
        RowId profileId = 0;
        WindowStateInput input;
    };
    // What became of one row of a batch save: the row as stored, or the error
    // that kept that row alone out of the store.
    struct WindowSaveResult {
        std::optional<WindowState> saved;
        std::exception_ptr error;
    };

    // What any change to the file gives a new value: a commit through this
    // store or through any other connection, or another file taking the
    // place of the one open. Equal stamps mean nothing was written in between.
    struct ChangeStamp {
        std::uint64_t fileGeneration = 0;
        std::uint64_t ownCommits = 0;
        std::int64_t otherCommits = 0;
        friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
    };

    // Set once, before the store is shared with other threads.
    void setUnreadableRowHandler(UnreadableRowHandler handler) {
        unreadableRowHandler_ = std::move(handler);
    }

    // The profile recorded for `fingerprint`, or absent.
    std::optional<Profile> profile(std::string_view fingerprint) const;

    // Creates the profile of `fingerprint` (with `name`) or, when it exists,
    // marks it used now and returns it with its stored name.
    Profile upsertProfile(std::string_view fingerprint, std::string_view name);

    // Every profile with its saved window and application counts: pinned
    // first, then most recently used first. One query.
    std::vector<ProfileSummary> allProfiles() const;

    // The displays of every profile, each profile's in stored order. One query.
    std::map<RowId, std::vector<DisplayConfig>> allDisplayConfigs() const;

    // The saved windows of the given profiles, in no particular order; a
    // profile without windows has no entry. One query, whatever the count.
    std::map<RowId, std::vector<WindowState>> windowStates(std::span<const RowId> profileIds) const;

    // Cheap: answers without reading any table.
    ChangeStamp changeStamp() const;

    // Removes the profile with its windows and displays; an unknown id is no error.
    void deleteProfile(RowId id);
    void setPinned(RowId profileId, bool pinned);
    void renameProfile(RowId id, std::string_view name);

    // Deletes every unpinned profile last used strictly before `unusedSince`,
    // with its windows and displays; returns how many profiles went.
    std::int64_t pruneProfiles(Date unusedSince);

    // Inserts or replaces the window's row (one per profile, bundle id and
    // window index) and returns it as stored. An absent Space index keeps the
    // stored one; an absent title clears it. A profile id that no profile has
    // fails with SQLiteStoreError::profileMissing and writes nothing.
    WindowState saveWindowState(RowId profileId, const WindowStateInput& input);

    // Saves many rows as saveWindowState does, in one transaction: one sync
    // for the lot. A row that fails for a reason of its own (a constraint, a
    // value SQLite refuses, a row not found after its write;
    // StoreFailure::concernsOnlyTheRow) is left out alone and its error
    // returned in its place; the other rows are saved. Any other failure (the
    // store is locked, full, read-only, its schema unreadable) saves nothing
    // and is thrown. One result per row, in order. (Should a row's failure
    // end the transaction itself, the rows are saved one per transaction.)
    std::vector<WindowSaveResult> saveWindowStates(std::span<const WindowSave> rows);

    std::optional<WindowState> windowState(RowId profileId, std::string_view bundleId,
                                           std::int64_t windowIndex) const;

    // The profile's saved windows, in no particular order.
    std::vector<WindowState> windowStates(RowId profileId) const;

    // Inserts or updates the display's row (one per profile and identity) and
    // returns it as stored. Resolution and origin are truncated toward zero;
    // a component that is not finite or exceeds 64 bits fails with SqlError
    // and writes nothing.
    DisplayConfig saveDisplayConfig(RowId profileId, const DisplayConfigInput& input);

    // The profile's displays, in no particular order.
    std::vector<DisplayConfig> displayConfigs(RowId profileId) const;

    // How many times the store has opened its file anew because the one at
    // its path was replaced, after doing so now if it is: profile ids read
    // before it changed may name another profile there, or none.
    std::uint64_t fileGeneration();

  private:
    void report(const std::vector<UnreadableRow>& rows) const;
    void report(const std::vector<Repair>& repairs) const;

    const RepairHandler repairHandler_;
    std::unique_ptr<SqlQueue> dbQueue_;
    UnreadableRowHandler unreadableRowHandler_;
    // Rows already reported, as (table, id).
    mutable std::mutex reportedLock_;
    mutable std::set<std::pair<std::string, RowId>> reported_;
};

}  // namespace tessarine
