// Opening the profile database's file: creating it owner-only, running the
// migrations and giving back the tables and columns the program uses when
// they are missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TessarineCore/Store/SqlQueue.h"

namespace tessarine {

// Something opening mended by itself, for the log.
struct StoreRepair {
    enum class Kind {
        // A table the program uses was missing and was created empty.
        tableRecreated,
        // A column was missing and was added back to the rows there.
        columnAdded,
        // The file at the store's path was no longer the one open (removed,
        // or another moved in its place) and was opened, or created, anew.
        fileReopened,
        // The record of applied migrations was lost or garbled on a file
        // that went through them, and was made anew from the tables there.
        migrationRecordRebuilt,
        // A migration that rewrites or deletes rows was recorded without
        // running: the file had gone through it before its record was lost.
        migrationRecordedWithoutRunning,
    };
    Kind kind = Kind::fileReopened;
    std::string table;      // the table mended; the bookkeeping table for a record rebuilt
    std::string column;     // only for an added column
    std::string migration;  // only for a migration recorded without running
    friend bool operator==(const StoreRepair&, const StoreRepair&) = default;
};

namespace StoreFile {

// A connection on the file, ready for the store's operations, and what
// opening mended.
struct Opened {
    std::unique_ptr<SqlQueue> queue;
    std::vector<StoreRepair> repairs;
};

// Opens (creating it when missing, readable by its owner only) and migrates
// the database at `path`, then adds back every table and column the program
// uses that is missing, keeping every row there; a table of profiles made
// anew never hands out the ids that rows of windows and displays still name.
// Throws SQLiteStoreError::openFailed or ::migrationFailed.
Opened open(const std::string& path);

}  // namespace StoreFile
}  // namespace tessarine
