// Building the window-list dictionaries from EWMH stacking order.
#include "Platform/X11/X11WindowList.h"

#include <algorithm>
#include <map>

#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {
namespace {

// Layers as the window server numbers them: 0 for normal windows, the
// floating level for palettes, menus, tooltips and the like, and the dock and
// desktop levels for panels and desktop windows.
constexpr std::int64_t floatingLayer = 3;
constexpr std::int64_t dockLayer = 20;
constexpr std::int64_t desktopLayer = -2147483623;

}  // namespace

std::int64_t X11WindowList::layer(const XcbAtoms& atoms,
                                  const std::optional<std::vector<xcb_atom_t>>& windowTypes) {
    if (!windowTypes) {
        return 0;
    }
    // The list is in order of preference; the first known type counts.
    for (const xcb_atom_t type : *windowTypes) {
        if (type == XCB_ATOM_NONE) {
            continue;
        }
        if (type == atoms.netWmWindowTypeNormal || type == atoms.netWmWindowTypeDialog) {
            return 0;
        }
        if (type == atoms.netWmWindowTypeDock) {
            return dockLayer;
        }
        if (type == atoms.netWmWindowTypeDesktop) {
            return desktopLayer;
        }
        // Windows that Accessibility does not list as an application's
        // windows: kept off layer 0, where the watchdog would count their
        // applications as missed on every tick.
        if (type == atoms.netWmWindowTypeUtility || type == atoms.netWmWindowTypeToolbar ||
            type == atoms.netWmWindowTypeMenu || type == atoms.netWmWindowTypeDropdownMenu ||
            type == atoms.netWmWindowTypePopupMenu || type == atoms.netWmWindowTypeTooltip ||
            type == atoms.netWmWindowTypeNotification || type == atoms.netWmWindowTypeSplash) {
            return floatingLayer;
        }
    }
    return 0;
}

std::optional<PlatformValue> X11WindowList::CGWindowListCopyWindowInfo(
    CGWindowListOption option, CGWindowID /*relativeToWindow*/) {
    if (!connection_.isAlive()) {
        return std::nullopt;
    }
    const X11RootState root = X11RootState::read(connection_);
    const auto& order = root.clientListStacking ? root.clientListStacking : root.clientList;
    if (!order) {
        return std::nullopt;
    }
    // Stacking lists run bottom to top; the window list runs front to back.
    const std::vector<xcb_window_t> windows(order->rbegin(), order->rend());
    const bool onScreenOnly = (option & kCGWindowListOptionOnScreenOnly) != 0;
    const bool excludeDesktop = (option & kCGWindowListExcludeDesktopElements) != 0;
    PlatformValue::Array list;
    for (const auto& [info, frame] : listedWindows(windows)) {
        if (!frame || (onScreenOnly && !info.viewable)) {
            continue;
        }
        const std::int64_t layer = X11WindowList::layer(connection_.atoms(), info.windowTypes);
        if (excludeDesktop && layer == desktopLayer) {
            continue;
        }
        PlatformValue::Dictionary entry{
            {std::string(kCGWindowNumber), PlatformValue::integer(info.window)},
            {std::string(kCGWindowLayer), PlatformValue::integer(layer)},
            {std::string(kCGWindowIsOnscreen), PlatformValue::boolean(info.viewable)},
            {std::string(kCGWindowBounds),
             PlatformValue::dictionary({{"X", PlatformValue::real(frame->x)},
                                        {"Y", PlatformValue::real(frame->y)},
                                        {"Width", PlatformValue::real(frame->width)},
                                        {"Height", PlatformValue::real(frame->height)}})},
        };
        // The owner is the application, as the workspace lists it.
        if (const auto app = applications_.of(info.pid, info.wmClass)) {
            entry.emplace(std::string(kCGWindowOwnerPID), PlatformValue::integer(app->id));
            entry.emplace(std::string(kCGWindowOwnerName),
                          PlatformValue::string(app->bundleIdentifier));
        }
        if (info.title) {
            entry.emplace(std::string(kCGWindowName), PlatformValue::string(*info.title));
        }
        list.push_back(PlatformValue::dictionary(std::move(entry)));
    }
    return PlatformValue::array(std::move(list));
}

std::vector<X11WindowList::Listed> X11WindowList::listedWindows(
    const std::vector<xcb_window_t>& windows) {
    constexpr unsigned kAll = X11WindowQuery::Pid | X11WindowQuery::Class | X11WindowQuery::Title |
                              X11WindowQuery::Type | X11WindowQuery::Geometry |
                              X11WindowQuery::MapState;
    const auto cached =
        cache_ != nullptr ? cache_->clients(connection_, X11WindowCache::readerReuse) : nullptr;
    std::vector<Listed> listed;
    const auto askServer = [&](const std::vector<xcb_window_t>& asked) {
        for (X11WindowInfo& info : queryWindows(connection_, asked, kAll)) {
            const std::optional<Rect> frame = info.outerFrame();
            listed.push_back(Listed{std::move(info), frame});
        }
    };
    if (!cached) {
        askServer(windows);
        return listed;
    }
    // The cache holds every fact but the map state as fresh as asking: a
    // followed window costs one small request instead of a dozen, so the
    // watchdog's look at hundreds of windows takes a few wake-ups, not a
    // hundred. A window it does not follow (yet) is asked in full.
    std::map<xcb_window_t, const X11ClientFacts*> factsOf;
    for (const X11ClientFacts& facts : *cached) {
        factsOf.emplace(facts.window, &facts);
    }
    std::vector<xcb_window_t> followed;
    std::vector<xcb_window_t> unfollowed;
    std::vector<std::optional<Rect>> frames;
    for (const xcb_window_t window : windows) {
        std::optional<Rect> frame = factsOf.contains(window) ? cache_->frame(window) : std::nullopt;
        if (frame) {
            followed.push_back(window);
            frames.push_back(frame);
        } else {
            unfollowed.push_back(window);
        }
    }
    std::vector<X11WindowInfo> states =
        queryWindows(connection_, followed, X11WindowQuery::MapState);
    for (std::size_t i = 0; i < states.size(); ++i) {
        X11WindowInfo& info = states[i];
        if (!info.exists) {
            continue;  // destroyed since the token
        }
        const X11ClientFacts& facts = *factsOf.at(followed[i]);
        info.pid = facts.pid;
        info.pidClaimed = facts.pidClaimed;
        info.wmClass = facts.wmClass;
        info.title = facts.title;
        info.windowTypes = facts.windowTypes;
        info.transientFor = facts.transientFor;
        info.desktop = facts.desktop;
        info.states = facts.states;
        listed.push_back(Listed{std::move(info), frames[i]});
    }
    askServer(unfollowed);
    // Back in stacking order.
    std::map<xcb_window_t, std::size_t> rank;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        rank.emplace(windows[i], i);
    }
    std::sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
        return rank.at(a.info.window) < rank.at(b.info.window);
    });
    return listed;
}

}  // namespace tessarine
