// A login service in any status, whose register and unregister calls can
// fail and whose calls are counted.
#pragma once

#include <optional>
#include <string>

#include "Platform/LoginService.h"

namespace tessarine {

class SimLoginService final : public LoginService {
  public:
    SMAppServiceStatus status() override { return currentStatus; }
    std::optional<std::string> registerService() override;
    std::optional<std::string> unregisterService() override;
    bool isAppBundle() override { return appBundle; }
    void openSystemSettingsLoginItems() override { ++settingsOpened_; }

    // Scripting.
    SMAppServiceStatus currentStatus = SMAppServiceStatus::notRegistered;
    // Set: the call fails with this text and the status stays.
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    // The status a successful register leaves (approval may be required).
    SMAppServiceStatus statusAfterRegister = SMAppServiceStatus::enabled;
    // False like a program the login service cannot start from where it runs.
    bool appBundle = false;

    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }
    int settingsOpened() const { return settingsOpened_; }

  private:
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
    int settingsOpened_ = 0;
};

}  // namespace tessarine
