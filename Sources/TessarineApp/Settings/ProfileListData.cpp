// Reading the Profiles pane's data, each part on its own so that one failing
// read leaves the others.
#include "TessarineApp/Settings/ProfileListData.h"

#include <exception>

namespace tessarine {

ProfileListData readProfileList(const SQLiteStore& store, const std::set<RowId>& windowsOf) {
    ProfileListData data;
    data.windowsOf = windowsOf;
    try {
        data.stamp = store.changeStamp();
    } catch (const std::exception&) {
        // Without a stamp the next refresh reads again.
    }
    try {
        data.profiles = store.allProfiles();
    } catch (const std::exception&) {
        data.profiles.clear();
    }
    try {
        data.displays = store.allDisplayConfigs();
    } catch (const std::exception&) {
        data.displays.clear();
    }
    if (!windowsOf.empty()) {
        const std::vector<RowId> ids(windowsOf.begin(), windowsOf.end());
        try {
            data.windows = store.windowStates(ids);
        } catch (const std::exception&) {
            data.windows.clear();
        }
    }
    return data;
}

}  // namespace tessarine
