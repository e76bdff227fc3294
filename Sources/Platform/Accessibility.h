// The accessibility interface: trust, application and window elements, their
// attributes, observers of window moves, resizes and creations, and the
// element-to-window-number lookup.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AXUIElement.h"
#include "Platform/PlatformValue.h"

namespace tessarine {

// Result codes of accessibility calls; the numbers are the ones callers log.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
};

// The part of the desktop's window-manager protocol (EWMH) that is missing
// while the process cannot see the windows.
enum class AXTrustShortfall {
    none,
    // No window manager announces itself (`_NET_SUPPORTING_WM_CHECK`).
    noWindowManager,
    // The window manager does not list its clients (`_NET_CLIENT_LIST`).
    noClientList,
};

inline constexpr std::int32_t rawValue(AXError error) {
    return static_cast<std::int32_t>(error);
}

// Attribute and notification names.
inline constexpr std::string_view kAXWindowsAttribute = "AXWindows";
inline constexpr std::string_view kAXRoleAttribute = "AXRole";
inline constexpr std::string_view kAXSubroleAttribute = "AXSubrole";
inline constexpr std::string_view kAXTitleAttribute = "AXTitle";
inline constexpr std::string_view kAXPositionAttribute = "AXPosition";
inline constexpr std::string_view kAXSizeAttribute = "AXSize";
inline constexpr std::string_view kAXWindowRole = "AXWindow";
inline constexpr std::string_view kAXStandardWindowSubrole = "AXStandardWindow";
inline constexpr std::string_view kAXDialogSubrole = "AXDialog";
inline constexpr std::string_view kAXMovedNotification = "AXMoved";
inline constexpr std::string_view kAXResizedNotification = "AXResized";
inline constexpr std::string_view kAXWindowCreatedNotification = "AXWindowCreated";

// What AXUIElementCopyAttributeValue gives: an error code and, on success,
// usually a value. Success without a value is possible and means "no value".
struct AXAttributeResult {
    AXError error = AXError::failure;
    std::optional<PlatformValue> value;
};

class AXObserver;

// Called on the main queue with the observer, the element the notification is
// about (for a window notification: the window), the notification name and the
// context given to AXObserverAddNotification (may be null).
using AXObserverCallback = std::function<void(AXObserver& observer, const AXUIElement& element,
                                              const std::string& notification, void* context)>;

// One process's notification subscription. Shared ownership: the backend
// stops delivering once the last reference is gone. Notifications are
// delivered only while the observer's run-loop source is on the main queue.
class AXObserver {
  public:
    virtual ~AXObserver() = default;

    virtual std::int32_t pid() const = 0;

    // Subscribes to one notification of the element (usually the application
    // element; it then covers all of its windows). Any thread. Answers
    // notificationUnsupported when the application cannot report it.
    virtual AXError AXObserverAddNotification(const AXUIElement& element,
                                              std::string_view notification, void* context) = 0;
    virtual AXError AXObserverRemoveNotification(const AXUIElement& element,
                                                 std::string_view notification) = 0;

    // CFRunLoopAddSource / CFRunLoopRemoveSource of AXObserverGetRunLoopSource
    // on the main run loop in the default mode. Main thread only. Adding twice
    // or removing an absent source does nothing.
    virtual void addRunLoopSourceToMainRunLoop() = 0;
    virtual void removeRunLoopSourceFromMainRunLoop() = 0;
};

// _AXUIElementGetWindow: the window server's number of a window element.
using AXUIElementGetWindowFunction =
    std::function<AXError(const AXUIElement& element, std::uint32_t& windowId)>;

// Every operation is safe from any thread and concurrently with itself,
// reports failure as an error code or an empty value, and never throws.
// Element handles stay valid values after their window is gone.
class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // Whether the process may use the calls below. With prompt true the user
    // may be asked (once per call) to grant access; never without it.
    virtual bool AXIsProcessTrustedWithOptions(bool prompt) = 0;
    virtual bool AXIsProcessTrusted() = 0;
    // What keeps the process from being trusted now, where the platform can
    // name it; none when it is trusted or the platform cannot tell.
    virtual AXTrustShortfall trustShortfall() { return AXTrustShortfall::none; }

    virtual AXUIElement AXUIElementCreateApplication(std::int32_t pid) = 0;

    // "AXWindows": an array of window elements in the application's order,
    // where a null keeps the place of a closed window for a backend whose
    // window indexes are identities (X11);
    // "AXRole", "AXSubrole", "AXTitle": strings; "AXPosition" and "AXSize":
    // AX point and size values in the top-left-origin global space.
    virtual AXAttributeResult AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                            std::string_view attribute) = 0;
    // "AXPosition" takes a point value, "AXSize" a size value.
    virtual AXError AXUIElementSetAttributeValue(const AXUIElement& element,
                                                 std::string_view attribute,
                                                 const PlatformValue& value) = 0;

    // A backend whose window manager carries out position and size sets
    // asynchronously answers a set once the request is on its way. This
    // waits once, at most `timeout`, until every set made on these window
    // elements that nothing has waited for yet has been carried out, and
    // answers the elements whose sets were not (the window vanished, or no
    // answer came in time), in the order given. Elements without such a set
    // are not waited for.
    virtual std::vector<AXUIElement> awaitAttributeSets(const std::vector<AXUIElement>& elements,
                                                        std::chrono::milliseconds timeout) = 0;

    // Bounds how long calls on this element wait for the application.
    virtual AXError AXUIElementSetMessagingTimeout(const AXUIElement& element,
                                                   float timeoutSeconds) = 0;

    virtual AXError AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) = 0;

    // Creates an observer for the process; on success `observer` is set.
    // Callbacks run on the main queue, never on the calling thread.
    virtual AXError AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                                     std::shared_ptr<AXObserver>& observer) = 0;

    // Resolved at run time: an empty function when it cannot be found. The
    // returned function is safe from any thread and lives as long as this object.
    virtual AXUIElementGetWindowFunction resolveAXUIElementGetWindow() = 0;
};

}  // namespace tessarine
