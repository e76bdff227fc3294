// A prepared SQLite statement that finalizes itself: positional arguments are
// bound through SQLite, never pasted into the SQL text.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TessarineCore/Store/SqlRow.h"
#include "TessarineCore/Store/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessarine {

// Move-only. Lives on the thread of the block that prepared it and must not
// outlive its connection. Every failure throws SqlError naming the statement.
class SqlStatement {
  public:
    // Prepares exactly one statement; text after it (other than blanks and
    // comments) is rejected.
    SqlStatement(sqlite3* db, std::string_view sql);
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Binds one value per "?" placeholder, in order; a count that differs from
    // the placeholders' is an error.
    void bind(std::span<const SqlValue> arguments);

    // Advances to the next row: true when a row is available, false when done.
    bool step();

    // The current row, copied out (valid after `step()` returned true).
    SqlRow row() const;

    // The first column of the current row as a 64-bit integer; NULL or another
    // type is an error.
    std::int64_t firstColumnInt64() const;

    const std::string& sql() const { return *sql_; }

    // Makes the statement ready to run again: ends a run in progress (and the
    // read it holds open) and drops the bound values.
    void rewind() noexcept;

  private:
    void reset() noexcept;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::shared_ptr<const std::string> sql_;
    std::shared_ptr<const std::vector<std::string>> columnNames_;
};

}  // namespace tessarine
