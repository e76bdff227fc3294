// The profile store's own failures: a file that cannot be opened, a schema
// that cannot be brought up to date, a row that vanished right after it was
// written, and a window saved for a profile that does not exist. Every other
// failure of the store is the access layer's SqlError.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tessarine {

class SQLiteStoreError : public std::runtime_error {
  public:
    enum class Kind { openFailed, migrationFailed, notFoundAfterWrite, profileMissing };

    // `text` is the underlying error's description (open, migration) or what
    // was not found ("window state for <bundle id>", "display config <identity>",
    // "profile <id>").
    static SQLiteStoreError openFailed(std::string text) {
        return SQLiteStoreError(Kind::openFailed, std::move(text));
    }
    static SQLiteStoreError migrationFailed(std::string text) {
        return SQLiteStoreError(Kind::migrationFailed, std::move(text));
    }
    static SQLiteStoreError notFoundAfterWrite(std::string text) {
        return SQLiteStoreError(Kind::notFoundAfterWrite, std::move(text));
    }

    static SQLiteStoreError profileMissing(std::string text) {
        return SQLiteStoreError(Kind::profileMissing, std::move(text));
    }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

  private:
    SQLiteStoreError(Kind kind, std::string text)
        : std::runtime_error(describe(kind, text)), kind_(kind), text_(std::move(text)) {}

    // The form callers log.
    static std::string describe(Kind kind, const std::string& text) {
        switch (kind) {
            case Kind::openFailed:
                return "cannot open the profile store: " + text;
            case Kind::migrationFailed:
                return "cannot migrate the profile store: " + text;
            case Kind::notFoundAfterWrite:
                return "not found after write: " + text;
            case Kind::profileMissing:
                return "no such profile: " + text;
        }
        return text;
    }

    Kind kind_;
    std::string text_;
};

}  // namespace tessarine
