// Formatting of the access layer's error text.

#include "TessarineCore/Store/SqlError.h"

#include <sqlite3.h>

namespace tessarine {
namespace {

std::string describe(int code, const std::string& message, const std::string& sql) {
    std::string text = "SQLite error " + std::to_string(code & 0xff);
    if (!message.empty()) {
        text += ": " + message;
    }
    if (!sql.empty()) {
        text += " - while executing `" + sql + "`";
    }
    return text;
}

}  // namespace

SqlError::SqlError(int code, std::string message, std::string sql)
    : std::runtime_error(describe(code, message, sql)),
      extendedCode_(code),
      message_(std::move(message)),
      sql_(std::move(sql)) {}

SqlError SqlError::fromConnection(sqlite3* db, int code, std::string_view sql) {
    // The connection's message belongs to its latest failing call; fall back on
    // the generic text of the code when there is no connection (failed open).
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return SqlError(code, message != nullptr ? message : "", std::string(sql));
}

}  // namespace tessarine
