// LiveDisplayInfoProvider: display identities, pixel sizes, origins and
// screen areas from the platform's screen list.
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tessarine {

namespace {

// Builds the identity from the display's own numbers, not from the ID passed in: "builtin" for a
// built-in panel, else vendor-model-serial, with the serial dropped when it is 0 (vendor 1552,
// model 41000, serial 0 gives "1552-41000"), and "" when vendor and model are both 0.
std::string stableIdentity(Displays& displays, CGDirectDisplayID display) {
    if (displays.CGDisplayIsBuiltin(display)) {
        return "builtin";
    }
    const std::uint32_t vendor = displays.CGDisplayVendorNumber(display);
    const std::uint32_t model = displays.CGDisplayModelNumber(display);
    const std::uint32_t serial = displays.CGDisplaySerialNumber(display);
    if (serial != 0) {
        return std::to_string(vendor) + "-" + std::to_string(model) + "-" + std::to_string(serial);
    }
    if (vendor == 0 && model == 0) {
        return "";
    }
    return std::to_string(vendor) + "-" + std::to_string(model);
}

// Truncation toward zero. A coordinate no integer can hold (not finite, or
// beyond 64 bits) would make the conversion undefined; it reads as 0 or the
// nearest bound instead.
std::int64_t truncatedCoordinate(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
    // Compared with >= because 2^63 itself is one past the largest int64; -2^63 is exactly the
    // smallest, so mapping it to min loses nothing.
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// A size_t count above the int64 maximum is clamped to it, so it never turns negative.
std::int64_t pixelCount(std::size_t pixels) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(pixels > kMax ? kMax : pixels);
}

// Turns a bottom-left-origin rectangle into top-left origin: y becomes primaryHeight minus the top
// edge. With primaryHeight 1080, a screen at y 1080 and 900 high has its top at 1980, so its new y
// is -900, above the primary.
Rect flipped(const Rect& rect, double primaryHeight) {
    return Rect{rect.minX(), primaryHeight - rect.maxY(), rect.width, rect.height};
}

}  // namespace

// One entry per screen whose description holds a screen number that reads as uint32; other screens
// are skipped, in the order screens() gives.
std::vector<DisplayInfo> LiveDisplayInfoProvider::currentDisplays(Displays& displays) {
    std::vector<DisplayInfo> infos;
    for (const NSScreen& screen : displays.screens()) {
        const PlatformValue* number = screen.deviceDescription.find(kNSScreenNumberKey);
        const std::optional<CGDirectDisplayID> display =
            number != nullptr ? number->uint32Value() : std::nullopt;
        if (!display) {
            continue;
        }
        infos.push_back(DisplayInfo{stableIdentity(displays, *display), screen.localizedName,
                                    pixelCount(displays.CGDisplayPixelsWide(*display)),
                                    pixelCount(displays.CGDisplayPixelsHigh(*display)),
                                    truncatedCoordinate(screen.frame.x),
                                    truncatedCoordinate(screen.frame.y)});
    }
    return infos;
}

std::vector<ScreenArea> LiveDisplayInfoProvider::currentScreenAreas(Displays& displays) {
    const std::vector<NSScreen> screens = displays.screens();
    // front() on an empty list is undefined, so no screens gives no areas.
    if (screens.empty()) {
        return {};
    }
    // The bottom-left system's y = 0 lies the first screen's height below the
    // top of window coordinates.
    const double primaryHeight = screens.front().frame.height;
    std::vector<ScreenArea> areas;
    areas.reserve(screens.size());
    // Every screen gets an area, numbered or not, so these indices need not line up with
    // currentDisplays().
    for (const NSScreen& screen : screens) {
        areas.push_back(ScreenArea{flipped(screen.frame, primaryHeight),
                                   flipped(screen.visibleFrame, primaryHeight)});
    }
    return areas;
}

}  // namespace tessarine
