// User notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Dispatch.h"
#include "Platform/UserNotifications.h"

namespace tessarine {

// Any thread: every bus call is made asynchronously from the main queue, so
// no caller waits on the bus. A request whose identifier was shown before
// replaces that notification. The main queue must outlive it.
class DBusNotificationCenter : public UserNotificationCenter {
  public:
    DBusNotificationCenter(std::shared_ptr<DispatchQueue> mainQueue, std::string applicationName);

    // Granted when the session bus is reachable; the bus starts the
    // notification service on demand, so its absence now says nothing.
    void requestAuthorization(bool alert, bool sound,
                              UNAuthorizationCompletion completion) override;
    void add(const UNNotificationRequest& request) override;

  private:
    std::shared_ptr<DispatchQueue> mainQueue_;
    const std::string applicationName_;
    // Main thread only: the server's id of each shown request identifier.
    std::shared_ptr<std::map<std::string, std::uint32_t>> shown_;
};

}  // namespace tessarine
