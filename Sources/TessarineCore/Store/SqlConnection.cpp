// Opening the connection and the statement helpers the blocks use.

#include "TessarineCore/Store/SqlConnection.h"

#include <sqlite3.h>

#include <utility>

#include "TessarineCore/Store/SqlError.h"
#include "TessarineCore/Store/SqlStatement.h"

namespace tessarine {
namespace {

// Beyond this many kept statements the cache starts afresh: the store's
// constant texts are far fewer, so only varying texts are compiled again.
constexpr std::size_t kMaxKeptStatements = 64;

// Rewinds a kept statement when its use ends, however it ends, so that it
// holds no read open and no bound copy between uses.
class Use {
  public:
    explicit Use(SqlStatement& statement) : statement_(statement) {}
    ~Use() { statement_.rewind(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

  private:
    SqlStatement& statement_;
};

}  // namespace

SqlConnection::SqlConnection(const std::string& path, std::chrono::milliseconds busyTimeout) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        SqlError error = SqlError::fromConnection(db_, rc);
        close();
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    try {
        // Opening is lazy in SQLite: reading the schema is what detects a file
        // that is not a database (SQLITE_NOTADB).
        execute("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        close();
        throw;
    }
}

SqlConnection::~SqlConnection() {
    close();
}

void SqlConnection::close() noexcept {
    statements_.clear();
    if (db_ != nullptr) {
        // Statements are finalized by their owners before the connection goes.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {
    other.statements_.clear();
}

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        statements_ = std::move(other.statements_);
        other.statements_.clear();
    }
    return *this;
}

SqlStatement& SqlConnection::prepared(std::string_view sql) {
    std::string key(sql);
    if (const auto found = statements_.find(key); found != statements_.end()) {
        return *found->second;
    }
    auto statement = std::make_unique<SqlStatement>(db_, sql);
    if (statements_.size() >= kMaxKeptStatements) {
        statements_.clear();
    }
    return *statements_.emplace(std::move(key), std::move(statement)).first->second;
}

void SqlConnection::execute(std::string_view sql, std::initializer_list<SqlValue> arguments) {
    execute(sql, std::span<const SqlValue>(arguments.begin(), arguments.size()));
}

void SqlConnection::execute(std::string_view sql, std::span<const SqlValue> arguments) {
    SqlStatement& statement = prepared(sql);
    const Use use(statement);
    statement.bind(arguments);
    while (statement.step()) {
    }
}

std::vector<SqlRow> SqlConnection::fetchAll(std::string_view sql,
                                            std::initializer_list<SqlValue> arguments) {
    return fetchAll(sql, std::span<const SqlValue>(arguments.begin(), arguments.size()));
}

std::vector<SqlRow> SqlConnection::fetchAll(std::string_view sql,
                                            std::span<const SqlValue> arguments) {
    SqlStatement& statement = prepared(sql);
    const Use use(statement);
    statement.bind(arguments);
    std::vector<SqlRow> rows;
    while (statement.step()) {
        rows.push_back(statement.row());
    }
    return rows;
}

std::optional<SqlRow> SqlConnection::fetchOne(std::string_view sql,
                                              std::initializer_list<SqlValue> arguments) {
    SqlStatement& statement = prepared(sql);
    const Use use(statement);
    statement.bind(std::span<const SqlValue>(arguments.begin(), arguments.size()));
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.row();
}

std::vector<std::int64_t> SqlConnection::fetchInt64Column(
    std::string_view sql, std::initializer_list<SqlValue> arguments) {
    SqlStatement& statement = prepared(sql);
    const Use use(statement);
    statement.bind(std::span<const SqlValue>(arguments.begin(), arguments.size()));
    std::vector<std::int64_t> values;
    while (statement.step()) {
        values.push_back(statement.firstColumnInt64());
    }
    return values;
}

std::int64_t SqlConnection::lastInsertedRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

bool SqlConnection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

bool SqlConnection::fileHasMoved() const {
    // SQLite compares the inode at the path with the one it has open; this
    // is the same test that makes it refuse a write as "readonly DBMOVED".
    int moved = 0;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

}  // namespace tessarine
