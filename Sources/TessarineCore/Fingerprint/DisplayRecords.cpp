// Display rows with an ordinal for each identical display after the first.
#include "TessarineCore/Fingerprint/DisplayRecords.h"

#include <map>
#include <string>

#include "TessarineCore/Fingerprint/MonitorFingerprint.h"
#include "TessarineCore/Model/CanonicalText.h"

namespace tessarine::DisplayRecords {

std::vector<DisplayConfigInput> inputs(const std::vector<DisplayInfo>& displays) {
    // Rows are sized up front so each row sits at its display's input position, while ordinals
    // follow canonical order.
    std::vector<DisplayConfigInput> rows(displays.size());
    std::map<std::string, int> seen;
    for (const std::size_t i : MonitorFingerprint::canonicalOrder(displays)) {
        const DisplayInfo& display = displays[i];
        // Counted by canonical text, so identities that compare equal share one count, but the
        // suffix goes on the display's own spelling. For example, three displays "A" at x 0, 1920
        // and 3840 become "A", "A#2" and "A#3".
        const int ordinal = ++seen[canonicalText(display.identity)];
        DisplayConfigInput& row = rows[i];
        row.displayIdentity =
            ordinal == 1 ? display.identity : display.identity + "#" + std::to_string(ordinal);
        row.name = display.name;
        row.resolution = Size{static_cast<double>(display.widthPixels),
                              static_cast<double>(display.heightPixels)};
        row.origin =
            Point{static_cast<double>(display.originX), static_cast<double>(display.originY)};
        // Rotation is always recorded as 0.
        row.rotation = 0;
    }
    return rows;
}

}  // namespace tessarine::DisplayRecords
