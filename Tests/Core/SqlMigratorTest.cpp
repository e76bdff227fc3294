/*
 * Tests SqlMigrator against a real database file through SqlQueue. Migrations run in registration
 * order, each at most once, because applied identifiers are kept in a bookkeeping table. A later
 * migrator with the same names therefore runs only the new ones. A failing migration is rolled
 * back alone, earlier ones stay applied and later ones do not run. The last test covers the
 * SqlSchema helpers: quoted table names, a table-level key, added columns with defaults, and
 * column introspection.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "StoreTestSupport.h"
#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlMigrator.h"
#include "TessarineCore/Store/SqlSchema.h"

namespace tessarine {
namespace {

using testing::TemporaryFolder;

class SqlMigratorTest : public ::testing::Test {
  protected:
    // Table names are sorted so comparisons do not depend on creation order.
    std::vector<std::string> tables() {
        return queue.read([](SqlConnection& db) {
            std::vector<std::string> names;
            for (const SqlRow& row :
                 db.fetchAll("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
                names.push_back(row.text("name"));
            }
            return names;
        });
    }

    TemporaryFolder folder;
    SqlQueue queue{folder.file("test.db"), std::chrono::milliseconds(3000)};
};

TEST_F(SqlMigratorTest, AppliesPendingMigrationsOnceInRegistrationOrder) {
    std::vector<std::string> ran;
    // Each migration logs its run and creates a table named after it, so a second run would show
    // up twice in ran and fail on CREATE TABLE.
    const auto migration = [&ran](std::string name) {
        return [&ran, name](SqlConnection& db) {
            ran.push_back(name);
            db.execute("CREATE TABLE " + name + " (x INTEGER)");
        };
    };
    SqlMigrator first;
    first.registerMigration("b", migration("b"));
    first.registerMigration("a", migration("a"));
    first.migrate(queue);
    // Order follows registration, not the identifiers: "b" runs before "a".
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));

    SqlMigrator later;
    later.registerMigration("b", migration("b"));
    later.registerMigration("a", migration("a"));
    later.registerMigration("c", migration("c"));
    later.migrate(queue);
    // The second migrate finds every identifier recorded and runs nothing.
    later.migrate(queue);
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(SqlMigrator::appliedIdentifiers(queue), (std::vector<std::string>{"b", "a", "c"}));
    // Registering an identifier twice on one migrator throws logic_error.
    EXPECT_THROW(later.registerMigration("a", migration("a")), std::logic_error);
}

TEST_F(SqlMigratorTest, FailingMigrationRollsBackAloneAndStopsTheRun) {
    bool broken = true;
    bool thirdRan = false;
    SqlMigrator migrator;
    migrator.registerMigration("one",
                               [](SqlConnection& db) { db.execute("CREATE TABLE one (x)"); });
    migrator.registerMigration("two", [&broken](SqlConnection& db) {
        db.execute("CREATE TABLE two (x)");
        if (broken) {
            db.execute("INSERT INTO missing VALUES (1)");
        }
    });
    migrator.registerMigration("three", [&thirdRan](SqlConnection&) { thirdRan = true; });

    // "one" commits, then "two" creates its table and fails on the missing table, and the SqlError
    // reaches the caller.
    EXPECT_THROW(migrator.migrate(queue), SqlError);
    EXPECT_EQ(SqlMigrator::appliedIdentifiers(queue), (std::vector<std::string>{"one"}));
    // Table "two" is absent, so its CREATE TABLE was rolled back along with the failed insert.
    EXPECT_EQ(tables(), (std::vector<std::string>{"one", SqlMigrator::kBookkeepingTable}));
    EXPECT_FALSE(thirdRan);

    broken = false;
    // With the fault gone, the run resumes at "two" because "one" is already recorded.
    migrator.migrate(queue);
    EXPECT_EQ(SqlMigrator::appliedIdentifiers(queue),
              (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(thirdRan);
}

TEST_F(SqlMigratorTest, SchemaHelpersCreateAddAndIntrospectColumns) {
    queue.write([](SqlConnection& db) {
        SqlColumn id;
        id.name = "id";
        id.type = SqlType::integer;
        id.primaryKey = true;
        id.autoIncrement = true;
        SqlColumn key;
        key.name = "key";
        key.notNull = true;
        SqlColumn part;
        part.name = "part";
        part.type = SqlType::integer;
        // The embedded double quotes check identifier quoting, and the third member adds a key
        // over key and part that the last insert runs into.
        const SqlTable table{"odd \"name\"", {id, key, part}, {{"key", "part"}}};
        SqlSchema::createTable(db, table);
        SqlSchema::createTable(db, table);  // IF NOT EXISTS

        SqlColumn label;
        label.name = "label";
        label.notNull = true;
        // The single quote in the default checks literal quoting.
        label.defaultValue = SqlValue("it's");
        SqlSchema::addColumn(db, "odd \"name\"", label);
        SqlColumn weight;
        weight.name = "weight";
        weight.type = SqlType::real;
        weight.defaultValue = SqlValue(0.5);
        SqlSchema::addColumn(db, "odd \"name\"", weight);

        // The row leaves label and weight out, so both take their defaults.
        db.execute("INSERT INTO \"odd \"\"name\"\"\" (key, part) VALUES ('k', 1)");
    });
    queue.read([](SqlConnection& db) {
        EXPECT_EQ(SqlSchema::columnNames(db, "odd \"name\""),
                  (std::vector<std::string>{"id", "key", "part", "label", "weight"}));
        EXPECT_TRUE(SqlSchema::hasColumn(db, "odd \"name\"", "label"));
        // Column lookup is case-sensitive.
        EXPECT_FALSE(SqlSchema::hasColumn(db, "odd \"name\"", "Label"));
        // An absent table gives an empty list rather than an error.
        EXPECT_TRUE(SqlSchema::columnNames(db, "absent").empty());
        const SqlRow row = *db.fetchOne("SELECT label, weight FROM \"odd \"\"name\"\"\"");
        EXPECT_EQ(row.text("label"), "it's");
        EXPECT_EQ(row.real("weight"), 0.5);
    });
    // The table-level key holds.
    EXPECT_THROW(queue.write([](SqlConnection& db) {
        db.execute("INSERT INTO \"odd \"\"name\"\"\" (key, part) VALUES ('k', 1)");
    }),
                 SqlError);
}

}  // namespace
}  // namespace tessarine
