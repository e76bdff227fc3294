// User notifications: the authorization request and immediate notifications.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessarine {

struct UNNotificationContent {
    std::string title;
    std::string body;
    // The default notification sound, or none.
    bool sound = false;

    friend bool operator==(const UNNotificationContent&, const UNNotificationContent&) = default;
};

// Delivered at once (no trigger). A new request with the identifier of a
// shown one replaces it.
struct UNNotificationRequest {
    std::string identifier;
    UNNotificationContent content;

    friend bool operator==(const UNNotificationRequest&, const UNNotificationRequest&) = default;
};

// Called on an unspecified thread with the answer and an error text.
using UNAuthorizationCompletion =
    std::function<void(bool granted, const std::optional<std::string>& error)>;

// Any thread. Failures are absorbed: a notification that cannot be shown is
// simply not shown.
class UserNotificationCenter {
  public:
    virtual ~UserNotificationCenter() = default;

    virtual void requestAuthorization(bool alert, bool sound,
                                      UNAuthorizationCompletion completion) = 0;
    virtual void add(const UNNotificationRequest& request) = 0;
};

}  // namespace tessarine
