// The workspace on X11: a running application is a process owning at least
// one managed client window, its bundle identifier that window's WM_CLASS
// class; launches, activations, desktop switches and screen-saver changes
// come from the event thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Reads and observer registration are safe from any thread; the policy,
// activation and opening calls are for the main thread. The connection and
// the main queue must outlive it. `ownBundleIdentifier` names this process.
// `cache` (may be null, else must outlive it) answers for the managed clients
// when it can; the server is asked otherwise.
class X11Workspace : public Workspace {
  public:
    X11Workspace(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue,
                 std::string ownBundleIdentifier, X11WindowCache* cache = nullptr);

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

    // Fed by the event thread (any thread); observers run on the main queue.
    void applicationLaunched(std::int32_t pid);
    void applicationActivated(std::int32_t pid);
    void activeSpaceChanged();
    void screenSaverChanged(bool active);

  private:
    std::optional<RunningApplication> application(std::int32_t pid);
    void post(WorkspaceNotification notification, const PlatformValue& userInfo);
    void applyPolicyToOwnWindows(ActivationPolicy policy);

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    X11WindowCache* cache_;
    const std::string ownBundleIdentifier_;
    std::mutex mutex_;
    WorkspaceObservation nextObservation_ = 1;
    std::map<WorkspaceObservation, std::pair<WorkspaceNotification, WorkspaceObserver>> observers_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

}  // namespace tessarine
