/*
 * Reads and writes the profile retention period as its raw string in the user defaults. A missing
 * key and a text fromRawValue rejects both read as the default period, and the rejected text stays
 * stored.
 */
#include "TessarineApp/System/RetentionSettings.h"

#include <string>
#include <string_view>

#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine::RetentionSettings {

namespace {
constexpr std::string_view kRetentionPeriodKey = "profiles.retentionPeriod";
}

RetentionPeriod stored() {
    const auto text = AppEnvironment::platform().userDefaults.stringForKey(kRetentionPeriodKey);
    if (!text) {
        return RetentionPeriod::defaultPeriod();
    }
    return RetentionPeriod::fromRawValue(*text).value_or(RetentionPeriod::defaultPeriod());
}

void setStored(RetentionPeriod period) {
    AppEnvironment::platform().userDefaults.setString(kRetentionPeriodKey,
                                                      std::string(period.rawValue()));
}

}  // namespace tessarine::RetentionSettings
