// SimWorkspace: running applications and notifications of the desktop.
#include "Platform/Sim/SimWorkspace.h"

#include <algorithm>

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::vector<RunningApplication> result;
    // Copies each application's info, in the desktop's order.
    for (const SimApplication& app : desktop_.applications()) {
        result.push_back(app.info);
    }
    return result;
}

WorkspaceObservation SimWorkspace::addObserver(WorkspaceNotification notification,
                                               WorkspaceObserver observer) {
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    const WorkspaceObservation id = nextObservation_++;
    observers_.emplace(id, std::make_pair(notification, std::move(observer)));
    return id;
}

void SimWorkspace::removeObserver(WorkspaceObservation observation) {
    // Removing an unknown or already removed id does nothing.
    observers_.erase(observation);
}

void SimWorkspace::setActivationPolicy(ActivationPolicy policy) {
    activationPolicy_ = policy;
    // Every call is recorded, even one that sets the current policy again.
    policyChanges_.push_back(policy);
}

bool SimWorkspace::openURL(const std::string& url) {
    // Recorded whether or not the open succeeds.
    openedURLs_.push_back(url);
    return openSucceeds;
}

bool SimWorkspace::openFile(const std::string& path) {
    // Recorded whether or not the open succeeds.
    openedFiles_.push_back(path);
    return openSucceeds;
}

void SimWorkspace::post(WorkspaceNotification notification, const PlatformValue& userInfo) {
    for (const auto& [id, entry] : observers_) {
        if (entry.first != notification) {
            continue;
        }
        // One block per matching observer, queued in id order. Each block captures the id and
        // looks the observer up when it runs, so one removed before then is skipped, and one added
        // after the post is never called. The blocks capture this, so the workspace must outlive
        // them.
        desktop_.scheduler().mainQueue()->async([this, id = id, userInfo] {
            const auto it = observers_.find(id);
            if (it != observers_.end()) {
                // A copy: the observer may remove itself.
                const WorkspaceObserver observer = it->second.second;
                observer(userInfo);
            }
        });
    }
}

std::size_t SimWorkspace::observerCount(WorkspaceNotification notification) const {
    // Counts the observers registered for this notification.
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(),
                      [&](const auto& entry) { return entry.second.first == notification; }));
}

}  // namespace tessarine
