// Store failures sorted by what a later retry can change.

#include "TessarineCore/Store/StoreFailure.h"

#include <sqlite3.h>

#include "TessarineCore/Store/SQLiteStoreError.h"
#include "TessarineCore/Store/SqlError.h"

namespace tessarine::StoreFailure {

bool concernsOnlyTheRow(const std::exception& error) {
    // A store error counts as row-level only for notFoundAfterWrite; every other kind may pass on
    // a retry.
    if (const auto* store = dynamic_cast<const SQLiteStoreError*>(&error)) {
        return store->kind() == SQLiteStoreError::Kind::notFoundAfterWrite;
    }
    if (const auto* sql = dynamic_cast<const SqlError*>(&error)) {
        switch (sql->code()) {
            // Constraint violations, values that do not fit, oversized values and bad parameter
            // numbers fail the same way on every retry.
            case SQLITE_CONSTRAINT:
            case SQLITE_MISMATCH:
            case SQLITE_TOOBIG:
            case SQLITE_RANGE:
                return true;
            default:
                return false;
        }
    }
    // Any other exception type is treated as a store-level failure and left to retry.
    return false;
}

bool namesAMissingProfile(const std::exception& error) {
    const auto* store = dynamic_cast<const SQLiteStoreError*>(&error);
    return store != nullptr && store->kind() == SQLiteStoreError::Kind::profileMissing;
}

std::string cause(const std::exception& error) {
    if (const auto* sql = dynamic_cast<const SqlError*>(&error)) {
        // Builds an SqlError again from only the extended code and message, so the text no longer
        // depends on which statement failed.
        return SqlError(sql->extendedCode(), sql->message()).what();
    }
    return error.what();
}

}  // namespace tessarine::StoreFailure
