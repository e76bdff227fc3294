// The rows that record an arrangement of displays in its profile.
#pragma once

#include <vector>

#include "TessarineCore/Model/Records.h"

namespace tessarine::DisplayRecords {

// One row per display, in the order given. A profile keeps one row per display
// identity, and identical displays (two monitors of one model with one EDID,
// two outputs without any) share theirs: each such display after the first, in
// the fingerprint's order (by origin), is recorded as its ordinal among them,
// "identity#2", "identity#3", ... The first keeps the bare identity, so a row
// recorded before stays the same display's, and the fingerprint, which reads
// the displays themselves, does not change. Stateless.
std::vector<DisplayConfigInput> inputs(const std::vector<DisplayInfo>& displays);

}  // namespace tessarine::DisplayRecords
