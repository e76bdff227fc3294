// One SQLite connection: opening a file, running statements with positional
// arguments and fetching rows. Transactions and serialization live in SqlQueue.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TessarineCore/Store/SqlRow.h"
#include "TessarineCore/Store/SqlValue.h"

struct sqlite3;

namespace tessarine {

class SqlStatement;

// Move-only owner of the connection handle, closed on destruction. Not
// thread-safe: SqlQueue hands it to one block at a time. Every failure throws
// SqlError. Statements are compiled once per connection and kept for reuse
// (a bounded number of them: texts that vary, such as id lists, come and go).
class SqlConnection {
  public:
    // Opens (creating when missing) the database at `path` read-write, sets the
    // busy timeout, and reads the schema once so that a file that is not a
    // database fails here rather than at its first use.
    SqlConnection(const std::string& path, std::chrono::milliseconds busyTimeout);
    ~SqlConnection();
    SqlConnection(SqlConnection&& other) noexcept;
    SqlConnection& operator=(SqlConnection&& other) noexcept;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void execute(std::string_view sql, std::initializer_list<SqlValue> arguments = {});
    void execute(std::string_view sql, std::span<const SqlValue> arguments);

    std::vector<SqlRow> fetchAll(std::string_view sql,
                                 std::initializer_list<SqlValue> arguments = {});
    std::vector<SqlRow> fetchAll(std::string_view sql, std::span<const SqlValue> arguments);

    // The first row, or absent when the query yields none.
    std::optional<SqlRow> fetchOne(std::string_view sql,
                                   std::initializer_list<SqlValue> arguments = {});

    // The first column of every row, each a 64-bit integer.
    std::vector<std::int64_t> fetchInt64Column(std::string_view sql,
                                               std::initializer_list<SqlValue> arguments = {});

    std::int64_t lastInsertedRowId() const;

    // True while a transaction is open.
    bool inTransaction() const;

    // True when the file at the path it was opened on is no longer the one
    // this connection has open: removed, or another file moved in its place.
    bool fileHasMoved() const;

    sqlite3* handle() const { return db_; }

  private:
    void close() noexcept;
    // The compiled statement of `sql`, ready to bind; compiled on first use.
    SqlStatement& prepared(std::string_view sql);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace tessarine
