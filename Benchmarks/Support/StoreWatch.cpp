#include "StoreWatch.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace tessarine::test {

namespace {

constexpr std::chrono::milliseconds kTimeGranularity{20};

}  // namespace

StoreWatch::StoreWatch(std::filesystem::path path, std::string bundlePrefix)
    : path_(std::move(path)), bundlePrefix_(std::move(bundlePrefix)) {}

std::optional<StoreWatch::Counts> StoreWatch::poll() {
    std::error_code error;
    const auto changedAt = std::filesystem::last_write_time(path_, error);
    if (error || (readAt_ && *readAt_ == changedAt)) {
        return last_;
    }
    if (const auto counts = read()) {
        last_ = counts;
        // A read that met the writer's lock is tried again on the next poll,
        // and so is a change of the last few milliseconds: the file's time
        // moves in the kernel's ticks, so a second write within one keeps it.
        if (std::filesystem::file_time_type::clock::now() - changedAt > kTimeGranularity) {
            readAt_ = changedAt;
        }
    }
    return last_;
}

std::optional<StoreWatch::Counts> StoreWatch::read() const {
    sqlite3* db = nullptr;
    std::optional<Counts> counts;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql =
            "SELECT (SELECT COUNT(*) FROM profiles), (SELECT COUNT(*) FROM windows WHERE "
            "bundle_id LIKE ?1 || '%')";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, bundlePrefix_.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                counts = Counts{sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)};
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return counts;
}

}  // namespace tessarine::test
