// SimLoginService: status changes of successful calls.
#include "Platform/Sim/SimLoginService.h"

namespace tessarine {

std::optional<std::string> SimLoginService::registerService() {
    // The call is counted before the error check, so failed calls count too.
    ++registerCalls_;
    if (registerError) {
        return registerError;
    }
    // Only a successful call changes the status; a failure leaves it as it was.
    currentStatus = statusAfterRegister;
    return std::nullopt;
}

std::optional<std::string> SimLoginService::unregisterService() {
    ++unregisterCalls_;
    if (unregisterError) {
        return unregisterError;
    }
    // A successful unregister always leaves notRegistered, whatever the previous status.
    currentStatus = SMAppServiceStatus::notRegistered;
    return std::nullopt;
}

}  // namespace tessarine
