// The migration runner.

#include "TessarineCore/Store/SqlMigrator.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "TessarineCore/Store/SqlSchema.h"

namespace tessarine {
namespace {

const std::string kTable = SqlSchema::quoteIdentifier(SqlMigrator::kBookkeepingTable);

// Only a text names a migration (a blob comes back as its bytes); a NULL or a
// number that a tool left in the column names none and is passed over.
const std::string kRecordedRows =
    "SELECT identifier FROM " + kTable + " WHERE typeof(identifier) IN ('text', 'blob')";

enum class RecordTable { missing, garbled, usable };

RecordTable recordTable(SqlConnection& connection) {
    const std::vector<std::string> columns =
        SqlSchema::columnNames(connection, SqlMigrator::kBookkeepingTable);
    if (columns.empty()) {
        return RecordTable::missing;
    }
    return std::find(columns.begin(), columns.end(), "identifier") != columns.end()
               ? RecordTable::usable
               : RecordTable::garbled;
}

std::set<std::string> recordedIdentifiers(SqlConnection& connection) {
    std::set<std::string> identifiers;
    for (const SqlRow& row : connection.fetchAll(kRecordedRows)) {
        identifiers.insert(row.text("identifier"));
    }
    return identifiers;
}

bool isRecorded(SqlConnection& connection, const std::string& identifier) {
    return connection.fetchOne(kRecordedRows + " AND CAST(identifier AS TEXT) = ?", {identifier})
        .has_value();
}

// Makes the bookkeeping table, replacing one without an `identifier` column
// (its rows name no migration this runner can read).
void makeRecordTable(SqlConnection& connection) {
    const RecordTable table = recordTable(connection);
    if (table == RecordTable::usable) {
        return;
    }
    if (table == RecordTable::garbled) {
        connection.execute("DROP TABLE " + kTable);
    }
    SqlColumn identifier;
    identifier.name = "identifier";
    identifier.type = SqlType::text;
    identifier.notNull = true;
    identifier.primaryKey = true;
    SqlSchema::createTable(connection, SqlTable{SqlMigrator::kBookkeepingTable, {identifier}, {}});
}

}  // namespace

void SqlMigrator::registerMigration(std::string identifier, Migration migration, Rerun rerun) {
    const bool duplicate =
        std::any_of(migrations_.begin(), migrations_.end(),
                    [&](const Entry& entry) { return entry.identifier == identifier; });
    if (duplicate) {
        throw std::logic_error("migration registered twice: " + identifier);
    }
    migrations_.push_back(Entry{std::move(identifier), std::move(migration), rerun});
}

SqlMigrator::Outcome SqlMigrator::migrate(SqlQueue& queue) const {
    // Read first, so that an up-to-date file that cannot be written still
    // opens for reading, and so that the probe sees the file as it was found,
    // before any migration adds to it.
    struct Found {
        RecordTable table = RecordTable::missing;
        std::set<std::string> recorded;
        bool wentThroughAll = false;
    };
    const Found found = queue.read([this](SqlConnection& connection) {
        Found f;
        f.table = recordTable(connection);
        if (f.table == RecordTable::usable) {
            f.recorded = recordedIdentifiers(connection);
        }
        const bool namesNone =
            std::none_of(migrations_.begin(), migrations_.end(),
                         [&](const Entry& entry) { return f.recorded.contains(entry.identifier); });
        f.wentThroughAll = namesNone && lostRecordProbe_ && lostRecordProbe_(connection);
        return f;
    });
    Outcome outcome;
    outcome.recordRebuilt = found.wentThroughAll || found.table == RecordTable::garbled;
    if (found.table != RecordTable::usable) {
        queue.write(makeRecordTable);
    }
    for (auto entry = migrations_.begin(); entry != migrations_.end(); ++entry) {
        if (found.recorded.contains(entry->identifier)) {
            continue;
        }
        const bool laterRecorded = std::any_of(
            entry + 1, migrations_.end(),
            [&](const Entry& later) { return found.recorded.contains(later.identifier); });
        const bool alreadyThrough =
            entry->rerun == Rerun::once && (laterRecorded || found.wentThroughAll);
        const bool recordedOnly = queue.write([&](SqlConnection& connection) {
            // Another process may have applied it since the record was read.
            if (isRecorded(connection, entry->identifier)) {
                return false;
            }
            if (!alreadyThrough) {
                entry->migration(connection);
            }
            connection.execute("INSERT INTO " + kTable + " (identifier) VALUES (?)",
                               {entry->identifier});
            return alreadyThrough;
        });
        if (recordedOnly) {
            outcome.recordedWithoutRunning.push_back(entry->identifier);
        }
    }
    return outcome;
}

std::vector<std::string> SqlMigrator::appliedIdentifiers(SqlQueue& queue) {
    return queue.read([](SqlConnection& connection) {
        std::vector<std::string> identifiers;
        for (const SqlRow& row : connection.fetchAll(kRecordedRows + " ORDER BY rowid")) {
            identifiers.push_back(row.text("identifier"));
        }
        return identifiers;
    });
}

}  // namespace tessarine
