// The simulated workspace: the desktop's running applications, posted
// notifications, this application's activation policy and what it opened.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Workspace.h"

namespace tessarine {

class SimDesktop;

class SimWorkspace final : public Workspace {
  public:
    explicit SimWorkspace(SimDesktop& desktop) : desktop_(desktop) {}

    std::vector<RunningApplication> runningApplications() override;
    WorkspaceObservation addObserver(WorkspaceNotification notification,
                                     WorkspaceObserver observer) override;
    void removeObserver(WorkspaceObservation observation) override;
    ActivationPolicy activationPolicy() override { return activationPolicy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override { ++activationCount_; }
    bool openURL(const std::string& url) override;
    bool openFile(const std::string& path) override;
    bool openAccessibilitySettings() override {
        ++accessibilitySettingsOpened_;
        return openSucceeds;
    }

    // Queues the notification to its observers on the main queue; an observer
    // removed before delivery is not called.
    void post(WorkspaceNotification notification, const PlatformValue& userInfo);

    // Scripting and inspection.
    bool openSucceeds = true;
    int activationCount() const { return activationCount_; }
    // Every policy set, in order.
    const std::vector<ActivationPolicy>& policyChanges() const { return policyChanges_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<std::string>& openedFiles() const { return openedFiles_; }
    std::size_t observerCount(WorkspaceNotification notification) const;
    int accessibilitySettingsOpened() const { return accessibilitySettingsOpened_; }

  private:
    SimDesktop& desktop_;
    std::map<WorkspaceObservation, std::pair<WorkspaceNotification, WorkspaceObserver>> observers_;
    WorkspaceObservation nextObservation_ = 1;
    ActivationPolicy activationPolicy_ = ActivationPolicy::regular;
    std::vector<ActivationPolicy> policyChanges_;
    int activationCount_ = 0;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> openedFiles_;
    int accessibilitySettingsOpened_ = 0;
};

}  // namespace tessarine
