// EWMH desktops presented as the window server's Space tables.
#include "Platform/X11/X11SkyLight.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11Wait.h"
#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {
namespace {

// EWMH _NET_WM_DESKTOP value for a window on all desktops (sticky).
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
// Status codes of a refused move.
constexpr std::int32_t moveFailed = 1000;
constexpr std::int32_t moveIllegalArgument = 1001;
// How long a read waits for a desktop move sent just before it.
constexpr auto moveWait = std::chrono::milliseconds(100);
// How long a move nobody read back is remembered.
constexpr auto forgetAfter = std::chrono::seconds(10);

}  // namespace

// Space id 1 is desktop 0, and an id equal to the count is the last desktop. Id 0, or an id above
// the count, gives none; with a count of 0, every id gives none.
std::optional<std::uint32_t> X11SkyLight::desktopOfSpace(std::uint64_t spaceId,
                                                         std::uint32_t desktopCount) {
    if (spaceId == 0 || spaceId > desktopCount) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(spaceId - 1);
}

// Example: monitor A at (0,0) 1920x1080, monitor B at (1920,0), viewports (0,0), (1920,0), (0,0)
// give [[0,2],[1]]. If every viewport is (0,0), only A gets desktops and the result is none.
std::optional<std::vector<std::vector<std::uint32_t>>> X11SkyLight::desktopsPerMonitor(
    const std::vector<Point>& viewports, std::uint32_t desktopCount,
    const std::vector<Rect>& monitors) {
    const auto monitorAt = [&monitors](const Point& corner) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const Rect& area = monitors[i];
            // The test is half-open, so a corner on a shared edge belongs to the monitor right of
            // or below it; with overlapping monitors, the first one listed wins.
            if (corner.x >= area.x && corner.x < area.x + area.width && corner.y >= area.y &&
                corner.y < area.y + area.height) {
                return i;
            }
        }
        return std::nullopt;
    };
    std::vector<std::vector<std::uint32_t>> lists(monitors.size());
    std::size_t monitorsWithDesktops = 0;
    for (std::uint32_t desktop = 0; desktop < desktopCount && desktop < viewports.size();
         ++desktop) {
        if (const auto monitor = monitorAt(viewports[desktop])) {
            // Counts a monitor only the first time it receives a desktop.
            monitorsWithDesktops += lists[*monitor].empty() ? 1 : 0;
            lists[*monitor].push_back(desktop);
        }
    }
    // Desktops on a single monitor are not split, so the caller falls back to one shared list.
    if (monitorsWithDesktops < 2) {
        return std::nullopt;
    }
    return lists;
}

// The root state is read once here; the lambdas capture this, so the object must outlive the
// functions. The connection id is a constant 1 that the lambdas ignore.
std::optional<SkyLightFunctions> X11SkyLight::open() {
    const X11RootState root = X11RootState::read(connection_);
    const XcbAtoms& atoms = connection_.atoms();
    if (!root.windowManagerRunning || !root.supports(atoms.netNumberOfDesktops) ||
        !root.supports(atoms.netWmDesktop)) {
        return std::nullopt;
    }
    SkyLightFunctions functions;
    functions.SLSMainConnectionID = [] { return SLSConnectionID{1}; };
    functions.SLSCopyManagedDisplaySpaces = [this](SLSConnectionID) {
        return managedDisplaySpaces();
    };
    functions.SLSCopySpacesForWindows = [this](SLSConnectionID, std::int32_t,
                                               const PlatformValue& windowIds) {
        return spacesForWindows(windowIds);
    };
    functions.SLSMoveWindowsToManagedSpace = [this](SLSConnectionID, const PlatformValue& windowIds,
                                                    std::uint64_t spaceId) {
        return moveWindows(windowIds, spaceId);
    };
    return functions;
}

X11RootFacts X11SkyLight::rootFacts() {
    // The cache is used only when it vouches and holds root facts; otherwise the root properties
    // and RandR monitor areas are read from the server.
    if (cache_ != nullptr && cache_->vouch(connection_, X11WindowCache::readerReuse)) {
        if (const std::optional<X11RootFacts> root = cache_->root()) {
            return *root;
        }
    }
    const X11RootState root = X11RootState::read(connection_);
    return X11RootFacts{root.numberOfDesktops, root.currentDesktop,
                        root.desktopViewports, RandrMonitors::queryAreas(connection_),
                        root.workarea,         root.supported};
}

