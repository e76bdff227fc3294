// A temporary folder for database files, removed with everything in it when
// the test ends, and a raw SQLite handle for building and inspecting files
// behind the store's back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tessarine::testing {

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessarine-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A plain connection of its own on a database file.
class RawDatabase {
  public:
    explicit RawDatabase(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs one or more statements; fails the test on error.
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << (message != nullptr ? message : "?") << " in: " << sql;
        }
        sqlite3_free(message);
    }

    // The first column of the first row as text ("" when NULL or no row).
    std::string scalar(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in: " << sql;
            return result;
        }
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::int64_t count(const std::string& table) {
        return std::stoll(scalar("SELECT count(*) FROM " + table));
    }

  private:
    sqlite3* db_ = nullptr;
};

// Makes a file or folder unwritable for the duration of a test, also for
// root (which ignores permission bits) through the immutable attribute, and
// gives it back its mode when done (or when `restore()` is called).
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
        struct stat status {};
        stat(path_.c_str(), &status);
        mode_ = status.st_mode & 07777;
        chmod(path_.c_str(), mode_ & ~0222);
        if (geteuid() == 0) {
            immutable_ = setImmutable(true);
        }
    }
    ~ReadOnlyFile() { restore(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool effective() const { return geteuid() != 0 || immutable_; }

    void restore() {
        if (immutable_) {
            setImmutable(false);
            immutable_ = false;
        }
        chmod(path_.c_str(), mode_);
    }

  private:
    bool setImmutable(bool on) {
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }

    std::string path_;
    mode_t mode_ = 0644;
    bool immutable_ = false;
};

}  // namespace tessarine::testing
