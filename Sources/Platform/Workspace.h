// The workspace: running applications, the notifications about them, the
// Spaces and the displays' sleep, this application's own activation policy,
// and opening URLs and files with their default application.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/PlatformValue.h"
#include "Platform/RunningApplication.h"

namespace tessarine {

enum class WorkspaceNotification {
    // userInfo: "NSWorkspaceApplicationKey" holds the launched application.
    didLaunchApplication,
    // userInfo: "NSWorkspaceApplicationKey" holds the activated application.
    didActivateApplication,
    activeSpaceDidChange,
    screensDidSleep,
    screensDidWake,
};

inline constexpr std::string_view kNSWorkspaceApplicationKey = "NSWorkspaceApplicationKey";

// Called on the main queue with the notification's user info (a dictionary,
// possibly empty).
using WorkspaceObserver = std::function<void(const PlatformValue& userInfo)>;
using WorkspaceObservation = std::uint64_t;

class Workspace {
  public:
    virtual ~Workspace() = default;

    // Every running application in the workspace's order, whatever its
    // policy. Any thread.
    virtual std::vector<RunningApplication> runningApplications() = 0;

    // Any thread; the observer runs on the main queue until removed.
    virtual WorkspaceObservation addObserver(WorkspaceNotification notification,
                                             WorkspaceObserver observer) = 0;
    virtual void removeObserver(WorkspaceObservation observation) = 0;

    // This application's policy: regular shows a Dock icon (taskbar entry),
    // accessory none. Main thread.
    virtual ActivationPolicy activationPolicy() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Brings this application to the front. Main thread.
    virtual void activate() = 0;

    // Opens with the default application; false when nothing could open it.
    // Main thread.
    virtual bool openURL(const std::string& url) = 0;
    virtual bool openFile(const std::string& path) = 0;
    // Opens the settings through which the user grants this application
    // access to other applications' windows (on X11: the window manager's
    // settings); false when there is none to open. Main thread.
    virtual bool openAccessibilitySettings() { return false; }
};

}  // namespace tessarine
