// Displays and screens: the screen list with frames and visible frames, the
// per-display hardware facts (vendor, model, serial, built-in, pixel size),
// and the notifications of display reconfiguration.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/PlatformValue.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

using CGDirectDisplayID = std::uint32_t;
using CGError = std::int32_t;
using CGDisplayChangeSummaryFlags = std::uint32_t;

inline constexpr CGError kCGErrorSuccess = 0;
inline constexpr CGDisplayChangeSummaryFlags kCGDisplayBeginConfigurationFlag = 1u << 0;
inline constexpr CGDisplayChangeSummaryFlags kCGDisplayAddFlag = 1u << 4;
inline constexpr CGDisplayChangeSummaryFlags kCGDisplayRemoveFlag = 1u << 5;

// The device description key holding the screen's display id.
inline constexpr std::string_view kNSScreenNumberKey = "NSScreenNumber";

// One screen. Frames are in the bottom-left-origin global system, y growing
// upwards: flipped against the first screen's height they give window
// coordinates (on X11 root coordinates, so the primary's frame has origin
// (0, 0) only when it sits at the root's corner).
struct NSScreen {
    Rect frame;
    // The frame minus panels and docks (struts).
    Rect visibleFrame;
    // A dictionary; "NSScreenNumber" holds the display id as a number.
    PlatformValue deviceDescription;
    std::string localizedName;

    friend bool operator==(const NSScreen&, const NSScreen&) = default;
};

// Called on the main queue with the display, the change flags and the user
// info given at registration. A change reports once with the begin flag
// before it happens, then per display with the outcome.
using CGDisplayReconfigurationCallBack = std::function<void(
    CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags, void* userInfo)>;

using ScreenParametersObserver = std::function<void()>;

// Where the display configuration stands, to tell whether anything happened
// to the displays between two moments, also across a restart of the program:
// equal stamps mean the same display server session and no change of its
// display configuration in between (a display that went and came back, even
// to the very same arrangement, gives another `configuration`). An empty
// text means the backend could not tell.
struct DisplayConfigurationStamp {
    // The display server instance and the login on it.
    std::string session;
    // The server's record of the configuration's last change.
    std::string configuration;

    bool isKnown() const { return !session.empty() && !configuration.empty(); }

    friend bool operator==(const DisplayConfigurationStamp&,
                           const DisplayConfigurationStamp&) = default;
};

// Screen reads are for the main thread; the per-display reads are safe from
// any thread. Nothing throws: an unknown display reads as 0 or false.
class Displays {
  public:
    virtual ~Displays() = default;

    // The screens now, the primary (menu bar, first RandR monitor) first.
    virtual std::vector<NSScreen> screens() = 0;

    virtual bool CGDisplayIsBuiltin(CGDirectDisplayID display) = 0;
    virtual std::uint32_t CGDisplayVendorNumber(CGDirectDisplayID display) = 0;
    virtual std::uint32_t CGDisplayModelNumber(CGDirectDisplayID display) = 0;
    virtual std::uint32_t CGDisplaySerialNumber(CGDirectDisplayID display) = 0;
    virtual std::size_t CGDisplayPixelsWide(CGDirectDisplayID display) = 0;
    virtual std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display) = 0;

    // The stamp of the configuration now. Main thread.
    virtual DisplayConfigurationStamp configurationStamp() = 0;

    // Registrations last for the life of this object. Any thread.
    virtual CGError CGDisplayRegisterReconfigurationCallback(
        CGDisplayReconfigurationCallBack callback, void* userInfo) = 0;

    // NSApplicationDidChangeScreenParametersNotification: called on the main
    // queue after the screen list or a screen's frames changed.
    virtual void addScreenParametersObserver(ScreenParametersObserver observer) = 0;
};

}  // namespace tessarine
