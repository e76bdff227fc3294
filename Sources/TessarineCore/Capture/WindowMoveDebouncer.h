// Collapses the stream of move and resize events of each window into one
// event per burst: released once the window has been still for the quiet
// period, or once the burst has lasted the maximum staleness, so a long drag
// is still written at intervals. A burst that starts within the jitter
// tolerance of the frame last released for the window, on the same Space, is
// dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine {

// Instants of a monotonic clock. The debouncer never reads a clock: its owner
// passes the time, so tests and the capture engine can drive it with virtual
// time.
using MonotonicInstant = std::chrono::steady_clock::time_point;

// One observed move or resize of a window.
struct WindowMoveEvent {
    std::string bundleId;
    std::int64_t windowIndex = 0;
    std::optional<std::string> titleHint;  // absent when it could not be read
    Rect frame;                            // window coordinates
    std::optional<std::int64_t> spaceIndex;

    friend bool operator==(const WindowMoveEvent& a, const WindowMoveEvent& b) {
        return sameText(a.bundleId, b.bundleId) && a.windowIndex == b.windowIndex &&
               sameOptionalText(a.titleHint, b.titleHint) && a.frame == b.frame &&
               a.spaceIndex == b.spaceIndex;
    }
};

// Not thread-safe: the one owner (the capture engine, on its capture queue)
// serializes every call. Never fails and keeps no timer of its own.
class WindowMoveDebouncer {
  public:
    using Seconds = std::chrono::duration<double>;

    WindowMoveDebouncer(Seconds quietPeriod, Seconds maxStaleness, double jitterTolerance);

    // Takes one event. A window with nothing pending whose frame lies within
    // the jitter tolerance of the frame last released for it, and whose Space
    // index is the released one, is dropped; otherwise the event opens a
    // burst or replaces the burst's pending event.
    void record(const WindowMoveEvent& event, MonotonicInstant now);

    // Releases and returns every pending event that is due at `now` (quiet
    // for `quietPeriod` or its burst `maxStaleness` old, either reached
    // exactly counts). The order carries no meaning.
    std::vector<WindowMoveEvent> dueEvents(MonotonicInstant now);

    // Forgets pending events (without releasing them) and released frames.
    void reset();

    // True while some event waits for its release.
    bool hasPending() const { return !pending_.empty(); }

  private:
    struct Key {
        std::string bundleId;
        std::int64_t windowIndex = 0;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const;
    };
    // What was released last for a window.
    struct Released {
        Rect frame;
        std::optional<std::int64_t> spaceIndex;
    };
    struct Pending {
        WindowMoveEvent event;
        MonotonicInstant lastActivity;
        MonotonicInstant burstStarted;
    };

    Seconds quietPeriod_;
    Seconds maxStaleness_;
    double jitterTolerance_;
    std::unordered_map<Key, Pending, KeyHash, KeyEqual> pending_;
    std::unordered_map<Key, Released, KeyHash, KeyEqual> lastReleased_;
};

}  // namespace tessarine
