// SimWindowList: window dictionaries as the window server describes them.
#include "Platform/Sim/SimWindowList.h"

#include <algorithm>
#include <set>

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

std::optional<PlatformValue> SimWindowList::CGWindowListCopyWindowInfo(
    CGWindowListOption option, CGWindowID /*relativeToWindow*/) {
    // An override is returned as is, ignoring the option.
    if (answerOverride) {
        return *answerOverride;
    }
    // Each display shows its currentSpace, or its first Space if it has none; a display with
    // neither shows nothing.
    std::set<std::uint64_t> shownSpaces;
    for (const SimDisplay& display : desktop_.displays()) {
        if (display.currentSpace) {
            shownSpaces.insert(*display.currentSpace);
        } else if (!display.spaces.empty()) {
            shownSpaces.insert(display.spaces.front());
        }
    }
    std::vector<SimWindowId> ids = desktop_.windowIds();
    // Reversed so that the most recently added window comes first.
    std::reverse(ids.begin(), ids.end());

    PlatformValue::Array windows;
    for (const SimWindowId id : ids) {
        const SimWindow& window = *desktop_.window(id);
        // A window with no Space counts as shown; otherwise any one of its Spaces being shown is
        // enough.
        const bool onShownSpace =
            window.spaces.empty() || std::any_of(window.spaces.begin(), window.spaces.end(),
                                                 [&](auto s) { return shownSpaces.contains(s); });
        const bool onScreen = window.onScreen && onShownSpace;
        // Without the on-screen-only option, hidden windows are still listed, with IsOnscreen
        // false.
        if ((option & kCGWindowListOptionOnScreenOnly) != 0 && !onScreen) {
            continue;
        }
        // A window with no owner reports pid 0.
        const std::int32_t pid = desktop_.ownerOf(id).value_or(0);
        PlatformValue::Dictionary entry{
            {std::string(kCGWindowNumber), PlatformValue::integer(id)},
            {std::string(kCGWindowLayer), PlatformValue::integer(window.layer)},
            {std::string(kCGWindowOwnerPID), PlatformValue::integer(pid)},
            {std::string(kCGWindowIsOnscreen), PlatformValue::boolean(onScreen)},
            {std::string(kCGWindowBounds),
             PlatformValue::dictionary({{"X", PlatformValue::real(window.frame.x)},
                                        {"Y", PlatformValue::real(window.frame.y)},
                                        {"Width", PlatformValue::real(window.frame.width)},
                                        {"Height", PlatformValue::real(window.frame.height)}})},
        };
        // The owner name is added only when the owner is known and has a localized name, and the
        // title only when the window has one.
        if (const SimApplication* app = desktop_.application(pid);
            app != nullptr && app->info.localizedName) {
            entry.emplace(std::string(kCGWindowOwnerName),
                          PlatformValue::string(*app->info.localizedName));
        }
        if (window.title) {
            entry.emplace(std::string(kCGWindowName), PlatformValue::string(*window.title));
        }
        windows.push_back(PlatformValue::dictionary(std::move(entry)));
    }
    return PlatformValue::array(std::move(windows));
}

}  // namespace tessarine
