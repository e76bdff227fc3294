// The taskbar switch and the retention setting, as stored in the user
// defaults and applied to the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/SimDesktopFixture.h"
#include "TessarineApp/System/DockPresence.h"
#include "TessarineApp/System/RetentionSettings.h"

namespace tessarine {
namespace {

using DockPresenceTest = SimDesktopFixture;
using RetentionSettingsTest = SimDesktopFixture;

// Each setShowInDock call applies a policy (regular for true, accessory for false) and posts one
// activation, even when it repeats the stored value, so three calls leave three policy changes and
// an activation count of three.
TEST_F(DockPresenceTest, EverySetStoresAppliesThePolicyAndThenActivates) {
    // A fresh desktop stores nothing under the switch, which reads as off.
    EXPECT_FALSE(DockPresence::showInDock());

    DockPresence::setShowInDock(true);
    EXPECT_TRUE(DockPresence::showInDock());
    EXPECT_EQ(desktop.workspace().activationPolicy(), ActivationPolicy::regular);
    // Activation is posted to the main queue, after the policy change.
    EXPECT_EQ(desktop.workspace().activationCount(), 0);
    // runUntilIdle drains the main queue, which is when the posted activation runs and is counted.
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.workspace().activationCount(), 1);

    // The same value again is applied again.
    DockPresence::setShowInDock(true);
    desktop.runUntilIdle();
    EXPECT_EQ(desktop.workspace().activationCount(), 2);

    DockPresence::setShowInDock(false);
    desktop.runUntilIdle();
    EXPECT_FALSE(DockPresence::showInDock());
    EXPECT_EQ(desktop.workspace().policyChanges(),
              (std::vector<ActivationPolicy>{ActivationPolicy::regular, ActivationPolicy::regular,
                                             ActivationPolicy::accessory}));
    EXPECT_EQ(desktop.workspace().activationCount(), 3);
}

// Matching is exact: "Week" differs only in case and reads as month, as do "year", the empty
// string and an integer value. The unchanged stored string shows that stored() does not rewrite
// what it cannot read.
TEST_F(RetentionSettingsTest, AbsentOrUnrecognisedReadsAsMonthAndIsLeftInPlace) {
    EXPECT_EQ(RetentionSettings::stored(), RetentionPeriod::month);
    for (const char* text : {"year", "", "Week"}) {
        desktop.userDefaults().setString("profiles.retentionPeriod", text);
        EXPECT_EQ(RetentionSettings::stored(), RetentionPeriod::month) << text;
        EXPECT_EQ(desktop.userDefaults().stringForKey("profiles.retentionPeriod"), text);
    }
    desktop.userDefaults().set("profiles.retentionPeriod", PlatformValue::integer(7));
    EXPECT_EQ(RetentionSettings::stored(), RetentionPeriod::month);
}

TEST_F(RetentionSettingsTest, EveryPeriodRoundTripsAsItsRawValue) {
    // Every period's raw value is what setStored writes and what stored() parses back to that same
    // period.
    for (const RetentionPeriod period : RetentionPeriod::allCases()) {
        RetentionSettings::setStored(period);
        EXPECT_EQ(desktop.userDefaults().stringForKey("profiles.retentionPeriod"),
                  std::string(period.rawValue()));
        EXPECT_EQ(RetentionSettings::stored(), period);
    }
}

}  // namespace
}  // namespace tessarine
