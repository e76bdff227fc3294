// The retention period the user chose for profiles that are no longer used,
// kept in the user defaults under "profiles.retentionPeriod".
#pragma once

#include "TessarineCore/Rules/RetentionPeriod.h"

namespace tessarine::RetentionSettings {

// The stored period; `month` when absent or unrecognised (an unrecognised
// text is left in place). Main thread.
RetentionPeriod stored();

// Stores the period's raw value. Main thread.
void setStored(RetentionPeriod period);

}  // namespace tessarine::RetentionSettings
