// A desktop held in memory that tests script: displays, applications and
// their windows, Spaces, workspace notifications, and every other platform
// facility, all driven by one deterministic scheduler with a virtual clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimLoginService.h"
#include "Platform/Sim/SimResources.h"
#include "Platform/Sim/SimScheduler.h"
#include "Platform/Sim/SimSkyLight.h"
#include "Platform/Sim/SimUnifiedLog.h"
#include "Platform/Sim/SimUserDefaults.h"
#include "Platform/Sim/SimUserNotificationCenter.h"
#include "Platform/Sim/SimWindowList.h"
#include "Platform/Sim/SimWorkspace.h"

namespace tessarine {

// One display. Frames are in the bottom-left-origin global system of screens
// (the primary display, listed first, has its frame at 0, 0).
struct SimDisplay {
    CGDirectDisplayID id = 0;
    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    bool builtIn = false;
    std::size_t pixelsWide = 0;
    std::size_t pixelsHigh = 0;
    Rect frame;
    // The frame when absent.
    std::optional<Rect> visibleFrame;
    // False leaves "NSScreenNumber" out of the screen's device description.
    bool hasScreenNumber = true;
    // Managed Space ids of this display, in order, and the one shown (the
    // first when absent).
    std::vector<std::uint64_t> spaces;
    std::optional<std::uint64_t> currentSpace;

    // A display whose pixel size equals its frame's size in points.
    static SimDisplay make(CGDirectDisplayID id, const Rect& frame, std::uint32_t vendor = 0,
                           std::uint32_t model = 0, std::uint32_t serial = 0);
    // The stand-in a desktop reports while no real display is attached.
    static SimDisplay placeholder(CGDirectDisplayID id);

    friend bool operator==(const SimDisplay&, const SimDisplay&) = default;
};

// A window as the desktop holds it. Frames are in the top-left-origin window
// coordinates in which accessibility reports positions.
struct SimWindow {
    std::string role = std::string(kAXWindowRole);
    // Absent: reading "AXSubrole" answers noValue.
    std::optional<std::string> subrole = std::string(kAXStandardWindowSubrole);
    // Absent: reading "AXTitle" answers noValue.
    std::optional<std::string> title;
    Rect frame;
    // Space ids the window is on (several for a window on all Spaces).
    std::vector<std::uint64_t> spaces;
    std::int64_t layer = 0;
    bool onScreen = true;

    // Forced outcomes, by attribute name: an error for a read, a replacement
    // value for a successful read (none: success without a value), an error
    // for a set.
    std::map<std::string, AXError, std::less<>> copyErrors;
    std::map<std::string, std::optional<PlatformValue>, std::less<>> copyOverrides;
    std::map<std::string, AXError, std::less<>> setErrors;
    // _AXUIElementGetWindow's and AXUIElementGetPid's answers for this window.
    AXError windowNumberError = AXError::success;
    AXError pidError = AXError::success;

    // A standard window ("AXWindow", "AXStandardWindow").
    static SimWindow make(const Rect& frame, std::optional<std::string> title = std::nullopt);
};

struct SimApplication {
    RunningApplication info;
    // Forced outcome of reading "AXWindows" on the application element.
    AXError windowsError = AXError::success;
    // Replaces the "AXWindows" value (none: success without a value).
    std::optional<std::optional<PlatformValue>> windowsOverride;
    AXError observerCreateError = AXError::success;
    // AXObserverAddNotification's answer per notification (success if absent).
    std::map<std::string, AXError, std::less<>> notificationResults;

    static SimApplication make(std::optional<std::string> bundleIdentifier, std::int32_t pid,
                               ActivationPolicy policy = ActivationPolicy::regular);
};

// The window server's number of a Sim window (also its element's windowRef).
using SimWindowId = std::uint32_t;

// Single-threaded, like its scheduler: the test and the queued blocks call it
// in turn. Every scripted change that the real desktop would report posts its
// notifications to the main queue; they run when the test runs the scheduler.
// Objects handed a facility must not outlive the desktop.
class SimDesktop {
  public:
    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    Platform platform();

    // Time.
    SimScheduler& scheduler() { return scheduler_; }
    template <typename Rep, typename Period>
    std::size_t advance(std::chrono::duration<Rep, Period> duration) {
        return scheduler_.advance(duration);
    }
    std::size_t runUntilIdle() { return scheduler_.runUntilIdle(); }
    bool runUntil(const std::function<bool()>& done) { return scheduler_.runUntil(done); }

    // Displays. setDisplays replaces the arrangement; with notify it reports
    // the change as a desktop does: a begin-configuration report per display
    // that goes or stays, then add/remove reports, then the
    // screen-parameters-changed notification. Either way the displays'
    // configuration stamp moves on, as a display server's does.
    void setDisplays(std::vector<SimDisplay> displays, bool notify = true);
    const std::vector<SimDisplay>& displays() const { return displays_; }
    SimDisplay* display(CGDirectDisplayID id);
    const SimDisplay* display(CGDirectDisplayID id) const;

