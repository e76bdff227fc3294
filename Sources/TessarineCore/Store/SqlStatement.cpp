// Preparing, binding and stepping statements, and copying rows out of them.

#include "TessarineCore/Store/SqlStatement.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>

#include "TessarineCore/Store/SqlError.h"

namespace tessarine {
namespace {

// True when only blanks and comments are left: SQLite prepares nothing from them.
bool onlyBlanksAndComments(sqlite3* db, const char* tail) {
    // Whitespace is skipped by hand. At the first other character the rest goes to SQLite: a
    // comment-only remainder prepares with SQLITE_OK and no statement, while any real statement or
    // any error means more SQL follows.
    while (*tail != '\0') {
        if (std::isspace(static_cast<unsigned char>(*tail))) {
            ++tail;
            continue;
        }
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, -1, &next, &rest);
        // Finalizing a null statement does nothing, so this is right whether or not anything was
        // prepared.
        sqlite3_finalize(next);
        return rc == SQLITE_OK && next == nullptr;
    }
    return true;
}

}  // namespace

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql)
    : db_(db), sql_(std::make_shared<const std::string>(sql)) {
    const char* tail = nullptr;
    // The length counts the terminating NUL, which lets SQLite use the buffer without copying it.
    // tail then points into sql_, which the object keeps alive.
    const int rc = sqlite3_prepare_v2(db_, sql_->c_str(), static_cast<int>(sql_->size()) + 1,
                                      &statement_, &tail);
    if (rc != SQLITE_OK) {
        // The error is built before finalizing, so it carries this prepare's message from the
        // connection.
        SqlError error = SqlError::fromConnection(db_, rc, *sql_);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw error;
    }
    // Empty or comment-only text prepares successfully but yields no statement.
    if (statement_ == nullptr) {
        throw SqlError(SQLITE_MISUSE, "no statement in the SQL text", *sql_);
    }
    if (tail != nullptr && !onlyBlanksAndComments(db_, tail)) {
        // A throwing constructor gets no destructor call, so the statement is finalized here
        // before the throw.
        reset();
        throw SqlError(SQLITE_MISUSE, "more than one statement in the SQL text", *sql_);
    }
    const int count = sqlite3_column_count(statement_);
    // Column names are read once and shared by pointer with every row this statement produces.
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_, i);
        names->emplace_back(name != nullptr ? name : "");
    }
    columnNames_ = std::move(names);
}

SqlStatement::~SqlStatement() {
    reset();
}

void SqlStatement::reset() noexcept {
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

void SqlStatement::rewind() noexcept {
    if (statement_ != nullptr) {
        // The result repeats the last step's error, which was already thrown.
        sqlite3_reset(statement_);
        // Also clears the bindings, so a later bind starts from all-NULL parameters.
        sqlite3_clear_bindings(statement_);
    }
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      sql_(std::move(other.sql_)),
      columnNames_(std::move(other.columnNames_)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    if (this != &other) {
        // Guarded against self-move; our own statement is finalized before the other's is taken
        // over.
        reset();
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        sql_ = std::move(other.sql_);
        columnNames_ = std::move(other.columnNames_);
    }
    return *this;
}

void SqlStatement::bind(std::span<const SqlValue> arguments) {
    const int expected = sqlite3_bind_parameter_count(statement_);
    // The count is checked before anything is bound: "SELECT ?, ?" with one argument fails with
    // SQLITE_RANGE and binds nothing.
    if (static_cast<std::size_t>(expected) != arguments.size()) {
        throw SqlError(SQLITE_RANGE,
                       "wrong number of arguments: " + std::to_string(expected) + " expected, " +
                           std::to_string(arguments.size()) + " given",
                       *sql_);
    }
    for (int i = 0; i < expected; ++i) {
        const SqlValue::Storage& value = arguments[static_cast<std::size_t>(i)].storage();
        int rc = SQLITE_OK;
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            // SQLite numbers parameters from 1, hence i + 1.
            rc = sqlite3_bind_int64(statement_, i + 1, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement_, i + 1, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may go away after
            // bind; the explicit length keeps embedded NUL bytes.
            rc = sqlite3_bind_text64(statement_, i + 1, text->data(), text->size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(statement_, i + 1);
        }
        if (rc != SQLITE_OK) {
            throw SqlError::fromConnection(db_, rc, *sql_);
        }
    }
}

bool SqlStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any result other than ROW or DONE throws with the connection's message, e.g. SQLITE_BUSY
    // once the busy timeout runs out.
    throw SqlError::fromConnection(db_, rc, *sql_);
}

SqlRow SqlStatement::row() const {
    const int count = sqlite3_column_count(statement_);
    std::vector<SqlValue> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The type is read for each value, because SQLite types belong to values, not columns; one
        // column can hold different types from row to row.
        switch (sqlite3_column_type(statement_, i)) {
            case SQLITE_INTEGER:
                values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement_, i)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(statement_, i));
                break;
            case SQLITE_NULL:
                values.emplace_back();
                break;
            default: {
                // Texts and blobs alike come back as their bytes.
                const auto* bytes =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
                // The byte count is taken after sqlite3_column_text, so it measures the text form
                // just produced. A null pointer, as for an empty blob, becomes an empty string.
                const int size = sqlite3_column_bytes(statement_, i);
                values.emplace_back(
                    std::string(bytes != nullptr ? bytes : "",
                                bytes != nullptr ? static_cast<std::size_t>(size) : 0));
                break;
            }
        }
    }
    // The shared name and SQL pointers let the row outlive this statement at the cost of one copy
    // of the values.
    return SqlRow(columnNames_, std::move(values), sql_);
}

std::int64_t SqlStatement::firstColumnInt64() const {
    // No conversion here, unlike SqlRow: a REAL 3.0, a text or a NULL in column 0 is a mismatch.
    if (sqlite3_column_count(statement_) < 1 ||
        sqlite3_column_type(statement_, 0) != SQLITE_INTEGER) {
        throw SqlError(SQLITE_MISMATCH, "expected an integer in the first column", *sql_);
    }
    return sqlite3_column_int64(statement_, 0);
}

}  // namespace tessarine
