// Displays on X11: screens are RandR monitors (primary first) in the
// bottom-left global system, display ids are the monitors' name atoms, and
// the hardware facts come from the EDID of each monitor's output.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/Displays.h"
#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Reads are safe from any thread (screens() included, though callers keep it
// on the main thread). The connection and the main queue must outlive it.
class X11Displays : public Displays {
  public:
    X11Displays(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue);

    std::vector<NSScreen> screens() override;
    bool CGDisplayIsBuiltin(CGDirectDisplayID display) override;
    std::uint32_t CGDisplayVendorNumber(CGDirectDisplayID display) override;
    std::uint32_t CGDisplayModelNumber(CGDirectDisplayID display) override;
    std::uint32_t CGDisplaySerialNumber(CGDirectDisplayID display) override;
    std::size_t CGDisplayPixelsWide(CGDirectDisplayID display) override;
    std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display) override;
    // RandR's configuration timestamps, and the server instance's token with
    // the login's session id (X11DisplayStamp).
    DisplayConfigurationStamp configurationStamp() override;
    CGError CGDisplayRegisterReconfigurationCallback(CGDisplayReconfigurationCallBack callback,
                                                     void* userInfo) override;
    void addScreenParametersObserver(ScreenParametersObserver observer) override;

    // Fed by the event thread when the monitor list changed (any thread):
    // the callbacks and observers run on the main queue.
    void monitorsChanged(const std::vector<X11Monitor>& before,
                         const std::vector<X11Monitor>& after);

    // Fed by the event thread when the work area changed (any thread): the
    // screens' visible frames changed, not the displays, so only the
    // screen-parameters observers run (on the main queue).
    void visibleFramesChanged();

    // The screens of these monitors, with the work area (root coordinates)
    // cut out of each visible frame.
    static std::vector<NSScreen> screensOf(const std::vector<X11Monitor>& monitors,
                                           const std::optional<Rect>& workarea);

    // A monitor's area (root coordinates) less what the work area leaves out;
    // the whole monitor when the work area misses it.
    static Rect usableArea(const Rect& monitor, const std::optional<Rect>& workarea);

  private:
    std::optional<X11Monitor> monitor(CGDirectDisplayID display);

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    // "XDG_SESSION_ID" as this process found it: a new login on a server
    // that outlived the last one is a new session all the same.
    const std::string loginSession_;
    std::mutex mutex_;
    std::vector<std::pair<CGDisplayReconfigurationCallBack, void*>> callbacks_;
    std::vector<ScreenParametersObserver> observers_;
};

}  // namespace tessarine
