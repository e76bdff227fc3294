// One fetched row, copied out of the statement, whose columns are read by name
// with type checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TessarineCore/Store/SqlValue.h"

namespace tessarine {

// A plain value, independent of the connection: it may outlive the block that
// fetched it. Every reader throws SqlError (SQLITE_ERROR for a missing column,
// SQLITE_MISMATCH for NULL in a required read or a value of another type);
// the non-optional readers reject NULL, the optional ones turn it into absent.
class SqlRow {
  public:
    SqlRow(std::shared_ptr<const std::vector<std::string>> columnNames,
           std::vector<SqlValue> values, std::shared_ptr<const std::string> sql);

    std::int64_t int64(std::string_view column) const;
    std::optional<std::int64_t> optionalInt64(std::string_view column) const;
    int integer(std::string_view column) const;
    std::optional<int> optionalInteger(std::string_view column) const;
    // Integers are widened to double.
    double real(std::string_view column) const;
    std::optional<double> optionalReal(std::string_view column) const;
    // Non-zero integers are true.
    bool boolean(std::string_view column) const;
    std::optional<bool> optionalBoolean(std::string_view column) const;
    std::string text(std::string_view column) const;
    std::optional<std::string> optionalText(std::string_view column) const;

    // The raw value, NULL included.
    const SqlValue& value(std::string_view column) const;

  private:
    [[noreturn]] void fail(std::string_view column, std::string_view problem) const;

    std::shared_ptr<const std::vector<std::string>> columnNames_;
    std::vector<SqlValue> values_;
    std::shared_ptr<const std::string> sql_;
};

}  // namespace tessarine
