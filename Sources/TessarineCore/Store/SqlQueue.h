// The single database connection behind a mutex: read blocks and write blocks
// run one at a time, from any thread, each in its own transaction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "TessarineCore/Store/SqlConnection.h"

namespace tessarine {

// Owns the connection; created once and shared by reference. A caller on any
// thread waits until its block has run. A block receives the connection for
// its own duration only and must not keep it, call out to code that might
// start another block, or start one itself (a nested block throws SqlError
// with SQLITE_MISUSE instead of deadlocking).
class SqlQueue {
  public:
    // Makes a connection to take the place of one whose file has moved.
    using Reopener = std::function<SqlConnection()>;

    // Throws SqlError when the file cannot be opened or is not a database.
    SqlQueue(const std::string& path, std::chrono::milliseconds busyTimeout);
    SqlQueue(const SqlQueue&) = delete;
    SqlQueue& operator=(const SqlQueue&) = delete;

    // From now on a block that finds the file at the path is no longer the
    // one open (removed, or another moved in its place) first takes a new
    // connection from `reopen`; when that throws, the block fails with its
    // error and the next block tries again. Set once, before the queue is
    // shared.
    void setReopener(Reopener reopen) { reopen_ = std::move(reopen); }

    // How many times the connection has been replaced by the reopener,
    // counting a replacement this call makes because the file has moved.
    // Throws what the reopener throws.
    std::uint64_t fileGeneration() {
        Turn turn(*this);
        reopenIfMoved();
        return generation_;
    }

    // Hands the connection over, for a queue that only prepared it; the
    // queue must not be used afterwards.
    SqlConnection takeConnection() && { return std::move(connection_); }

    // Runs `block(SqlConnection&)` in a deferred transaction with the
    // connection in query-only mode, and returns its value. Errors of the
    // block or of the transaction propagate.
    template <typename Block>
    auto read(Block&& block) const -> std::invoke_result_t<Block&, SqlConnection&> {
        Turn turn(*this);
        reopenIfMoved();
        beginRead();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Block&, SqlConnection&>>) {
                block(connection_);
                endRead();
            } else {
                auto result = block(connection_);
                endRead();
                return result;
            }
        } catch (...) {
            abortRead();
            throw;
        }
    }

    // fileGeneration() without reopening, for a block that runs: the block
    // has already reopened a moved file.
    std::uint64_t generationInBlock() const { return generation_; }

    // How many write blocks have committed. Read it inside a block for a
    // value that no write can pass meanwhile.
    std::uint64_t commitCount() const { return commits_.load(); }

    // Runs `block(SqlConnection&)` in a BEGIN IMMEDIATE transaction and commits
    // when it returns; when it throws (or the commit fails) everything is
    // rolled back and the error propagates. A connection that SQLite opened
    // read-only (the file was not writable) is opened again first, so that a
    // file made writable since is written.
    template <typename Block>
    auto write(Block&& block) -> std::invoke_result_t<Block&, SqlConnection&> {
        Turn turn(*this);
        reopenIfMoved();
        beginWrite();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Block&, SqlConnection&>>) {
                block(connection_);
                commit();
            } else {
                auto result = block(connection_);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

  private:
    // Holds the mutex for one block and refuses nesting on the same thread.
    class Turn {
      public:
        explicit Turn(const SqlQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        const SqlQueue& queue_;
    };

    void reopenIfMoved() const;
    void beginRead() const;
    void endRead() const;
    void abortRead() const noexcept;
    void reopenIfReadOnly();
    void beginWrite();
    void commit();
    void rollback() noexcept;

    mutable std::mutex mutex_;
    mutable std::atomic<std::thread::id> owner_{};
    std::atomic<std::uint64_t> commits_{0};
    const std::string path_;
    const std::chrono::milliseconds busyTimeout_;
    mutable SqlConnection connection_;
    Reopener reopen_;
    // Guarded by mutex_.
    mutable std::uint64_t generation_ = 0;
};

}  // namespace tessarine
