// The X11 backend as a whole: it owns the connection, the event thread and
// one object per platform facility, and hands them out as a Platform.
#pragma once

#include <memory>
#include <string>

#include "Platform/Platform.h"
#include "Platform/X11/DBusNotificationCenter.h"
#include "Platform/X11/JsonLinesLog.h"
#include "Platform/X11/JsonUserDefaults.h"
#include "Platform/X11/QtDispatch.h"
#include "Platform/X11/SystemClock.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11EventThread.h"
#include "Platform/X11/X11SkyLight.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowList.h"
#include "Platform/X11/X11Workspace.h"
#include "Platform/X11/XcbConnection.h"
#include "Platform/X11/XdgLoginService.h"
#include "Platform/X11/XdgResources.h"

namespace tessarine {

// Create on the main thread once the QGuiApplication exists; that thread runs
// the main queue. Lives as long as every object that was handed a facility.
// Files live where the XDG variables say at the time of creation.
class X11Desktop {
  public:
    // Null when the X server cannot be reached (`displayName` empty: $DISPLAY).
    static std::unique_ptr<X11Desktop> open(const std::string& displayName,
                                            const std::string& bundleIdentifier);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    Platform platform();

    // The end of the process, once the runtime has stopped its engines: stops
    // the event thread (no more events reach the facilities), then every
    // queue's thread (QtDispatch::shutDown()). The facilities stay usable from
    // the main thread until destruction. Main thread.
    void shutDown();

    const XcbConnection& connection() const { return *connection_; }
    X11Accessibility& accessibility() { return *accessibility_; }
    X11Displays& displays() { return *displays_; }
    X11Workspace& workspace() { return *workspace_; }
    X11SkyLight& skyLight() { return *skyLight_; }
    X11WindowList& windowList() { return *windowList_; }
    QtDispatch& dispatch() { return *dispatch_; }

  private:
    X11Desktop() = default;

    std::unique_ptr<XcbConnection> connection_;
    // Filled by the event thread, read by the facilities; outlives both.
    std::unique_ptr<X11WindowCache> windowCache_;
    // Names the applications for every facility and the event thread.
    std::unique_ptr<X11Applications> applications_;
    std::unique_ptr<QtDispatch> dispatch_;
    SystemClock clock_;
    std::unique_ptr<DBusNotificationCenter> notifications_;
    std::unique_ptr<X11Accessibility> accessibility_;
    std::unique_ptr<X11SkyLight> skyLight_;
    std::unique_ptr<X11Displays> displays_;
    std::unique_ptr<X11WindowList> windowList_;
    std::unique_ptr<X11Workspace> workspace_;
    // Before the defaults and the login service, which report into it.
    std::unique_ptr<JsonLinesLog> log_;
    std::unique_ptr<JsonUserDefaults> userDefaults_;
    std::unique_ptr<XdgLoginService> loginService_;
    XdgResources resources_;
    // Last, so it stops first: no event reaches a facility being destroyed.
    std::unique_ptr<X11EventThread> eventThread_;
};

}  // namespace tessarine