std::optional<PlatformValue> X11SkyLight::managedDisplaySpaces() {
    const X11RootFacts root = rootFacts();
    if (!root.numberOfDesktops) {
        return std::nullopt;
    }
    // Caps the desktop count at 1024 so an implausible count cannot build a huge list.
    const std::uint32_t count = std::min<std::uint32_t>(*root.numberOfDesktops, 1024);
    const std::vector<Rect> monitors = root.monitorAreas;
    // Builds one display entry: a dictionary whose spaces key holds one dictionary per desktop,
    // with Space id desktop + 1.
    const auto spaces = [](const std::vector<std::uint32_t>& desktops) {
        PlatformValue::Array list;
        for (const std::uint32_t desktop : desktops) {
            list.push_back(PlatformValue::dictionary(
                {{std::string(kSLSSpaceId64Key), PlatformValue::unsignedInteger(desktop + 1ull)}}));
        }
        return PlatformValue::dictionary(
            {{std::string(kSLSSpacesKey), PlatformValue::array(list)}});
    };
    PlatformValue::Array displays;
    if (const auto perMonitor = desktopsPerMonitor(root.desktopViewports, count, monitors)) {
        for (const std::vector<std::uint32_t>& desktops : *perMonitor) {
            displays.push_back(spaces(desktops));
        }
    } else {
        // Fallback: every display lists every desktop, and there is at least one display even with
        // no monitor areas. Example: 3 desktops and 2 monitors give two identical lists with ids
        // 1, 2, 3.
        std::vector<std::uint32_t> all(count);
        for (std::uint32_t desktop = 0; desktop < count; ++desktop) {
            all[desktop] = desktop;
        }
        displays.assign(std::max<std::size_t>(1, monitors.size()), spaces(all));
    }
    return PlatformValue::array(std::move(displays));
}

std::vector<std::optional<std::uint32_t>> X11SkyLight::desktopsOf(
    const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<std::uint32_t>> desktops(windows.size());
    std::vector<std::size_t> asked;
    const bool vouched =
        cache_ != nullptr && cache_->vouch(connection_, X11WindowCache::readerReuse);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::optional<std::pair<std::uint32_t, std::chrono::steady_clock::time_point>> pending;
        {
            // The pending entry is taken out under the lock, so only one read waits for each move;
            // it is dropped even when the cache does not vouch.
            std::lock_guard lock(pendingMutex_);
            if (const auto found = pendingMoves_.find(windows[i]); found != pendingMoves_.end()) {
                pending = found->second;
                pendingMoves_.erase(found);
            }
        }
        if (vouched && pending) {
            // A read right after a move sees the new desktop.
            const std::uint32_t target = pending->first;
            // The deadline is the send time plus 100 ms, but never earlier than now: a move sent
            // 150 ms ago does not wait at all. Both the target and sticky count as carried out.
            cache_->awaitDesktop(
                windows[i],
                [target](std::optional<std::uint32_t> desktop) {
                    return desktop == target || desktop == allDesktops;
                },
                std::max(now, pending->second + moveWait));
        }
        // Windows the cache does not follow (all of them without a vouching cache) collect in
        // asked for one batched query.
        const std::optional<X11ClientFacts> facts =
            vouched ? cache_->client(windows[i]) : std::nullopt;
        if (facts) {
            desktops[i] = facts->desktop;
        } else {
            asked.push_back(i);
        }
    }
    std::vector<xcb_window_t> unfollowed;
    for (const std::size_t i : asked) {
        unfollowed.push_back(windows[i]);
    }
    const auto infos = queryWindows(connection_, unfollowed, X11WindowQuery::Desktop);
    for (std::size_t k = 0; k < asked.size(); ++k) {
        // infos[k] is taken as the answer for asked[k], so the query's results are matched by
        // position.
        desktops[asked[k]] = infos[k].desktop;
    }
    return desktops;
}

// Ids that are not uint32 are skipped, and windows with an unknown desktop add nothing, so the
// list can be shorter than the input.
std::optional<PlatformValue> X11SkyLight::spacesForWindows(const PlatformValue& windowIds) {
    const PlatformValue::Array* ids = windowIds.arrayValue();
    if (ids == nullptr) {
        return std::nullopt;
    }
    std::vector<xcb_window_t> windows;
    for (const PlatformValue& id : *ids) {
        if (const auto window = id.uint32Value()) {
            windows.push_back(*window);
        }
    }
    const std::vector<std::optional<std::uint32_t>> desktops = desktopsOf(windows);
    const X11RootFacts root = rootFacts();
    PlatformValue::Array spaces;
    for (const std::optional<std::uint32_t>& desktop : desktops) {
        if (!desktop) {
            continue;
        }
        if (*desktop == allDesktops) {
            // A sticky window is on every desktop, listed in their order:
            // only the first Space of a window counts, and it must not follow
            // the current desktop, or a restore would pin the window to
            // whichever desktop was current when it was saved.
            const std::uint32_t count = root.numberOfDesktops.value_or(0);
            // A sticky window expands to Space ids 1 through the count, capped at 1024; with an
            // unknown count it adds nothing.
            for (std::uint32_t other = 0; other < count && other < 1024; ++other) {
                spaces.push_back(PlatformValue::unsignedInteger(other + 1ull));
            }
        } else {
            spaces.push_back(PlatformValue::unsignedInteger(*desktop + 1ull));
        }
    }
    return PlatformValue::array(std::move(spaces));
}

