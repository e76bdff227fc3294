// The window server's list of windows on screen, as the capture watchdog
// compares it with what capture last saw.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/PlatformValue.h"

namespace tessarine {

using CGWindowListOption = std::uint32_t;
using CGWindowID = std::uint32_t;

inline constexpr CGWindowListOption kCGWindowListOptionAll = 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenOnly = 1u << 0;
inline constexpr CGWindowListOption kCGWindowListExcludeDesktopElements = 1u << 4;
inline constexpr CGWindowID kCGNullWindowID = 0;

// Keys of each window's dictionary.
inline constexpr std::string_view kCGWindowNumber = "kCGWindowNumber";
inline constexpr std::string_view kCGWindowLayer = "kCGWindowLayer";        // integer; 0 = normal
inline constexpr std::string_view kCGWindowOwnerPID = "kCGWindowOwnerPID";  // integer
inline constexpr std::string_view kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr std::string_view kCGWindowName = "kCGWindowName";
inline constexpr std::string_view kCGWindowIsOnscreen = "kCGWindowIsOnscreen";  // boolean
// A dictionary of numbers "X", "Y", "Width", "Height" (top-left-origin points).
inline constexpr std::string_view kCGWindowBounds = "kCGWindowBounds";

class WindowList {
  public:
    virtual ~WindowList() = default;

    // An array of window dictionaries, front to back; none when the server
    // gives nothing. Any thread.
    virtual std::optional<PlatformValue> CGWindowListCopyWindowInfo(
        CGWindowListOption option, CGWindowID relativeToWindow) = 0;
};

}  // namespace tessarine
