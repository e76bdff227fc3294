// CaptureWatchdog: the tick timer, the verdict and its escalation, the
// heartbeat and the notification.
#include "TessarineApp/Capture/CaptureWatchdog.h"

#include "TessarineApp/Capture/CaptureEngine.h"

namespace tessarine {

std::shared_ptr<CaptureWatchdog> CaptureWatchdog::create(
    std::shared_ptr<CaptureEngine> captureEngine, WindowSystemProviding& windowSystem,
    CaptureHealthEvaluator evaluator, HealthCallback onHealthChange, UserDefaults& defaults,
    Accessibility& accessibility, Workspace& workspace, WindowList& windowList,
    UserNotificationCenter& notifications, Dispatch& dispatch, Clock& clock) {
    return std::make_shared<CaptureWatchdog>(Passkey{}, std::move(captureEngine), windowSystem,
                                             std::move(evaluator), std::move(onHealthChange),
                                             defaults, accessibility, workspace, windowList,
                                             notifications, dispatch, clock);
}

CaptureWatchdog::CaptureWatchdog(Passkey, std::shared_ptr<CaptureEngine> captureEngine,
                                 WindowSystemProviding& windowSystem,
                                 CaptureHealthEvaluator evaluator, HealthCallback onHealthChange,
                                 UserDefaults& defaults, Accessibility& accessibility,
                                 Workspace& workspace, WindowList& windowList,
                                 UserNotificationCenter& notifications, Dispatch& dispatch,
                                 Clock& clock)
    : captureEngine_(std::move(captureEngine)),
      windowSystem_(windowSystem),
      onHealthChange_(std::move(onHealthChange)),
      defaults_(defaults),
      accessibility_(accessibility),
      workspace_(workspace),
      windowList_(windowList),
      notifications_(notifications),
      dispatch_(dispatch),
      clock_(clock),
      queue_(dispatch.makeSerialQueue("org.tessarine.watchdog", QualityOfService::utility)),
      evaluator_(std::move(evaluator)) {}

CaptureWatchdog::~CaptureWatchdog() = default;

std::optional<Date> CaptureWatchdog::storedLastHealthyCaptureAt(UserDefaults& defaults) {
    return defaults.dateForKey(lastHealthyCaptureAtKey);
}

std::optional<Date> CaptureWatchdog::lastHealthyCaptureAt() const {
    return storedLastHealthyCaptureAt(defaults_);
}

void CaptureWatchdog::start() {}

std::string_view toString(CaptureWatchdog::Health health) {
    switch (health) {
        case CaptureWatchdog::Health::healthy:
            return "healthy";
        case CaptureWatchdog::Health::recovering:
            return "recovering";
        case CaptureWatchdog::Health::blindPermission:
            return "blindPermission";
        case CaptureWatchdog::Health::blindObservers:
            return "blindObservers";
    }
    return "healthy";
}

}  // namespace tessarine
