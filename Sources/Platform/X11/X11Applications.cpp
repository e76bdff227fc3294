// Identifiers of class applications, handed out once per class.
#include "Platform/X11/X11Applications.h"

namespace tessarine {

X11Applications::X11Applications(std::int32_t ownPid, std::string ownBundleIdentifier)
    : ownPid_(ownPid), ownBundleIdentifier_(std::move(ownBundleIdentifier)) {}

std::optional<X11Application> X11Applications::of(std::optional<std::int32_t> ownerPid,
                                                  const std::optional<std::string>& wmClass) {
    if (ownerPid == ownPid_) {
        return X11Application{ownPid_, ownBundleIdentifier_};
    }
    if (!wmClass || wmClass->empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto found = idOfClass_.find(*wmClass);
    if (found == idOfClass_.end()) {
        std::int32_t id = 0;
        if (ownerPid && *ownerPid > 0 && *ownerPid < firstUnrelatedId &&
            !taken_.contains(*ownerPid)) {
            id = *ownerPid;
        } else {
            id = nextUnrelatedId_++;
        }
        taken_.insert(id);
        found = idOfClass_.emplace(*wmClass, id).first;
    }
    return X11Application{found->second, *wmClass};
}

}  // namespace tessarine
