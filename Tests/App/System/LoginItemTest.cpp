// Launch at login: the stored intent, enabling and disabling, and the repair
// at launch against every status of the login service.
#include "TessarineApp/System/LoginItem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Support/SimDesktopFixture.h"

namespace tessarine {
namespace {

// User-defaults key holding the launch-at-login intent as a raw string; only "enabled" and
// "disabled" are read as intents.
constexpr const char* kIntentKey = "launchAtLogin.intent";

// Helpers over the fixture's desktop: the sim login service whose status, bundle flag and errors
// the tests script, and raw access to the stored intent.
class LoginItemTest : public SimDesktopFixture {
  protected:
    SimLoginService& service() { return desktop.loginService(); }
    std::optional<std::string> storedIntent() {
        return desktop.userDefaults().stringForKey(kIntentKey);
    }
    // An absent value removes the key, which is how a test sets up the state where no intent was
    // ever stored.
    void storeIntent(std::optional<std::string> text) {
        if (text) {
            desktop.userDefaults().setString(kIntentKey, *text);
        } else {
            desktop.userDefaults().removeObject(kIntentKey);
        }
    }
};

// "Enabled" differs from "enabled" only in case, yet it reads as no intent and stays stored
// untouched. Setting a null intent removes the key instead of storing an empty string.
TEST_F(LoginItemTest, IntentReadsOnlyItsExactRawValues) {
    EXPECT_EQ(LoginItem::intent(), std::nullopt);
    storeIntent("Enabled");
    EXPECT_EQ(LoginItem::intent(), std::nullopt);
    EXPECT_EQ(storedIntent(), "Enabled");
    storeIntent("disabled");
    EXPECT_EQ(LoginItem::intent(), LoginItem::Intent::disabled);

    LoginItem::setIntent(LoginItem::Intent::enabled);
    EXPECT_EQ(storedIntent(), "enabled");
    LoginItem::setIntent(std::nullopt);
    EXPECT_FALSE(desktop.userDefaults().object(kIntentKey).has_value());
}

// From the table, an enabled intent registers once only when the service reports notRegistered or
// notFound and the program is an app bundle. That gives reRegistered, needsApproval or failed, by
// the status after registering or the error. requiresApproval with a bundle gives needsApproval
// without registering. Every case without a bundle is unchanged. An absent or unrecognised intent
// meeting an enabled status is rewritten as "enabled".
TEST_F(LoginItemTest, ReconcileDecidesByIntentStatusAndBundle) {
    using Status = SMAppServiceStatus;
    using Outcome = LoginItem::Outcome;
    // registerError and statusAfterRegister script what the sim's register call does;
    // registerCalls and intentAfter are what the case expects afterwards.
    struct Case {
        const char* name;
        std::optional<std::string> intent;
        Status status;
        bool appBundle;
        std::optional<std::string> registerError;
        Status statusAfterRegister;
        Outcome expected;
        int registerCalls;
        std::optional<std::string> intentAfter;
    };
    const Case cases[] = {
        {"no intent, not registered",
         std::nullopt,
         Status::notRegistered,
         true,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         std::nullopt},
        {"no intent, enabled: adopted",
         std::nullopt,
         Status::enabled,
         false,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "enabled"},
        {"unrecognised intent, enabled: adopted",
         "Enabled",
         Status::enabled,
         false,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "enabled"},
        {"unrecognised intent, not registered",
         "Enabled",
         Status::notRegistered,
         true,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "Enabled"},
        {"disabled, still enabled: never unregisters",
         "disabled",
         Status::enabled,
         true,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "disabled"},
        {"disabled, not registered",
         "disabled",
         Status::notRegistered,
         true,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "disabled"},
        {"enabled, enabled",
         "enabled",
         Status::enabled,
         true,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "enabled"},
        {"enabled, not found, no bundle",
         "enabled",
         Status::notFound,
         false,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "enabled"},
        {"enabled, needs approval, no bundle",
         "enabled",
         Status::requiresApproval,
         false,
         {},
         Status::enabled,
         Outcome::unchanged(),
         0,
         "enabled"},
        {"enabled, needs approval",
         "enabled",
         Status::requiresApproval,
         true,
         {},
         Status::enabled,
         Outcome::needsApproval(),
         0,
         "enabled"},
        {"enabled, lost: registered again",
         "enabled",
         Status::notRegistered,
         true,
         {},
         Status::enabled,
         Outcome::reRegistered(),
         1,
         "enabled"},
        {"enabled, not found: registered again",
         "enabled",
         Status::notFound,
         true,
         {},
         Status::enabled,
         Outcome::reRegistered(),
         1,
         "enabled"},
        {"enabled, registered but awaits approval",
         "enabled",
         Status::notRegistered,
         true,
         {},
         Status::requiresApproval,
         Outcome::needsApproval(),
         1,
         "enabled"},
        {"enabled, register fails", "enabled", Status::notFound, true,
         "autostart folder is read-only", Status::enabled,
         Outcome::failed("autostart folder is read-only"), 1, "enabled"},
    };
    // Each case runs on its own SimDesktop installed as the process's platform, so call counts and
    // user defaults start empty instead of carrying over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop fresh;
        Platform platform = fresh.platform();
        AppEnvironment::install(platform);
        SimLoginService& sim = fresh.loginService();
        sim.currentStatus = c.status;
        sim.appBundle = c.appBundle;
        sim.registerError = c.registerError;
        sim.statusAfterRegister = c.statusAfterRegister;
        if (c.intent) {
            fresh.userDefaults().setString(kIntentKey, *c.intent);
        }

        // reconcile both returns an outcome and may rewrite the stored intent, so each is checked
        // per case.
        EXPECT_EQ(LoginItem::reconcile(), c.expected);
        EXPECT_EQ(sim.registerCalls(), c.registerCalls);
        // No case unregisters, not even a disabled intent meeting an enabled status.
        EXPECT_EQ(sim.unregisterCalls(), 0);
        EXPECT_EQ(fresh.userDefaults().stringForKey(kIntentKey), c.intentAfter);
    }
    // The last case's desktop and platform end with the loop body, so the fixture's own platform
    // is installed again before the test ends.
    AppEnvironment::install(this->platform);
}

// set(true) checks for an app bundle before calling register, so the refusal leaves no register
// call and no stored intent.
TEST_F(LoginItemTest, EnablingOutsideAnInstalledApplicationIsRefused) {
    service().appBundle = false;
    try {
        LoginItem::set(true);
        // Reached only if set returns instead of throwing.
        FAIL() << "no error";
    } catch (const LoginItem::NotAnAppBundle& error) {
        EXPECT_STREQ(error.what(),
                     "refusing to register a login item: the program's location cannot be "
                     "started at login");
    }
    EXPECT_EQ(service().registerCalls(), 0);
    EXPECT_EQ(storedIntent(), std::nullopt);
}

// The intent is written only after the service call returns: a failed unregister and a failed
// register both leave the previous stored value.
TEST_F(LoginItemTest, SetStoresTheIntentOnlyWhenTheServiceSucceeds) {
    service().appBundle = true;
    LoginItem::set(true);
    EXPECT_EQ(service().registerCalls(), 1);
    EXPECT_EQ(service().currentStatus, SMAppServiceStatus::enabled);
    EXPECT_EQ(storedIntent(), "enabled");

    service().unregisterError = "permission denied";
    try {
        LoginItem::set(false);
        FAIL() << "no error";
    } catch (const LoginItem::ServiceError& error) {
        EXPECT_STREQ(error.what(), "permission denied");
    }
    EXPECT_EQ(storedIntent(), "enabled");

    // Disabling needs no installed application.
    service().unregisterError.reset();
    service().appBundle = false;
    LoginItem::set(false);
    // Two calls: the unregister that threw is counted along with the one that succeeded.
    EXPECT_EQ(service().unregisterCalls(), 2);
    EXPECT_EQ(storedIntent(), "disabled");

    service().appBundle = true;
    service().registerError = "no autostart folder";
    EXPECT_THROW(LoginItem::set(true), LoginItem::ServiceError);
    EXPECT_EQ(storedIntent(), "disabled");
}

// With no earlier intent, a failed register leaves the key absent rather than storing "disabled".
TEST_F(LoginItemTest, FailedFirstRegistrationLeavesNoIntent) {
    service().appBundle = true;
    service().registerError = "no autostart folder";
    EXPECT_THROW(LoginItem::set(true), LoginItem::ServiceError);
    EXPECT_FALSE(desktop.userDefaults().object(kIntentKey).has_value());
}

}  // namespace
}  // namespace tessarine
