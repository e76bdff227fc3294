// Transactions around the blocks, and the one-block-at-a-time guard.

#include "TessarineCore/Store/SqlQueue.h"

#include <sqlite3.h>

#include "TessarineCore/Store/SqlError.h"

namespace tessarine {

SqlQueue::SqlQueue(const std::string& path, std::chrono::milliseconds busyTimeout)
    : path_(path), busyTimeout_(busyTimeout), connection_(path, busyTimeout) {}

SqlQueue::Turn::Turn(const SqlQueue& queue) : queue_(queue) {
    // Only this thread can have stored its own id, so the check is race-free.
    if (queue_.owner_.load() == std::this_thread::get_id()) {
        throw SqlError(SQLITE_MISUSE, "a database block was started inside another block");
    }
    queue_.mutex_.lock();
    queue_.owner_.store(std::this_thread::get_id());
}

SqlQueue::Turn::~Turn() {
    queue_.owner_.store(std::thread::id());
    queue_.mutex_.unlock();
}

void SqlQueue::reopenIfMoved() const {
    // A connection keeps the file it opened even after the file has gone
    // from its path: it would read a file nobody else sees and refuse every
    // write as a moved database.
    if (!reopen_ || !connection_.fileHasMoved()) {
        return;
    }
    connection_ = reopen_();
    ++generation_;
}

void SqlQueue::beginRead() const {
    connection_.execute("PRAGMA query_only = 1");
    try {
        connection_.execute("BEGIN DEFERRED TRANSACTION");
    } catch (...) {
        abortRead();
        throw;
    }
}

void SqlQueue::endRead() const {
    connection_.execute("COMMIT TRANSACTION");
    connection_.execute("PRAGMA query_only = 0");
}

void SqlQueue::abortRead() const noexcept {
    // Best effort: the connection must leave the block writable and outside
    // any transaction, whatever failed.
    if (connection_.inTransaction()) {
        sqlite3_exec(connection_.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(connection_.handle(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
}

void SqlQueue::reopenIfReadOnly() {
    // SQLite falls back to a read-only connection when the file cannot be
    // opened for writing, and keeps it so for the connection's life.
    if (sqlite3_db_readonly(connection_.handle(), "main") != 1) {
        return;
    }
    try {
        SqlConnection fresh(path_, busyTimeout_);
        if (sqlite3_db_readonly(fresh.handle(), "main") == 0) {
            connection_ = std::move(fresh);
            // Another connection counts others' commits afresh: the change
            // stamp must move all the same.
            ++commits_;
        }
    } catch (const SqlError&) {
        // Still not writable: the write fails on the connection we have.
    }
}

void SqlQueue::beginWrite() {
    reopenIfReadOnly();
    connection_.execute("BEGIN IMMEDIATE TRANSACTION");
}

void SqlQueue::commit() {
    connection_.execute("COMMIT TRANSACTION");
    ++commits_;
}

void SqlQueue::rollback() noexcept {
    // SQLite may already have rolled back by itself (some I/O and full-disk
    // errors do); a second ROLLBACK would only fail.
    if (connection_.inTransaction()) {
        sqlite3_exec(connection_.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    }
}

}  // namespace tessarine
