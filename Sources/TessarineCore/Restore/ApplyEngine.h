// The restore engine: puts the saved windows of one profile back where they
// were, fitted onto today's screens and moved to their saved Spaces, and
// reports what it did. It reads the store but never writes to it, and never
// logs; the runtime decides when to restore and what to do with the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Model/SpaceProviding.h"
#include "TessarineCore/Model/WindowSystemProviding.h"
#include "TessarineCore/Restore/ApplyResult.h"
#include "TessarineCore/Rules/CaptureFilter.h"

namespace tessarine {

class SQLiteStore;

// Created once at set-up and kept for the life of the process. Holds
// references only: the store and the providers must outlive the engine, and a
// null `spaceProvider` means Spaces are left alone. Keeps no state between
// calls; called on the runtime's serial apply queue, so restores never overlap.
class ApplyEngine {
  public:
    ApplyEngine(SQLiteStore& store, WindowSystemProviding& windowSystem,
                SpaceProviding* spaceProvider);

    // Restores the profile of `fingerprint` onto `screens` (listed as the
    // live-display code lists them). Windows of `skippingBundleIds` are left
    // alone in this run; `onlyKeys`, when present, limits the restore to the
    // saved windows with those window keys (an empty set restores nothing).
    // A fingerprint without profile gives the all-zero result without calling
    // a provider. Throws the store's errors unchanged; whatever the providers
    // refuse is counted in the result, never thrown or retried.
    ApplyResult applyProfile(const std::string& fingerprint, const BundleIdSet& skippingBundleIds,
                             const std::optional<BundleIdSet>& onlyKeys,
                             const std::vector<ScreenArea>& screens);

  private:
    struct Observation {
        std::int64_t runningNeededCount = 0;
        std::vector<ObservedWindow> windows;
        std::vector<std::string> observedByApp;
    };

    // Asks for the running applications once and reads the windows only of
    // those that own a considered saved window: window reads are the slow part
    // of a restore.
    Observation observeWindows(const std::vector<WindowState>& savedStates);

    // Moves a paired window to its saved Space; false when the provider refused.
    bool restoreSpace(const WindowState& saved, const ObservedWindow& live);

    SQLiteStore& store_;
    WindowSystemProviding& windowSystem_;
    SpaceProviding* spaceProvider_;
};

}  // namespace tessarine
