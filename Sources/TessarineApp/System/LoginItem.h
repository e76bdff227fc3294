// Launch at login through the desktop's login service (an XDG autostart
// entry on Linux), with the user's last explicit choice kept in the user
// defaults ("launchAtLogin.intent") so that a registration the system lost is
// repaired at the next launch.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessarine::LoginItem {

// The user's last explicit choice.
enum class Intent { enabled, disabled };

// "enabled" / "disabled": stored in the user's settings, do not change.
std::string_view rawValue(Intent intent);
// Exact, case-sensitive; none for any other text.
std::optional<Intent> intentFromRawValue(std::string_view text);

// What the launch-time repair did.
struct Outcome {
    enum class Kind {
        // Nothing was done or needed.
        unchanged,
        // The registration had been lost and is back and enabled.
        reRegistered,
        // The registration exists but waits for the user's approval.
        needsApproval,
        // Registering failed; `error` holds the service's text.
        failed,
    };

    Kind kind = Kind::unchanged;
    std::string error;

    static Outcome unchanged() { return {Kind::unchanged, {}}; }
    static Outcome reRegistered() { return {Kind::reRegistered, {}}; }
    static Outcome needsApproval() { return {Kind::needsApproval, {}}; }
    static Outcome failed(std::string description) {
        return {Kind::failed, std::move(description)};
    }

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Thrown by set(true) while the login service cannot start the program from
// where it runs (no absolute path to it is known, or no entry can hold it).
class NotAnAppBundle : public std::exception {
  public:
    const char* what() const noexcept override {
        return "refusing to register a login item: the program's location cannot be started "
               "at login";
    }
};

// A register or unregister error of the login service; what() is the
// service's description, unchanged.
class ServiceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The stored intent: "enabled", "disabled", anything else or nothing reads as
// none (an unrecognised text is left in place). Main thread.
std::optional<Intent> intent();
// Stores the intent's raw value; none removes the key. Main thread.
void setIntent(std::optional<Intent> intent);

// Registers (true) or unregisters (false) with the login service and, on
// success, stores the matching intent. Enabling while the service cannot
// start the program throws NotAnAppBundle without calling the service; a service
// error throws ServiceError. Either way the intent keeps its value. Main
// thread.
void set(bool enabled);

// Called once at launch: adopts an enabled registration found without an
// intent, and registers again when the intent is enabled but the service lost
// the registration. Never unregisters, never throws. Main thread.
Outcome reconcile();

}  // namespace tessarine::LoginItem
