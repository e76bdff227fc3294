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

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
// Status codes of a refused move.
constexpr std::int32_t moveFailed = 1000;
constexpr std::int32_t moveIllegalArgument = 1001;

}  // namespace

std::optional<std::uint32_t> X11SkyLight::desktopOfSpace(std::uint64_t spaceId,
                                                         std::uint32_t desktopCount) {
    if (spaceId == 0 || spaceId > desktopCount) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(spaceId - 1);
}

std::optional<std::vector<std::vector<std::uint32_t>>> X11SkyLight::desktopsPerMonitor(
    const std::vector<Point>& viewports, std::uint32_t desktopCount,
    const std::vector<Rect>& monitors) {
    const auto monitorAt = [&monitors](const Point& corner) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const Rect& area = monitors[i];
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
            monitorsWithDesktops += lists[*monitor].empty() ? 1 : 0;
            lists[*monitor].push_back(desktop);
        }
    }
    if (monitorsWithDesktops < 2) {
        return std::nullopt;
    }
    return lists;
}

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

std::optional<PlatformValue> X11SkyLight::managedDisplaySpaces() {
    const X11RootState root = X11RootState::read(connection_);
    if (!root.numberOfDesktops) {
        return std::nullopt;
    }
    const std::uint32_t count = std::min<std::uint32_t>(*root.numberOfDesktops, 1024);
    const std::vector<Rect> monitors = RandrMonitors::queryAreas(connection_);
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
        std::vector<std::uint32_t> all(count);
        for (std::uint32_t desktop = 0; desktop < count; ++desktop) {
            all[desktop] = desktop;
        }
        displays.assign(std::max<std::size_t>(1, monitors.size()), spaces(all));
    }
    return PlatformValue::array(std::move(displays));
}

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
    // The windows' requests go out before the root state is read, so both
    // are answered in one wait.
    std::vector<X11WindowQuery> queries;
    queries.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        queries.emplace_back(connection_, window, X11WindowQuery::Desktop);
    }
    const X11RootState root = X11RootState::read(connection_);
    PlatformValue::Array spaces;
    for (X11WindowQuery& query : queries) {
        const X11WindowInfo info = query.collect();
        if (!info.desktop) {
            continue;
        }
        if (*info.desktop == allDesktops) {
            // A sticky window is on every desktop, listed in their order:
            // only the first Space of a window counts, and it must not follow
            // the current desktop, or a restore would pin the window to
            // whichever desktop was current when it was saved.
            const std::uint32_t count = root.numberOfDesktops.value_or(0);
            for (std::uint32_t desktop = 0; desktop < count && desktop < 1024; ++desktop) {
                spaces.push_back(PlatformValue::unsignedInteger(desktop + 1ull));
            }
        } else {
            spaces.push_back(PlatformValue::unsignedInteger(*info.desktop + 1ull));
        }
    }
    return PlatformValue::array(std::move(spaces));
}

std::int32_t X11SkyLight::moveWindows(const PlatformValue& windowIds, std::uint64_t spaceId) {
    const X11RootState root = X11RootState::read(connection_);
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
    // left on every desktop.
    const auto infos =
        queryWindows(connection_, windows, X11WindowQuery::Desktop | X11WindowQuery::MapState);
    windows.clear();
    for (const X11WindowInfo& info : infos) {
        if (!info.exists) {
            return moveFailed;
        }
        if (info.desktop != allDesktops) {
            windows.push_back(info.window);
        }
    }
    for (const xcb_window_t window : windows) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = connection_.atoms().netWmDesktop;
        message.data.data32[0] = *desktop;
        message.data.data32[1] = 2;  // source: pager
        if (!connection_.sendToWindowManager(message)) {
            return moveFailed;
        }
    }
    // The window manager applies the move asynchronously; wait (bounded) so
    // that the Space read right after a move is the new one.
    X11Wait::until(
        [&] {
            for (const X11WindowInfo& info :
                 queryWindows(connection_, windows, X11WindowQuery::Desktop)) {
                if (info.desktop && *info.desktop != *desktop && *info.desktop != allDesktops) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::milliseconds(100));
    return 0;
}

}  // namespace tessarine
