// Generating CREATE TABLE and ALTER TABLE statements.

#include "TessarineCore/Store/SqlSchema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TessarineCore/Store/SqlError.h"

namespace tessarine::SqlSchema {
namespace {

// DOUBLE is declared for reals, which SQLite gives REAL affinity; a value outside the three
// enumerators falls through to TEXT.
const char* typeName(SqlType type) {
    switch (type) {
        case SqlType::text:
            return "TEXT";
        case SqlType::integer:
            return "INTEGER";
        case SqlType::real:
            return "DOUBLE";
    }
    return "TEXT";
}

// Defaults cannot be bound as arguments in DDL, so they are written as literals.
std::string literal(const SqlValue& value) {
    const SqlValue::Storage& storage = value.storage();
    if (const auto* integer = std::get_if<std::int64_t>(&storage)) {
        return std::to_string(*integer);
    }
    if (const auto* real = std::get_if<double>(&storage)) {
        if (!std::isfinite(*real)) {
            throw SqlError(SQLITE_MISUSE, "a column default must be a finite number");
        }
        char buffer[32];
        // 17 significant digits round-trip any finite double: 0.1 is written as
        // 0.10000000000000001. A whole number such as 3.0 prints as "3", and a large one in
        // exponent form such as "1e+20".
        std::snprintf(buffer, sizeof buffer, "%.17g", *real);
        return buffer;
    }
    if (const auto* text = std::get_if<std::string>(&storage)) {
        std::string quoted = "'";
        // Each single quote is doubled inside the literal: O'Brien becomes 'O''Brien'.
        for (char c : *text) {
            quoted += c;
            if (c == '\'') {
                quoted += '\'';
            }
        }
        return quoted + "'";
    }
    // Only the monostate is left here, so a NULL defaultValue writes DEFAULT NULL.
    return "NULL";
}

std::string columnDefinition(const SqlColumn& column) {
    std::string sql = quoteIdentifier(column.name) + " " + typeName(column.type);
    if (column.primaryKey) {
        // autoIncrement takes effect only together with primaryKey; without it the flag is
        // ignored.
        sql += column.autoIncrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
    }
    if (column.notNull) {
        sql += " NOT NULL";
    }
    if (column.unique) {
        sql += " UNIQUE";
    }
    // An absent optional writes no DEFAULT clause at all, unlike a present NULL value.
    if (column.defaultValue) {
        sql += " DEFAULT " + literal(*column.defaultValue);
    }
    return sql;
}

}  // namespace

std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // A double quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

void createTable(SqlConnection& connection, const SqlTable& table) {
    // With IF NOT EXISTS an existing table is left as it is, even when its columns differ from the
    // ones given.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(table.name) + " (";
    bool first = true;
    for (const SqlColumn& column : table.columns) {
        sql += (first ? "" : ", ") + columnDefinition(column);
        first = false;
    }
    // Table-level keys come after all column definitions, as SQLite requires table constraints to
    // follow the columns.
    for (const std::vector<std::string>& key : table.uniqueKeys) {
        sql += ", UNIQUE (";
        for (std::size_t i = 0; i < key.size(); ++i) {
            sql += (i == 0 ? "" : ", ") + quoteIdentifier(key[i]);
        }
        sql += ")";
    }
    sql += ")";
    connection.execute(sql);
}

void addColumn(SqlConnection& connection, const std::string& table, const SqlColumn& column) {
    connection.execute("ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " +
                       columnDefinition(column));
}

std::vector<std::string> columnNames(SqlConnection& connection, const std::string& table) {
    // The table-valued form of PRAGMA table_info takes the name as an argument.
    std::vector<std::string> names;
    for (const SqlRow& row :
         connection.fetchAll("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table})) {
        names.push_back(row.text("name"));
    }
    return names;
}

bool hasColumn(SqlConnection& connection, const std::string& table, const std::string& column) {
    const std::vector<std::string> names = columnNames(connection, table);
    // Plain string equality, so "Name" does not match a column named "name".
    return std::find(names.begin(), names.end(), column) != names.end();
}

}  // namespace tessarine::SqlSchema
