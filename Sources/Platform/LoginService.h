// The login service of the main application (launch at login) and the test
// whether the program runs as an installed application.
#pragma once

#include <optional>
#include <string>

namespace tessarine {

enum class SMAppServiceStatus { notRegistered, enabled, requiresApproval, notFound };

// Main thread.
class LoginService {
  public:
    virtual ~LoginService() = default;

    virtual SMAppServiceStatus status() = 0;
    // None on success, else the error's localized description.
    virtual std::optional<std::string> registerService() = 0;
    virtual std::optional<std::string> unregisterService() = 0;

    // True when the login service can start the program from where it runs
    // now (an application bundle on macOS; on Linux any absolute path that
    // an autostart entry can hold).
    virtual bool isAppBundle() = 0;

    // Opens the desktop's settings for programs started at login.
    virtual void openSystemSettingsLoginItems() = 0;
};

}  // namespace tessarine