// Returns 0 when the messages are sent. It returns moveIllegalArgument for a bad Space id, a
// non-array, or any non-uint32 entry, all found before anything is sent. It returns moveFailed
// when a queried window is gone or posting fails.
std::int32_t X11SkyLight::moveWindows(const PlatformValue& windowIds, std::uint64_t spaceId) {
    const X11RootFacts root = rootFacts();
    const auto desktop = desktopOfSpace(spaceId, root.numberOfDesktops.value_or(0));
    const PlatformValue::Array* ids = windowIds.arrayValue();
    if (!desktop || ids == nullptr) {
        return moveIllegalArgument;
    }
    std::vector<xcb_window_t> windows;
    for (const PlatformValue& id : *ids) {
        const auto window = id.uint32Value();
        if (!window) {
            return moveIllegalArgument;
        }
        windows.push_back(*window);
    }
    // Every window must still exist: a message about a destroyed window is
    // dropped by the window manager without a word. A sticky window already
    // lies on the target desktop: the message would pin it there, so it is
    // left on every desktop. The cache knows the managed clients; others are
    // asked about.
    const bool vouched =
        cache_ != nullptr && cache_->vouch(connection_, X11WindowCache::readerReuse);
    std::vector<xcb_window_t> unfollowed;
    std::vector<xcb_window_t> targets;
    for (const xcb_window_t window : windows) {
        // Cached windows count as existing, and cached sticky windows are left out of the targets.
        const std::optional<X11ClientFacts> facts = vouched ? cache_->client(window) : std::nullopt;
        if (!facts) {
            unfollowed.push_back(window);
        } else if (facts->desktop != allDesktops) {
            targets.push_back(window);
        }
    }
    for (const X11WindowInfo& info : queryWindows(
             connection_, unfollowed, X11WindowQuery::Desktop | X11WindowQuery::MapState)) {
        // One missing window fails the whole move before any message is sent.
        if (!info.exists) {
            return moveFailed;
        }
        if (info.desktop != allDesktops) {
            targets.push_back(info.window);
        }
    }
    windows = std::move(targets);
    const auto sentAt = std::chrono::steady_clock::now();
    for (const xcb_window_t window : windows) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = connection_.atoms().netWmDesktop;
        // data32[0] carries the desktop index, not the Space id.
        message.data.data32[0] = *desktop;
        message.data.data32[1] = 2;  // source: pager
        // A posting failure returns at once; messages for earlier windows are already out.
        if (!connection_.postToWindowManager(message)) {
            return moveFailed;
        }
        if (frameSets_ != nullptr) {
            frameSets_->desktopMoved(window, *desktop);
        }
    }
    // The window manager carries the move out asynchronously. Not waited for
    // here (a restore moves one window after the other); a read of the
    // window's desktop waits for it.
    if (cache_ != nullptr) {
        std::lock_guard lock(pendingMutex_);
        // Entries older than 10 s are pruned at each move, so moves nobody reads back do not pile
        // up.
        std::erase_if(pendingMoves_, [&](const auto& entry) {
            return sentAt - entry.second.second > forgetAfter;
        });
        for (const xcb_window_t window : windows) {
            // A later move of the same window replaces the earlier entry.
            pendingMoves_[window] = {*desktop, sentAt};
        }
        return 0;
    }
    // Without a cache, the server is polled for up to 100 ms until each window reports the target,
    // sticky, or no desktop; 0 is returned whether or not that happens.
    X11Wait::until(
        [&] {
            for (const X11WindowInfo& info :
                 queryWindows(connection_, windows, X11WindowQuery::Desktop)) {
                // A window whose desktop is unknown does not hold up the wait.
                if (info.desktop && *info.desktop != *desktop && *info.desktop != allDesktops) {
                    return false;
                }
            }
            return true;
        },
        moveWait);
    return 0;
}

}  // namespace tessarine
