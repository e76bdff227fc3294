// The simulated displays and screens, read from the desktop's display list;
// reconfiguration reports go out through the main queue.
#pragma once

#include <cstdint>
#include <string>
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
    // The session as set, and a serial of the desktop's display changes.
    DisplayConfigurationStamp configurationStamp() override;
    CGError CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback,
                                                     void* userInfo) override;
    void addScreenParametersObserver(ScreenParametersObserver observer) override;

    // For the desktop: queues one reconfiguration report to every callback.
    void postReconfiguration(CGDirectDisplayID display, CGDisplayChangeSummaryFlags flags);
    // For the desktop: queues the screen-parameters-changed notification.
    void postScreenParametersChanged();
    // For the desktop: the display configuration changed (its stamp moves on).
    void noteConfigurationChanged() { ++configurationSerial_; }

    // A new display server session (a new login, a server restarted): the
    // stamp's session becomes `session`.
    void setSession(std::string session) { session_ = std::move(session); }

  private:
    SimDesktop& desktop_;
    std::vector<std::pair<CGDisplayReconfigurationCallBack, void*>> callbacks_;
    std::vector<ScreenParametersObserver> screenObservers_;
    std::string session_ = "sim-session";
    std::uint64_t configurationSerial_ = 0;
};

}  // namespace tessarine
