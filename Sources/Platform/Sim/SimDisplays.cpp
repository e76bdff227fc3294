// SimDisplays: screens and display facts from the desktop's displays.
#include "Platform/Sim/SimDisplays.h"

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

std::vector<NSScreen> SimDisplays::screens() {
    std::vector<NSScreen> result;
    for (const SimDisplay& display : desktop_.displays()) {
        PlatformValue::Dictionary description;
        if (display.hasScreenNumber) {
            description.emplace(std::string(kNSScreenNumberKey),
                                PlatformValue::integer(display.id));
        }
        result.push_back(NSScreen{display.frame, display.visibleFrame.value_or(display.frame),
                                  PlatformValue::dictionary(std::move(description)), display.name});
    }
    return result;
}

bool SimDisplays::CGDisplayIsBuiltin(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr && found->builtIn;
}

std::uint32_t SimDisplays::CGDisplayVendorNumber(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr ? found->vendor : 0;
}

std::uint32_t SimDisplays::CGDisplayModelNumber(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr ? found->model : 0;
}

std::uint32_t SimDisplays::CGDisplaySerialNumber(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr ? found->serial : 0;
}

std::size_t SimDisplays::CGDisplayPixelsWide(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr ? found->pixelsWide : 0;
}

std::size_t SimDisplays::CGDisplayPixelsHigh(CGDirectDisplayID display) {
    const SimDisplay* found = desktop_.display(display);
    return found != nullptr ? found->pixelsHigh : 0;
}

CGError SimDisplays::CGDisplayRegisterReconfigurationCallback(
    CGDisplayReconfigurationCallBack callback, void* userInfo) {
    callbacks_.emplace_back(std::move(callback), userInfo);
    return kCGErrorSuccess;
}

void SimDisplays::addScreenParametersObserver(ScreenParametersObserver observer) {
    screenObservers_.push_back(std::move(observer));
}

void SimDisplays::postReconfiguration(CGDirectDisplayID display,
                                      CGDisplayChangeSummaryFlags flags) {
    for (const auto& [callback, userInfo] : callbacks_) {
        desktop_.scheduler().mainQueue()->async(
            [callback, userInfo, display, flags] { callback(display, flags, userInfo); });
    }
}

void SimDisplays::postScreenParametersChanged() {
    for (const auto& observer : screenObservers_) {
        desktop_.scheduler().mainQueue()->async([observer] { observer(); });
    }
}

}  // namespace tessarine
