// Typed reading of a fetched row's columns by name.

#include "TessarineCore/Store/SqlRow.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "TessarineCore/Store/SqlError.h"

namespace tessarine {
namespace {

// Maps the value's variant index to a name for error messages, in the order of SqlValue::Storage:
// 0 is the monostate (NULL), 1 the int64, 2 the double, and the last case covers the string
// alternative.
const char* typeName(const SqlValue& value) {
    switch (value.storage().index()) {
        case 0:
            return "NULL";
        case 1:
            return "integer";
        case 2:
            return "real";
        default:
            return "text";
    }
}

}  // namespace

SqlRow::SqlRow(std::shared_ptr<const std::vector<std::string>> columnNames,
               std::vector<SqlValue> values, std::shared_ptr<const std::string> sql)
    : columnNames_(std::move(columnNames)), values_(std::move(values)), sql_(std::move(sql)) {}

void SqlRow::fail(std::string_view column, std::string_view problem) const {
    // The problem text picks the code. Only the exact text "no such column" gives SQLITE_ERROR;
    // every type or range complaint, NULL in a required read included, gives SQLITE_MISMATCH.
    const int code = problem == "no such column" ? SQLITE_ERROR : SQLITE_MISMATCH;
    // The statement text is attached when the row kept one; a null sql_ attaches an empty string.
    throw SqlError(code, "column `" + std::string(column) + "`: " + std::string(problem),
                   sql_ ? *sql_ : std::string());
}

const SqlValue& SqlRow::value(std::string_view column) const {
    // Rows have a handful of columns: a linear search beats building a map.
    for (std::size_t i = 0; i < columnNames_->size() && i < values_.size(); ++i) {
        if ((*columnNames_)[i] == column) {
            return values_[i];
        }
    }
    // fail is [[noreturn]], so control never falls off the end without a return value.
    fail(column, "no such column");
}

std::optional<std::int64_t> SqlRow::optionalInt64(std::string_view column) const {
    const SqlValue& v = value(column);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.storage())) {
        return *i;
    }
    // SQLite may hand back a whole number stored in a REAL column as a double;
    // accept it when it converts exactly.
    if (const auto* d = std::get_if<double>(&v.storage())) {
        // -2^63 is exactly representable and fits int64; 2^63 is the first double past INT64_MAX.
        // The half-open range therefore keeps the cast defined. For example, 3.0 returns 3, 3.5
        // fails the trunc test, and NaN or infinity fail isfinite.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*d);
        }
    }
    // NULL returned earlier, so only a text value reaches this line: "expected an integer, found
    // text".
    fail(column, std::string("expected an integer, found ") + typeName(v));
}

std::int64_t SqlRow::int64(std::string_view column) const {
    const std::optional<std::int64_t> v = optionalInt64(column);
    if (!v) {
        // The required reader reuses the optional one and turns absent into a mismatch error.
        fail(column, "expected an integer, found NULL");
    }
    return *v;
}

std::optional<int> SqlRow::optionalInteger(std::string_view column) const {
    const std::optional<std::int64_t> v = optionalInt64(column);
    if (!v) {
        return std::nullopt;
    }
    // Checked before narrowing instead of wrapping: 3000000000 fails with "integer out of range".
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        fail(column, "integer out of range");
    }
    return static_cast<int>(*v);
}

int SqlRow::integer(std::string_view column) const {
    const std::optional<int> v = optionalInteger(column);
    if (!v) {
        fail(column, "expected an integer, found NULL");
    }
    return *v;
}

std::optional<double> SqlRow::optionalReal(std::string_view column) const {
    const SqlValue& v = value(column);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (const auto* d = std::get_if<double>(&v.storage())) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.storage())) {
        // Integers beyond 2^53 may lose low digits in the conversion.
        return static_cast<double>(*i);
    }
    fail(column, std::string("expected a number, found ") + typeName(v));
}

double SqlRow::real(std::string_view column) const {
    const std::optional<double> v = optionalReal(column);
    if (!v) {
        fail(column, "expected a number, found NULL");
    }
    return *v;
}

std::optional<bool> SqlRow::optionalBoolean(std::string_view column) const {
    // Goes through optionalInt64, so a real 1.0 reads as true, while 0.5 or any text fails as not
    // an integer.
    const std::optional<std::int64_t> v = optionalInt64(column);
    if (!v) {
        return std::nullopt;
    }
    return *v != 0;
}

bool SqlRow::boolean(std::string_view column) const {
    const std::optional<bool> v = optionalBoolean(column);
    if (!v) {
        fail(column, "expected a boolean, found NULL");
    }
    return *v;
}

std::optional<std::string> SqlRow::optionalText(std::string_view column) const {
    const SqlValue& v = value(column);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&v.storage())) {
        return *s;
    }
    fail(column, std::string("expected a text, found ") + typeName(v));
}

std::string SqlRow::text(std::string_view column) const {
    std::optional<std::string> v = optionalText(column);
    if (!v) {
        fail(column, "expected a text, found NULL");
    }
    // Moves the string out of the local optional instead of copying it a second time.
    return std::move(*v);
}

}  // namespace tessarine
