// SimDisplays: screens and display facts from the desktop's displays.
#include "Platform/Sim/SimDisplays.h"

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

namespace {

// A fact of the attached display, else the zero value of a display that is not
// there (as CoreGraphics answers for an unknown display id).
template <typename T>
T factOf(SimDesktop& desktop, CGDirectDisplayID display, T SimDisplay::*fact) {
    // An id missing from the desktop's display list gives null here, so every fact of an unknown
    // display reads as zero or false.
    const SimDisplay* found = desktop.display(display);
    // The member pointer picks which field to read, so one helper serves the builtin, vendor,
    // model, serial and pixel-size queries.
    return found != nullptr ? found->*fact : T{};
}

}  // namespace

// One screen per desktop display, in the desktop's order, so the primary display comes first.
std::vector<NSScreen> SimDisplays::screens() {
    std::vector<NSScreen> result;
    for (const SimDisplay& display : desktop_.displays()) {
        PlatformValue::Dictionary description;
        // A display scripted with hasScreenNumber false yields an empty device description.
        if (display.hasScreenNumber) {
            description.emplace(std::string(kNSScreenNumberKey),
                                PlatformValue::integer(display.id));
        }
        // A display with no visibleFrame reports its full frame as the visible one.
        result.push_back(NSScreen{display.frame, display.visibleFrame.value_or(display.frame),
                                  PlatformValue::dictionary(std::move(description)), display.name});
    }
    return result;
}

bool SimDisplays::CGDisplayIsBuiltin(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::builtIn);
}

std::uint32_t SimDisplays::CGDisplayVendorNumber(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::vendor);
}

std::uint32_t SimDisplays::CGDisplayModelNumber(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::model);
}

std::uint32_t SimDisplays::CGDisplaySerialNumber(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::serial);
}

std::size_t SimDisplays::CGDisplayPixelsWide(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::pixelsWide);
}

std::size_t SimDisplays::CGDisplayPixelsHigh(CGDirectDisplayID display) {
    return factOf(desktop_, display, &SimDisplay::pixelsHigh);
}

// The serial rises once per noteConfigurationChanged call and is sent as text; after two display
// changes in the same session the stamp is the session with "2".
DisplayConfigurationStamp SimDisplays::configurationStamp() {
    return DisplayConfigurationStamp{session_, std::to_string(configurationSerial_)};
}

CGError SimDisplays::CGDisplayRegisterReconfigurationCallback(
    CGDisplayReconfigurationCallBack callback, void* userInfo) {
    // Registering the same callback twice makes every report reach it twice.
    callbacks_.emplace_back(std::move(callback), userInfo);
    return kCGErrorSuccess;
}

void SimDisplays::addScreenParametersObserver(ScreenParametersObserver observer) {
    screenObservers_.push_back(std::move(observer));
}

void SimDisplays::postReconfiguration(CGDirectDisplayID display,
                                      CGDisplayChangeSummaryFlags flags) {
    // Each callback gets its own block, queued in registration order on the main queue; nothing
    // runs until the test runs the scheduler.
    for (const auto& [callback, userInfo] : callbacks_) {
        desktop_.scheduler().mainQueue()->async(
            [callback, userInfo, display, flags] { callback(display, flags, userInfo); });
    }
}

void SimDisplays::postScreenParametersChanged() {
    // Observers are copied into their blocks, so later registrations do not reach reports already
    // queued.
    for (const auto& observer : screenObservers_) {
        desktop_.scheduler().mainQueue()->async([observer] { observer(); });
    }
}

}  // namespace tessarine
