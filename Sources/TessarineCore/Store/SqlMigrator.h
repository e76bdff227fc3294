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
class SqlMigrator {
  public:
    using Migration = std::function<void(SqlConnection&)>;

    // The bookkeeping table, one column `identifier` TEXT NOT NULL PRIMARY KEY.
    // Stored in existing files: do not change.
    static constexpr const char* kBookkeepingTable = "tessarine_migrations";

    // Identifiers are stored in existing files, so they must never change.
    // Registering one twice is a programming error (std::logic_error).
    void registerMigration(std::string identifier, Migration migration);

    // Creates the bookkeeping table when missing, then runs every registered
    // migration not yet recorded, each in its own write block that also
    // records it. A failing migration rolls back its own changes, stays
    // unrecorded and stops the run with its error; earlier ones stay applied.
    void migrate(SqlQueue& queue) const;

    // The identifiers recorded in the file, in the order they were applied.
    static std::vector<std::string> appliedIdentifiers(SqlQueue& queue);

  private:
    struct Entry {
        std::string identifier;
        Migration migration;
    };
    std::vector<Entry> migrations_;
};

}  // namespace tessarine
