// Table creation, column addition and column introspection. Table and column
// names are the program's own constants, quoted as identifiers; nothing read
// from outside ever becomes part of a schema statement.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TessarineCore/Store/SqlConnection.h"
#include "TessarineCore/Store/SqlValue.h"

namespace tessarine {

enum class SqlType { text, integer, real };

struct SqlColumn {
    std::string name;
    SqlType type = SqlType::text;
    bool notNull = false;
    bool unique = false;
    bool primaryKey = false;
    // With an INTEGER primary key: row ids are never reused after a delete.
    bool autoIncrement = false;
    std::optional<SqlValue> defaultValue;  // a NULL value means DEFAULT NULL
};

struct SqlTable {
    std::string name;
    std::vector<SqlColumn> columns;
    std::vector<std::vector<std::string>> uniqueKeys;  // table-level UNIQUE (a, b, ...)
};

namespace SqlSchema {

// CREATE TABLE IF NOT EXISTS with the columns in the given order.
void createTable(SqlConnection& connection, const SqlTable& table);

// ALTER TABLE ... ADD COLUMN. SQLite refuses UNIQUE and primary keys here.
void addColumn(SqlConnection& connection, const std::string& table, const SqlColumn& column);

// The table's column names in declaration order (PRAGMA table_info); empty
// when the table does not exist.
std::vector<std::string> columnNames(SqlConnection& connection, const std::string& table);

// True when one of the table's columns is named exactly `column` (letter case counts).
bool hasColumn(SqlConnection& connection, const std::string& table, const std::string& column);

// `name` as a quoted identifier.
std::string quoteIdentifier(const std::string& name);

}  // namespace SqlSchema
}  // namespace tessarine
