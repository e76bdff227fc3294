/*
 * Tests SqlQueue and the SqlConnection it serialises, on a temporary database file. A write block
 * runs in a transaction that commits when the block returns and rolls back on any exception. A
 * read block cannot write, blocks from many threads never interleave, and a block started inside
 * another fails with SQLITE_MISUSE. Other cases cover SqlError text and codes, bound arguments,
 * typed row getters, kept compiled statements that must carry nothing between uses, and a
 * SqlStatement moved back and forth.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>
#include <thread>

#include "StoreTestSupport.h"
#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlQueue.h"
#include "TessarineCore/Store/SqlStatement.h"

namespace tessarine {
namespace {

using testing::TemporaryFolder;

class SqlQueueTest : public ::testing::Test {
  protected:
    // Each test starts from an empty items table in its own folder.
    SqlQueueTest() {
        queue.write([](SqlConnection& db) {
            db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, label TEXT, amount DOUBLE)");
        });
    }

    std::int64_t itemCount() {
        return queue.read([](SqlConnection& db) {
            // count(*) yields exactly one value, taken with at(0).
            return db.fetchInt64Column("SELECT count(*) FROM items").at(0);
        });
    }

    TemporaryFolder folder;
    SqlQueue queue{folder.file("test.db"), std::chrono::milliseconds(3000)};
};

TEST_F(SqlQueueTest, WriteBlockCommitsOrRollsBackEverything) {
    // write returns the block's result; the first row of an empty table gets rowid 1.
    const std::int64_t id = queue.write([](SqlConnection& db) {
        db.execute("INSERT INTO items (label) VALUES (?)", {"kept"});
        return db.lastInsertedRowId();
    });
    EXPECT_EQ(id, 1);

    // The caller's own exception is rethrown as runtime_error, not wrapped, and its insert is
    // undone.
    EXPECT_THROW(queue.write([](SqlConnection& db) {
        db.execute("INSERT INTO items (label) VALUES (?)", {"lost"});
        throw std::runtime_error("caller failure");
    }),
                 std::runtime_error);
    // The second insert clashes with row 1's primary key, and the failure also undoes the first
    // insert in the same block.
    EXPECT_THROW(queue.write([](SqlConnection& db) {
        db.execute("INSERT INTO items (label) VALUES (?)", {"lost"});
        db.execute("INSERT INTO items (id, label) VALUES (1, 'duplicate')");
    }),
                 SqlError);
    // Only "kept" survived both failed blocks.
    EXPECT_EQ(itemCount(), 1);

    // The connection is outside any transaction again and writable.
    queue.write([](SqlConnection& db) { db.execute("INSERT INTO items (label) VALUES ('more')"); });
    EXPECT_EQ(itemCount(), 2);
}

TEST_F(SqlQueueTest, ReadBlockCannotWriteAndLeavesTheConnectionWritable) {
    try {
        // The insert inside a read block must fail with SQLITE_READONLY.
        queue.read([](SqlConnection& db) { db.execute("INSERT INTO items (label) VALUES ('x')"); });
        FAIL() << "a read block wrote";
    } catch (const SqlError& error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY) << error.what();
    }
    // Nothing was written, and the next write block shows the connection was not left read-only.
    EXPECT_EQ(itemCount(), 0);
    queue.write([](SqlConnection& db) { db.execute("INSERT INTO items (label) VALUES ('x')"); });
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(SqlQueueTest, ErrorTextNamesCodeMessageAndStatementButNoArguments) {
    try {
        queue.read([](SqlConnection& db) {
            // The bound "secret" must not appear in the error text.
            db.fetchAll("SELECT * FROM nowhere WHERE a = ?", {"secret"});
        });
        FAIL() << "no error";
    } catch (const SqlError& error) {
        // The text gives code and message, then the statement in backticks, without the bound
        // values.
        EXPECT_STREQ(error.what(),
                     "SQLite error 1: no such table: nowhere - while executing `SELECT * FROM "
                     "nowhere WHERE a = ?`");
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_EQ(error.sql(), "SELECT * FROM nowhere WHERE a = ?");
    }
    // With no message, only the code is shown.
    EXPECT_STREQ(SqlError(SQLITE_BUSY, "").what(), "SQLite error 5");
    // The text shows the primary code 10, while extendedCode keeps the full extended
    // SQLITE_IOERR_WRITE value.
    EXPECT_STREQ(SqlError(SQLITE_IOERR_WRITE, "disk I/O error").what(),
                 "SQLite error 10: disk I/O error");
    EXPECT_EQ(SqlError(SQLITE_IOERR_WRITE, "").extendedCode(), SQLITE_IOERR_WRITE);
}

TEST_F(SqlQueueTest, ArgumentsAreBoundNeverInterpreted) {
    // The text is shaped to close the statement early; bound as a value, it is stored verbatim and
    // the table survives.
    const std::string hostile = "x'); DROP TABLE items; --";
    queue.write([&](SqlConnection& db) {
        db.execute("INSERT INTO items (label, amount) VALUES (?, ?)", {hostile, 2.5});
        // Both an empty optional and nullopt bind as NULL, so the label reads back as nullopt.
        db.execute("INSERT INTO items (label, amount) VALUES (?, ?)",
                   {std::nullopt, std::optional<double>()});
    });
    const std::vector<SqlRow> rows = queue.read([](SqlConnection& db) {
        return db.fetchAll("SELECT label, amount FROM items ORDER BY id");
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("label"), hostile);
    EXPECT_EQ(rows[0].real("amount"), 2.5);
    EXPECT_EQ(rows[1].optionalText("label"), std::nullopt);

    struct Case {
        const char* sql;
        std::vector<SqlValue> arguments;
        int code;
    };
    // Two placeholders with one value, or none with one value, give SQLITE_RANGE. Two statements
    // in one text, or an empty text, give SQLITE_MISUSE.
    const Case cases[] = {
        {"SELECT ? + ?", {1}, SQLITE_RANGE},
        {"SELECT 1", {1}, SQLITE_RANGE},
        {"SELECT 1; SELECT 2", {}, SQLITE_MISUSE},
        {"", {}, SQLITE_MISUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            queue.read([&](SqlConnection& db) { db.fetchAll(c.sql, c.arguments); });
            FAIL() << "accepted";
        } catch (const SqlError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
    }
    // Trailing blanks and comments are not a second statement.
    EXPECT_NO_THROW(queue.read([](SqlConnection& db) { db.execute("SELECT 1; -- done\n "); }));
}

TEST_F(SqlQueueTest, RowsAreReadByNameWithTypeChecks) {
    const SqlRow row = queue.read([](SqlConnection& db) {
        // Row with an integer, a whole-valued real, a fractional real, text, NULL and zero.
        return *db.fetchOne("SELECT 7 AS i, 2.0 AS whole, 2.5 AS r, 'txt' AS t, NULL AS n, 0 AS f");
    });
    EXPECT_EQ(row.int64("i"), 7);
    EXPECT_EQ(row.integer("i"), 7);
    // A real without a fraction reads as an integer, but 2.5 does not (see the cases below).
    EXPECT_EQ(row.int64("whole"), 2);
    EXPECT_EQ(row.real("i"), 7.0);
    EXPECT_EQ(row.text("t"), "txt");
    // Booleans come from integers: nonzero is true and zero is false.
    EXPECT_TRUE(row.boolean("i"));
    EXPECT_FALSE(row.boolean("f"));
    EXPECT_EQ(row.optionalInt64("n"), std::nullopt);
    EXPECT_EQ(row.optionalBoolean("n"), std::nullopt);
    EXPECT_EQ(row.optionalReal("n"), std::nullopt);

    struct Case {
        const char* what;
        std::function<void()> read;
        int code;
    };
    // Every wrong-type read throws SqlError with SQLITE_MISMATCH. "I" differs from "i" only in
    // case and counts as a missing column, giving SQLITE_ERROR.
    const Case cases[] = {
        {"text as integer", [&] { row.int64("t"); }, SQLITE_MISMATCH},
        {"fraction as integer", [&] { row.int64("r"); }, SQLITE_MISMATCH},
        {"text as double", [&] { row.real("t"); }, SQLITE_MISMATCH},
        {"integer as text", [&] { row.text("i"); }, SQLITE_MISMATCH},
        {"NULL as integer", [&] { row.int64("n"); }, SQLITE_MISMATCH},
        {"NULL as text", [&] { row.text("n"); }, SQLITE_MISMATCH},
        {"NULL as boolean", [&] { row.boolean("n"); }, SQLITE_MISMATCH},
        {"missing column", [&] { row.int64("I"); }, SQLITE_ERROR},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const SqlError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what;
        }
    }
    const SqlRow big =
        queue.read([](SqlConnection& db) { return *db.fetchOne("SELECT 4294967296 AS i"); });
    // 4294967296 is 2^32: integer() rejects it while int64() reads it, so integer() is narrower
    // than 64 bits.
    EXPECT_THROW(big.integer("i"), SqlError);
    EXPECT_EQ(big.int64("i"), 4294967296);
}

TEST_F(SqlQueueTest, NestedBlockFailsInsteadOfDeadlocking) {
    try {
        // The nested read runs on the same thread inside the write. It throws SQLITE_MISUSE
        // instead of waiting on itself, and the outer write rolls back, so 'outer' is not kept.
        queue.write([this](SqlConnection& db) {
            db.execute("INSERT INTO items (label) VALUES ('outer')");
            queue.read([](SqlConnection&) {});
        });
        FAIL() << "nested block ran";
    } catch (const SqlError& error) {
        EXPECT_EQ(error.code(), SQLITE_MISUSE);
    }
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(SqlQueueTest, BlocksFromManyThreadsRunOneAtATime) {
    // A read-modify-write in one block loses no update only when blocks
    // never interleave.
    queue.write(
        [](SqlConnection& db) { db.execute("INSERT INTO items (id, amount) VALUES (1, 0)"); });
    // 4 threads times 25 writes, each adding 1, reach 100 only if no two read-modify-writes
    // overlap.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 25; ++i) {
                queue.write([](SqlConnection& db) {
                    const double amount =
                        db.fetchOne("SELECT amount FROM items WHERE id = 1")->real("amount");
                    db.execute("UPDATE items SET amount = ? WHERE id = 1", {amount + 1});
                });
                // The reads mixed in between must keep to the same one-at-a-time order.
                queue.read([](SqlConnection& db) { db.fetchAll("SELECT * FROM items"); });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(queue.read([](SqlConnection& db) {
        return db.fetchOne("SELECT amount FROM items")->real("amount");
    }),
              100.0);
}

// Statements are compiled once and kept: a kept statement must hold no read
// open between its uses (a writer elsewhere would find the file locked), nor
// carry a run or values of one use into the next.
TEST_F(SqlQueueTest, KeptStatementsHoldNothingBetweenUses) {
    queue.write([](SqlConnection& db) {
        db.execute("INSERT INTO items (label) VALUES ('a'), ('b'), ('c')");
    });
    // This connection stands outside the queue with a zero busy timeout, so a lock left by a kept
    // statement makes the other writer fail at once instead of waiting.
    SqlConnection db(folder.file("test.db"), std::chrono::milliseconds(0));
    // The "OR ?" lets the second argument make every row match.
    const char* byLabel = "SELECT id FROM items WHERE label = ? OR ? ORDER BY id";
    EXPECT_EQ(db.fetchOne(byLabel, {"b", 0})->int64("id"), 2);
    // The first use stopped at its first row of three.
    EXPECT_EQ(db.fetchOne(byLabel, {"none", 1})->int64("id"), 1);
    // A separate raw connection writes; it succeeds only if db holds no read left open by the kept
    // SELECT.
    testing::RawDatabase other(folder.file("test.db"));
    other.exec("INSERT INTO items (label) VALUES ('d')");

    // The clash on id 1 fails, and the same text must then work with 9, so neither the failed run
    // nor its binding carries over.
    EXPECT_THROW(db.execute("INSERT INTO items (id, label) VALUES (?, 'again')", {1}), SqlError);
    db.execute("INSERT INTO items (id, label) VALUES (?, 'again')", {9});
    EXPECT_EQ(db.fetchInt64Column("SELECT id FROM items WHERE label = ?", {"again"}),
              std::vector<std::int64_t>{9});
    // Texts that vary (id lists) come and go without failing any use.
    for (int i = 0; i < 200; ++i) {
        // Ids 1 to 4 and 9 exist ('a', 'b', 'c', 'd' and 'again'), so each of the 200 different
        // texts counts 1 or 0.
        EXPECT_EQ(db.fetchInt64Column("SELECT count(*) FROM items WHERE id IN (" +
                                      std::to_string(i) + ")")
                      .at(0),
                  i >= 1 && i <= 4 ? 1 : (i == 9 ? 1 : 0));
    }
}

TEST(SqlStatementTest, MovedStatementIsFinalizedOnce) {
    TemporaryFolder folder;
    SqlConnection connection(folder.file("test.db"), std::chrono::milliseconds(100));
    SqlStatement first(connection.handle(), "SELECT 1 AS one");
    // After the move, only second owns the compiled statement.
    SqlStatement second = std::move(first);
    ASSERT_TRUE(second.step());
    EXPECT_EQ(second.row().int64("one"), 1);
    // first, emptied by the earlier move, takes the statement back.
    first = std::move(second);
    // The single row was already stepped before the move, so the next step reports no more rows:
    // progress travels with the statement.
    EXPECT_FALSE(first.step());
}

}  // namespace
}  // namespace tessarine
