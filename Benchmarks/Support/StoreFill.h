// Years of profiles written straight into a migrated store file, in one raw
// transaction: saving tens of thousands of windows one by one through the
// store would spend minutes in fsync.
#pragma once

#include <string>

namespace tessarine::test {

struct StoreFill {
    int profiles = 0;
    int windowsPerProfile = 0;
    // Every `pinnedEvery`-th profile is pinned, the first among them.
    int pinnedEvery = 10;
    // Profile p was created and last used at firstUsedAt + p * usedAtStep.
    double firstUsedAt = 0;
    double usedAtStep = 1;
    // Each profile gets one display row.
    bool withDisplay = false;
};

// Each profile's windows belong to ten applications, ten windows of each at
// most. Throws std::runtime_error when the file cannot be written.
void fillStore(const std::string& path, const StoreFill& fill);

}  // namespace tessarine::test
