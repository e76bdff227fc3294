// Applies named schema migrations once each, in registration order, and
// records each in a bookkeeping table in the same transaction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TessarineCore/Store/SqlConnection.h"
#include "TessarineCore/Store/SqlQueue.h"

namespace tessarine {

// A plain value built by its owner, then run on a queue. Not thread-safe
// itself; `migrate` takes the queue's turns like any other caller.
//
// The record of applied migrations lives in the file beside the data, where
// a user's sqlite3 session, a half-restored backup or a sync tool's merge can
// drop or garble it. Running a migration again must then never cost a row
// written since it first ran: each migration says whether it may run again
// on a file that already went through it.
class SqlMigrator {
  public:
    using Migration = std::function<void(SqlConnection&)>;

    enum class Rerun {
        // Running it again changes nothing the program keeps: it finds its
        // change present (a table created only when missing, a column added
        // only when missing) or deletes only rows the program never writes.
        harmless,
        // It rewrites or deletes rows the program goes on writing after it
        // ran: on a file that already went through it, it is recorded
        // without running.
        once,
    };

    // Says, on the file as it was found, whether a file whose record names
    // none of the registered migrations went through them all the same (its
    // record was lost) rather than never (a new file, or one from before
    // migrations were recorded). Runs inside a read transaction.
    using LostRecordProbe = std::function<bool(SqlConnection&)>;

    // What `migrate` did besides running migrations.
    struct Outcome {
        // The record was garbled (a table without an `identifier` column), or
        // it named none of the registered migrations on a file that went
        // through them; it was made anew.
        bool recordRebuilt = false;
        // The `once` migrations recorded without running, in registration order.
        std::vector<std::string> recordedWithoutRunning;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // The bookkeeping table, one column `identifier` TEXT NOT NULL PRIMARY KEY.
    // Stored in existing files: do not change.
    static constexpr const char* kBookkeepingTable = "tessarine_migrations";

    // Identifiers are stored in existing files, so they must never change.
    // Registering one twice is a programming error (std::logic_error).
    void registerMigration(std::string identifier, Migration migration,
                           Rerun rerun = Rerun::harmless);
    // Without a probe every file whose record names no migration counts as
    // never migrated.
    void setLostRecordProbe(LostRecordProbe probe) { lostRecordProbe_ = std::move(probe); }

    // Creates the bookkeeping table when missing (and replaces one that has
    // no `identifier` column), then runs every registered migration not yet
    // recorded, each in its own write block that also records it. A `once`
    // migration is recorded without running when a migration registered
    // after it is recorded (they run in order, so it ran before that one),
    // or when the record named none of the registered migrations and the
    // probe says the file went through them. Recorded identifiers that are
    // not texts, and identifiers no migration has (a newer version's), are
    // ignored. A failing migration rolls back its own changes, stays
    // unrecorded and stops the run with its error; earlier ones stay applied.
    Outcome migrate(SqlQueue& queue) const;

    // The identifiers recorded in the file, in the order they were applied.
    static std::vector<std::string> appliedIdentifiers(SqlQueue& queue);

  private:
    struct Entry {
        std::string identifier;
        Migration migration;
        Rerun rerun = Rerun::harmless;
    };
    std::vector<Entry> migrations_;
    LostRecordProbe lostRecordProbe_;
};

}  // namespace tessarine
