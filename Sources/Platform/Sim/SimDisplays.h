// The simulated displays and screens, read from the desktop's display list;
// reconfiguration reports go out through the main queue.
#pragma once

#include <utility>
#include <vector>

#include "Platform/Displays.h"

namespace tessarine {

class SimDesktop;

class SimDisplays final : public Displays {
  public:
    explicit SimDisplays(SimDesktop& desktop) : desktop_(desktop) {}

    std::vector<NSScreen> screens() override;
    bool CGDisplayIsBuiltin(CGDirectDisplayID display) override;
    std::uint32_t CGDisplayVendorNumber(CGDirectDisplayID display) override;
    std::uint32_t CGDisplayModelNumber(CGDirectDisplayID display) override;
    std::uint32_t CGDisplaySerialNumber(CGDirectDisplayID display) override;
    std::size_t CGDisplayPixelsWide(CGDirectDisplayID display) override;
    std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display) override;
    CGError CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback,
                                                     void* userInfo) override;
    void addScreenParametersObserver(ScreenParametersObserver observer) override;

    // For the desktop: queues one reconfiguration report to every callback.
    void postReconfiguration(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags);
    // For the desktop: queues the screen-parameters-changed notification.
    void postScreenParametersChanged();

  private:
    SimDesktop& desktop_;
    std::vector<std::pair<CGDisplayReconfigurationCallBack, void*>> callbacks_;
    std::vector<ScreenParametersObserver> screenObservers_;
};

}  // namespace tessarine
