// The SQL access layer's error: an SQLite result code with SQLite's message and
// the statement that failed, described as
// "SQLite error N: message - while executing `sql`".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace tessarine {

class SqlError : public std::runtime_error {
  public:
    // `code` may be an extended result code; `code()` reports its primary part.
    // Either `message` or `sql` may be empty. Statement arguments never appear.
    SqlError(int code, std::string message, std::string sql = {});

    // The connection's current error for a call that returned `code`.
    static SqlError fromConnection(sqlite3* db, int code, std::string_view sql = {});

    int code() const { return extendedCode_ & 0xff; }
    int extendedCode() const { return extendedCode_; }
    const std::string& message() const { return message_; }
    const std::string& sql() const { return sql_; }

  private:
    int extendedCode_;
    std::string message_;
    std::string sql_;
};

}  // namespace tessarine
