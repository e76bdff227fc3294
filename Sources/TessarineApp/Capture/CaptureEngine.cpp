// CaptureEngine: observers, the event handling on the capture queue, the flush
// and the snapshots of unsaved windows.
#include "TessarineApp/Capture/CaptureEngine.h"

#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

namespace {

constexpr double kQuietPeriodSeconds = 0.6;
constexpr double kMaxStalenessSeconds = 5.0;
constexpr double kJitterTolerancePoints = 2.0;

}  // namespace

std::shared_ptr<CaptureEngine> CaptureEngine::create(
    SQLiteStore& store, WindowSystemProviding& windowSystem, SpaceProviding* spaceProvider,
    Accessibility& accessibility, Workspace& workspace, Dispatch& dispatch, Clock& clock) {
    return std::make_shared<CaptureEngine>(Passkey{}, store, windowSystem, spaceProvider,
                                           accessibility, workspace, dispatch, clock);
}

CaptureEngine::CaptureEngine(Passkey, SQLiteStore& store, WindowSystemProviding& windowSystem,
                             SpaceProviding* spaceProvider, Accessibility& accessibility,
                             Workspace& workspace, Dispatch& dispatch, Clock& clock)
    : store_(store),
      windowSystem_(windowSystem),
      spaceProvider_(spaceProvider),
      accessibility_(accessibility),
      workspace_(workspace),
      dispatch_(dispatch),
      clock_(clock),
      queue_(dispatch.makeSerialQueue("org.tessarine.capture", QualityOfService::utility)),
      registrationQueue_(dispatch.makeSerialQueue("org.tessarine.capture.registration",
                                                  QualityOfService::userInitiated)),
      debouncer_(WindowMoveDebouncer::Seconds(kQuietPeriodSeconds),
                 WindowMoveDebouncer::Seconds(kMaxStalenessSeconds), kJitterTolerancePoints) {}

CaptureEngine::~CaptureEngine() = default;

void CaptureEngine::start(const std::string& /*fingerprint*/) {}
void CaptureEngine::suspend() {}
void CaptureEngine::snapshotUnsavedWindows(const std::string& /*fingerprint*/) {}
void CaptureEngine::rebuildObservers() {}

CaptureEngine::FramesByBundleId CaptureEngine::lastSeenFramesByBundleId() {
    return {};
}

BundleIdSet CaptureEngine::bundleIdsWithRecords(MonotonicTime /*since*/) {
    return {};
}

}  // namespace tessarine
