// The workspace on X11: a running application is a WM_CLASS class with at
// least one managed client window, however many processes own them (see
// X11Applications), its bundle identifier that class; launches, activations,
// desktop switches and screen-saver changes come from the event thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11TaskbarPolicy.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Reads and observer registration are safe from any thread; the policy,
// activation and opening calls are for the main thread. The connection and
// the main queue must outlive it, and so must `applications`, which names
// every application (this process's among them).
// `cache` (may be null, else must outlive it) answers for the managed clients
// when it can; the server is asked otherwise.
class X11Workspace : public Workspace {
  public:
    X11Workspace(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue,
                 X11Applications& applications, X11WindowCache* cache = nullptr);

    std::vector<RunningApplication> runningApplications() override;
    WorkspaceObservation addObserver(WorkspaceNotification notification,
                                     WorkspaceObserver observer) override;
    void removeObserver(WorkspaceObservation observation) override;
    ActivationPolicy activationPolicy() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;
    bool openURL(const std::string& url) override;
    bool openFile(const std::string& path) override;
    // The window manager's settings program (see WindowManagerSettings).
    bool openAccessibilitySettings() override;

    // Fed by the event thread (any thread) with application identifiers;
    // observers run on the main queue.
    void applicationLaunched(std::int32_t id);
    void applicationActivated(std::int32_t id);
    void activeSpaceChanged();
    void screenSaverChanged(bool active);

  private:
    std::optional<RunningApplication> application(std::int32_t id);
    void post(WorkspaceNotification notification, const PlatformValue& userInfo);

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    X11WindowCache* cache_;
    X11Applications& applications_;
    std::mutex mutex_;
    WorkspaceObservation nextObservation_ = 1;
    std::map<WorkspaceObservation, std::pair<WorkspaceNotification, WorkspaceObserver>> observers_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    X11TaskbarPolicy taskbar_;
};

}  // namespace tessarine
