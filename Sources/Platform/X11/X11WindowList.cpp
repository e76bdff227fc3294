// Building the window-list dictionaries from EWMH stacking order.
#include "Platform/X11/X11WindowList.h"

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
    const unsigned parts = X11WindowQuery::Pid | X11WindowQuery::Class | X11WindowQuery::Title |
                           X11WindowQuery::Type | X11WindowQuery::Geometry |
                           X11WindowQuery::MapState;
    const auto infos = queryWindows(connection_, windows, parts);
    const bool onScreenOnly = (option & kCGWindowListOptionOnScreenOnly) != 0;
    const bool excludeDesktop = (option & kCGWindowListExcludeDesktopElements) != 0;
    PlatformValue::Array list;
    for (const X11WindowInfo& info : infos) {
        const std::optional<Rect> frame = info.outerFrame();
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

}  // namespace tessarine
