// What the Profiles pane shows, read from the profile store in a fixed number
// of queries whatever the number of profiles: the profiles with their counts,
// every profile's displays, and the windows of the profiles whose window list
// is open.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

struct ProfileListData {
    // Taken before the reads: a write after it gives the next stamp another
    // value. Absent when it could not be read.
    std::optional<SQLiteStore::ChangeStamp> stamp;
    // Pinned first, then most recently used.
    std::vector<ProfileSummary> profiles;
    std::map<RowId, std::vector<DisplayConfig>> displays;
    // Only of the profiles asked for; one without windows has no entry.
    std::map<RowId, std::vector<WindowState>> windows;
    // The profiles whose windows were asked for.
    std::set<RowId> windowsOf;
};

// Any thread (the store serializes its calls). A failing read empties only
// what it would have filled: the list, the displays, or the windows.
ProfileListData readProfileList(const SQLiteStore& store, const std::set<RowId>& windowsOf);

}  // namespace tessarine