    // Applications. addApplication adds a running application silently (one
    // that ran before the test); launchApplication also posts the launch.
    void addApplication(SimApplication application);
    void launchApplication(SimApplication application);
    // Removes the application and its windows; no notification.
    void quitApplication(std::int32_t pid);
    // Posts the activation of a running application.
    void activateApplication(std::int32_t pid);
    SimApplication* application(std::int32_t pid);
    const SimApplication* application(std::int32_t pid) const;
    const std::vector<SimApplication>& applications() const { return applications_; }

    // Windows. addWindow appends to the application's window list and, with
    // notify, reports "AXWindowCreated".
    SimWindowId addWindow(std::int32_t pid, SimWindow window, bool notify = true);
    void closeWindow(SimWindowId id);
    SimWindow* window(SimWindowId id);
    const SimWindow* window(SimWindowId id) const;
    std::optional<std::int32_t> ownerOf(SimWindowId id) const;
    AXUIElement windowElement(SimWindowId id) const;
    std::vector<SimWindowId> windowsOf(std::int32_t pid) const;
    // Every window, oldest first.
    std::vector<SimWindowId> windowIds() const;
    // The user moves or resizes a window: "AXMoved" / "AXResized".
    void moveWindow(SimWindowId id, Point origin);
    void resizeWindow(SimWindowId id, Size size);

    // A window manager that stops (SIGSTOP) and goes on again: while frozen,
    // frame changes are taken but not carried out, and the wait for frame
    // sets answers their windows; resuming carries them out, in the order
    // they were asked for, each window at the last frame asked for it.
    void freezeWindowManager();
    void resumeWindowManager();
    // The frame last asked for the window: taken but not carried out yet
    // while the window manager is frozen, else its frame.
    std::optional<Rect> requestedFrame(SimWindowId id) const;
    bool hasFrameNotCarriedOut(SimWindowId id) const;

    // Spaces: shows another Space of a display and posts the change.
    void switchSpace(CGDirectDisplayID display, std::uint64_t spaceId);

    // Displays asleep / awake.
    void sleepScreens();
    void wakeScreens();

    // Facilities, with their scripting knobs.
    SimAccessibility& accessibility() { return accessibility_; }
    const SimAccessibility& accessibility() const { return accessibility_; }
    SimSkyLight& skyLight() { return skyLight_; }
    const SimSkyLight& skyLight() const { return skyLight_; }
    SimDisplays& displaysFacility() { return displaysFacility_; }
    const SimDisplays& displaysFacility() const { return displaysFacility_; }
    SimWindowList& windowList() { return windowList_; }
    const SimWindowList& windowList() const { return windowList_; }
    SimWorkspace& workspace() { return workspace_; }
    const SimWorkspace& workspace() const { return workspace_; }
    SimUserDefaults& userDefaults() { return userDefaults_; }
    const SimUserDefaults& userDefaults() const { return userDefaults_; }
    SimUnifiedLog& log() { return log_; }
    const SimUnifiedLog& log() const { return log_; }
    SimLoginService& loginService() { return loginService_; }
    const SimLoginService& loginService() const { return loginService_; }
    SimUserNotificationCenter& notifications() { return notifications_; }
    const SimUserNotificationCenter& notifications() const { return notifications_; }
    SimResources& resources() { return resources_; }
    const SimResources& resources() const { return resources_; }

    // A temporary folder for this desktop, removed with it.
    const std::filesystem::path& dataFolder() const { return dataFolder_; }

    // For the facilities: sets a window's frame as an accessibility client
    // does, reporting what changed (once the window manager carries it out).
    void applyFrameChange(SimWindowId id, const Rect& frame);

  private:
    struct WindowRecord {
        std::int32_t pid = 0;
        SimWindow window;
    };

    SimScheduler scheduler_;
    std::filesystem::path dataFolder_;
    std::vector<SimDisplay> displays_;
    std::vector<SimApplication> applications_;
    std::map<SimWindowId, WindowRecord> windows_;
    // Per process, its windows in the order "AXWindows" lists them.
    std::map<std::int32_t, std::vector<SimWindowId>> windowOrder_;
    SimWindowId nextWindowId_ = 0x400001;
    bool windowManagerFrozen_ = false;
    // Taken while frozen: the windows in the order first asked, each with
    // the last frame asked for it.
    std::vector<std::pair<SimWindowId, Rect>> framesNotCarriedOut_;

    SimAccessibility accessibility_;
    SimSkyLight skyLight_;
    SimDisplays displaysFacility_;
    SimWindowList windowList_;
    SimWorkspace workspace_;
    SimUserDefaults userDefaults_;
    SimUnifiedLog log_;
    SimLoginService loginService_;
    SimUserNotificationCenter notifications_;
    SimResources resources_;
};

}  // namespace tessarine
