// A notification center that records what it was asked to show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UserNotifications.h"

namespace tessarine {

class DispatchQueue;

class SimUserNotificationCenter final : public UserNotificationCenter {
  public:
    // Authorization answers arrive on `replyQueue`.
    explicit SimUserNotificationCenter(std::shared_ptr<DispatchQueue> replyQueue)
        : replyQueue_(std::move(replyQueue)) {}

    void requestAuthorization(bool alert, bool sound,
                              UNAuthorizationCompletion completion) override;
    void add(const UNNotificationRequest& request) override;

    // Scripting and inspection.
    bool grantsAuthorization = true;
    int authorizationRequests() const { return authorizationRequests_; }
    // Every request added, in order (also those not shown for want of permission).
    const std::vector<UNNotificationRequest>& requests() const { return requests_; }
    void clear() { requests_.clear(); }

  private:
    std::shared_ptr<DispatchQueue> replyQueue_;
    int authorizationRequests_ = 0;
    std::vector<UNNotificationRequest> requests_;
};

}  // namespace tessarine
