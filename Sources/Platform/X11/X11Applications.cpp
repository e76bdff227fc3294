// Identifiers of class applications, handed out once per class, and the
// indexes of their windows.
#include "Platform/X11/X11Applications.h"

#include <algorithm>

namespace tessarine {

X11Applications::X11Applications(std::int32_t ownPid, std::string ownBundleIdentifier)
    : ownPid_(ownPid), ownBundleIdentifier_(std::move(ownBundleIdentifier)) {}

// This process's own windows are matched by owner pid before WM_CLASS is looked at, so they belong
// to the process's application even when they name no class, and they report the process's bundle
// identifier.
std::optional<X11Application> X11Applications::of(std::optional<std::int32_t> ownerPid,
                                                  const std::optional<std::string>& wmClass) {
    if (ownerPid == ownPid_) {
        return X11Application{ownPid_, ownBundleIdentifier_};
    }
    // A foreign window without a class gets no application, and no identifier is spent on it.
    if (!wmClass || wmClass->empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto found = idOfClass_.find(*wmClass);
    if (found == idOfClass_.end()) {
        std::int32_t id = 0;
        // The owner's pid becomes the class identifier only if it is positive, below
        // firstUnrelatedId and not already taken. For example, the first class owned by pid 4242
        // gets 4242. A second class owned by the same process finds 4242 taken and gets
        // 0x40000000, and the next such class gets 0x40000001.
        if (ownerPid && *ownerPid > 0 && *ownerPid < firstUnrelatedId &&
            !taken_.contains(*ownerPid)) {
            id = *ownerPid;
        } else {
            id = nextUnrelatedId_++;
        }
        // Recording the identifier in taken_ stops a later class owned by the same process from
        // reusing it.
        taken_.insert(id);
        found = idOfClass_.emplace(*wmClass, id).first;
    }
    return X11Application{found->second, *wmClass};
}

namespace {

// The lowest index at or above `from` that `held` does not contain.
std::int64_t lowestFree(const std::set<std::int64_t>& held, std::int64_t from = 0) {
    // This is a linear scan upward. It ends because `held` is finite.
    while (held.contains(from)) {
        ++from;
    }
    return from;
}

}  // namespace

std::vector<std::int64_t> X11Applications::numberWindows(const std::vector<Window>& windows) {
    std::lock_guard lock(mutex_);
    std::map<std::int32_t, std::set<std::uint32_t>> live;
    for (const Window& window : windows) {
        live[window.application].insert(window.window);
    }
    // Applications with no live window are dropped whole. Within the others, only dead windows are
    // dropped, which frees their indexes for new windows.
    for (auto it = indexes_.begin(); it != indexes_.end();) {
        const auto found = live.find(it->first);
        if (found == live.end()) {
            it = indexes_.erase(it);
            continue;
        }
        std::erase_if(it->second,
                      [&found](const auto& known) { return !found->second.contains(known.first); });
        ++it;
    }
    // `held` is updated as new windows are numbered in the loop below, so two new windows in one
    // call never take the same index.
    std::map<std::int32_t, std::set<std::int64_t>> held;
    for (const auto& [application, known] : indexes_) {
        for (const auto& [window, index] : known) {
            held[application].insert(index);
        }
    }
    std::vector<std::int64_t> result;
    result.reserve(windows.size());
    // For example, an application has A:0, B:1 and C:2, B closes, and D appears. Then A and C keep
    // 0 and 2, `held` is {0,2}, and D takes 1.
    for (const Window& window : windows) {
        auto& known = indexes_[window.application];
        auto found = known.find(window.window);
        if (found == known.end()) {
            auto& taken = held[window.application];
            const std::int64_t index = lowestFree(taken);
            taken.insert(index);
            found = known.emplace(window.window, index).first;
        }
        result.push_back(found->second);
    }
    return result;
}

std::vector<std::optional<std::uint32_t>> X11Applications::windowsByIndex(
    std::int32_t id, const std::vector<std::uint32_t>& windows) {
    std::map<std::uint32_t, std::int64_t> known;
    {
        // Only a copy is read under the lock, and indexes_ is left unchanged, so windows not
        // numbered yet stay unnumbered.
        std::lock_guard lock(mutex_);
        if (const auto found = indexes_.find(id); found != indexes_.end()) {
            known = found->second;
        }
    }
    std::set<std::int64_t> held;
    for (const auto& [window, index] : known) {
        held.insert(index);
    }
    std::vector<std::pair<std::uint32_t, std::int64_t>> indexed;
    std::int64_t next = 0;
    for (const std::uint32_t window : windows) {
        if (const auto found = known.find(window); found != known.end()) {
            indexed.emplace_back(window, found->second);
        } else {
            // `next` carries over between windows, so each unnumbered window takes the next free
            // index. For example, with known {X:0, Y:2} and windows [Z, X, W, Y], Z gets 1 and W
            // gets 3.
            next = lowestFree(held, next);
            indexed.emplace_back(window, next++);
        }
    }
    return byIndex(indexed);
}

std::vector<std::optional<std::uint32_t>> X11Applications::byIndex(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& indexed) {
    // The size is the highest index plus one, and gaps stay empty. Indexes 0 and 2 give three
    // places with place 1 empty. An empty input gives an empty vector.
    std::int64_t count = 0;
    for (const auto& [window, index] : indexed) {
        count = std::max(count, index + 1);
    }
    std::vector<std::optional<std::uint32_t>> places(static_cast<std::size_t>(count));
    for (const auto& [window, index] : indexed) {
        places[static_cast<std::size_t>(index)] = window;
    }
    return places;
}

}  // namespace tessarine
