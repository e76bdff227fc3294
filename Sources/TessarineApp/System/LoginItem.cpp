/*
 * Keeps the login-service registration and the stored intent in step. set() changes the service
 * first and stores the intent only after it succeeds. reconcile() compares the service's status
 * with the intent at launch to adopt or restore a registration. The intent is stored as its raw
 * string and parsed back by matching against each value's rawValue.
 */
#include "TessarineApp/System/LoginItem.h"

#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine::LoginItem {

namespace {
constexpr std::string_view kIntentKey = "launchAtLogin.intent";
}

std::string_view rawValue(Intent intent) {
    return intent == Intent::enabled ? "enabled" : "disabled";
}

std::optional<Intent> intentFromRawValue(std::string_view text) {
    // Parsing goes through rawValue, so reading and writing share one spelling of each value.
    for (const Intent intent : {Intent::enabled, Intent::disabled}) {
        if (text == rawValue(intent)) {
            return intent;
        }
    }
    return std::nullopt;
}

std::optional<Intent> intent() {
    const auto text = AppEnvironment::platform().userDefaults.stringForKey(kIntentKey);
    return text ? intentFromRawValue(*text) : std::nullopt;
}

void setIntent(std::optional<Intent> intent) {
    UserDefaults& defaults = AppEnvironment::platform().userDefaults;
    if (intent) {
        defaults.setString(kIntentKey, std::string(rawValue(*intent)));
    } else {
        defaults.removeObject(kIntentKey);
    }
}

void set(bool enabled) {
    LoginService& service = AppEnvironment::platform().loginService;
    // Disabling is allowed from anywhere, so a stale entry can always be removed.
    if (enabled && !service.isAppBundle()) {
        throw NotAnAppBundle();
    }
    const auto error = enabled ? service.registerService() : service.unregisterService();
    if (error) {
        throw ServiceError(*error);
    }
    setIntent(enabled ? Intent::enabled : Intent::disabled);
}

Outcome reconcile() {
    LoginService& service = AppEnvironment::platform().loginService;
    const SMAppServiceStatus status = service.status();
    const auto stored = intent();
    if (!stored) {
        // A registration made before the intent was remembered (or by hand)
        // becomes the user's choice.
        if (status == SMAppServiceStatus::enabled) {
            setIntent(Intent::enabled);
        }
        return Outcome::unchanged();
    }
    // A disabled intent or a registration already enabled needs nothing; an enabled registration
    // under a disabled intent is left alone.
    if (*stored == Intent::disabled || status == SMAppServiceStatus::enabled) {
        return Outcome::unchanged();
    }
    // An entry that could not start the program is not written.
    if (!service.isAppBundle()) {
        return Outcome::unchanged();
    }
    // Registering again would not help while the user has yet to approve.
    if (status == SMAppServiceStatus::requiresApproval) {
        return Outcome::needsApproval();
    }
    if (const auto error = service.registerService()) {
        return Outcome::failed(*error);
    }
    // A registration that succeeds without becoming enabled is reported as awaiting approval.
    return service.status() == SMAppServiceStatus::enabled ? Outcome::reRegistered()
                                                           : Outcome::needsApproval();
}

}  // namespace tessarine::LoginItem
