// The migration runner.

#include "TessarineCore/Store/SqlMigrator.h"

#include <algorithm>
#include <stdexcept>

#include "TessarineCore/Store/SqlSchema.h"

namespace tessarine {
namespace {

const std::string kTable = SqlSchema::quoteIdentifier(SqlMigrator::kBookkeepingTable);

bool isRecorded(SqlConnection& connection, const std::string& identifier) {
    return connection
        .fetchOne("SELECT identifier FROM " + kTable + " WHERE identifier = ?", {identifier})
        .has_value();
}

}  // namespace

void SqlMigrator::registerMigration(std::string identifier, Migration migration) {
    const bool duplicate =
        std::any_of(migrations_.begin(), migrations_.end(),
                    [&](const Entry& entry) { return entry.identifier == identifier; });
    if (duplicate) {
        throw std::logic_error("migration registered twice: " + identifier);
    }
    migrations_.push_back(Entry{std::move(identifier), std::move(migration)});
}

void SqlMigrator::migrate(SqlQueue& queue) const {
    // Check before creating, so that an up-to-date file that cannot be written
    // still opens for reading.
    const bool hasTable = queue.read([](SqlConnection& connection) {
        return !SqlSchema::columnNames(connection, kBookkeepingTable).empty();
    });
    if (!hasTable) {
        queue.write([](SqlConnection& connection) {
            SqlColumn identifier;
            identifier.name = "identifier";
            identifier.type = SqlType::text;
            identifier.notNull = true;
            identifier.primaryKey = true;
            SqlSchema::createTable(connection, SqlTable{kBookkeepingTable, {identifier}, {}});
        });
    }
    const std::vector<std::string> applied = appliedIdentifiers(queue);
    for (const Entry& entry : migrations_) {
        if (std::find(applied.begin(), applied.end(), entry.identifier) != applied.end()) {
            continue;
        }
        queue.write([&](SqlConnection& connection) {
            // Another process may have applied it since the list was read.
            if (isRecorded(connection, entry.identifier)) {
                return;
            }
            entry.migration(connection);
            connection.execute("INSERT INTO " + kTable + " (identifier) VALUES (?)",
                               {entry.identifier});
        });
    }
}

std::vector<std::string> SqlMigrator::appliedIdentifiers(SqlQueue& queue) {
    return queue.read([](SqlConnection& connection) {
        std::vector<std::string> identifiers;
        for (const SqlRow& row :
             connection.fetchAll("SELECT identifier FROM " + kTable + " ORDER BY rowid")) {
            identifiers.push_back(row.text("identifier"));
        }
        return identifiers;
    });
}

}  // namespace tessarine
