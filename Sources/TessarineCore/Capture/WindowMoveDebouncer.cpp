// Per-window burst bookkeeping for capture's move events.
#include "TessarineCore/Capture/WindowMoveDebouncer.h"

#include <cmath>
#include <functional>

#include "TessarineCore/Model/CanonicalText.h"

namespace tessarine {

namespace {

// True when every coordinate differs by at most `tolerance`. Written as
// `<=` so that a NaN difference counts as outside.
bool isWithin(const Rect& a, double tolerance, const Rect& b) {
    const Rect sa = a.standardized();
    const Rect sb = b.standardized();
    return std::abs(sb.minX() - sa.minX()) <= tolerance &&
           std::abs(sb.minY() - sa.minY()) <= tolerance &&
           std::abs(sb.width - sa.width) <= tolerance &&
           std::abs(sb.height - sa.height) <= tolerance;
}

}  // namespace

std::size_t WindowMoveDebouncer::KeyHash::operator()(const Key& key) const {
    const std::size_t h = CanonicalTextHash{}(key.bundleId);
    return h ^ (std::hash<std::int64_t>{}(key.windowIndex) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                (h >> 2));
}

bool WindowMoveDebouncer::KeyEqual::operator()(const Key& a, const Key& b) const {
    return a.windowIndex == b.windowIndex && sameText(a.bundleId, b.bundleId);
}

WindowMoveDebouncer::WindowMoveDebouncer(Seconds quietPeriod, Seconds maxStaleness,
                                         double jitterTolerance)
    : quietPeriod_(quietPeriod), maxStaleness_(maxStaleness), jitterTolerance_(jitterTolerance) {}

void WindowMoveDebouncer::record(const WindowMoveEvent& event, MonotonicInstant now) {
    Key key{event.bundleId, event.windowIndex};
    if (auto entry = pending_.find(key); entry != pending_.end()) {
        // Inside a burst every event counts, even one back on the released frame.
        entry->second.event = event;
        entry->second.lastActivity = now;
        return;
    }
    // A window sent to another Space in place is no twitch: its Space must
    // be saved, or the next restore would take it back.
    if (auto released = lastReleased_.find(key);
        released != lastReleased_.end() && released->second.spaceIndex == event.spaceIndex &&
        isWithin(released->second.frame, jitterTolerance_, event.frame)) {
        // Drift is measured against the released frame, which stays as it is.
        return;
    }
    pending_.emplace(std::move(key), Pending{event, now, now});
}

std::vector<WindowMoveEvent> WindowMoveDebouncer::dueEvents(MonotonicInstant now) {
    std::vector<WindowMoveEvent> due;
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        const Pending& p = entry->second;
        if (Seconds(now - p.lastActivity) >= quietPeriod_ ||
            Seconds(now - p.burstStarted) >= maxStaleness_) {
            lastReleased_.insert_or_assign(entry->first,
                                           Released{p.event.frame, p.event.spaceIndex});
            due.push_back(std::move(entry->second.event));
            entry = pending_.erase(entry);
        } else {
            ++entry;
        }
    }
    return due;
}

void WindowMoveDebouncer::reset() {
    pending_.clear();
    lastReleased_.clear();
}

}  // namespace tessarine
