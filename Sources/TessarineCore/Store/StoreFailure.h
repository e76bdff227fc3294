// How a failed write to the profile store is judged by a writer that keeps
// what it could not save: whether the same write may succeed later, and the
// cause in a form stable enough to tell one cause from the next.
#pragma once

#include <exception>
#include <string>

namespace tessarine::StoreFailure {

// True when the failure concerns only the row written (a constraint, a value
// that cannot be stored or read back): writing it again fails again. Every
// other failure lies with the store (locked, full, read-only, damaged or
// unreadable schema) and may pass once the store recovers.
bool concernsOnlyTheRow(const std::exception& error);

// True when the write named a profile that the store does not hold (deleted,
// or its file replaced since the id was read): the same write into the
// profile looked up again may pass.
bool namesAMissingProfile(const std::exception& error);

// The failure without the statement that met it, e.g. "SQLite error 5:
// database is locked": one text per cause, whichever statement failed.
std::string cause(const std::exception& error);

}  // namespace tessarine::StoreFailure
