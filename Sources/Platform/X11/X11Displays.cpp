// RandR monitors as screens and displays, and their change reports.
#include "Platform/X11/X11Displays.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Platform/X11/X11DisplayStamp.h"
#include "Platform/X11/X11RootState.h"

namespace tessarine {

namespace {

// Read once, in the constructor; yields an empty string when XDG_SESSION_ID is unset, so the stamp
// then carries only the server token.
std::string environmentLoginSession() {
    const char* value = std::getenv("XDG_SESSION_ID");
    return value != nullptr ? value : "";
}

}  // namespace

X11Displays::X11Displays(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue)
    : connection_(connection),
      mainQueue_(std::move(mainQueue)),
      loginSession_(environmentLoginSession()) {}

std::vector<NSScreen> X11Displays::screensOf(const std::vector<X11Monitor>& monitors,
                                             const std::optional<Rect>& workarea) {
    std::vector<NSScreen> screens;
    // No monitors gives no screens; the flip below needs a first monitor.
    if (monitors.empty()) {
        return screens;
    }
    // Window coordinates are root coordinates whichever monitor is primary,
    // so that making another monitor primary (the same arrangement, the same
    // profile) shifts no saved frame. The live-display code flips these frames
    // against the first screen's height; built this way, its flip gives back
    // root coordinates.
    const double flipHeight = monitors.front().area.height;
    const auto flipped = [flipHeight](const Rect& root) {
        return Rect{root.x, flipHeight - (root.y + root.height), root.width, root.height};
    };
    for (const X11Monitor& monitor : monitors) {
        // The visible frame is cut to the work area in root coordinates first, then flipped with
        // the same height as the full frame.
        const Rect visible = usableArea(monitor.area, workarea);
        PlatformValue::Dictionary description{
            {std::string(kNSScreenNumberKey), PlatformValue::integer(monitor.nameAtom)}};
        // The EDID product name is preferred; the RandR monitor name is used when there is no EDID
        // or its product name is empty.
        std::string name = monitor.edid && !monitor.edid->productName.empty()
                               ? monitor.edid->productName
                               : monitor.name;
        screens.push_back(NSScreen{flipped(monitor.area), flipped(visible),
                                   PlatformValue::dictionary(std::move(description)),
                                   std::move(name)});
    }
    return screens;
}

// Example: the monitor {0,0,1920,1080} and the work area {0,30,1920,1050} give {0,30,1920,1050}. A
// second monitor at x 1920 misses that work area and keeps its whole area.
Rect X11Displays::usableArea(const Rect& monitor, const std::optional<Rect>& workarea) {
    if (workarea) {
        const Rect inside = monitor.intersection(*workarea);
        if (!inside.isEmpty()) {
            return inside;
        }
    }
    return monitor;
}

std::vector<NSScreen> X11Displays::screens() {
    // Each call queries RandR and reads the root state again; nothing is cached between calls.
    const std::vector<X11Monitor> monitors = RandrMonitors::query(connection_);
    return screensOf(monitors, X11RootState::read(connection_).workarea);
}

// Each lookup runs a fresh RandR query. It yields nullopt when no current monitor carries that
// atom, which is why every accessor below answers false or 0 for an unknown display.
std::optional<X11Monitor> X11Displays::monitor(CGDirectDisplayID display) {
    for (X11Monitor& monitor : RandrMonitors::query(connection_)) {
        if (monitor.nameAtom == display) {
            return std::move(monitor);
        }
    }
    return std::nullopt;
}

bool X11Displays::CGDisplayIsBuiltin(CGDirectDisplayID display) {
    const auto found = monitor(display);
    return found && found->builtIn;
}

std::uint32_t X11Displays::CGDisplayVendorNumber(CGDirectDisplayID display) {
    const auto found = monitor(display);
    return found && found->edid ? found->edid->vendor : 0;
}

std::uint32_t X11Displays::CGDisplayModelNumber(CGDirectDisplayID display) {
    const auto found = monitor(display);
    return found && found->edid ? found->edid->model : 0;
}

std::uint32_t X11Displays::CGDisplaySerialNumber(CGDirectDisplayID display) {
    const auto found = monitor(display);
    return found && found->edid ? found->edid->serial : 0;
}

std::size_t X11Displays::CGDisplayPixelsWide(CGDirectDisplayID display) {
    const auto found = monitor(display);
    // The monitor area's width is truncated to whole pixels.
    return found ? static_cast<std::size_t>(found->area.width) : 0;
}

std::size_t X11Displays::CGDisplayPixelsHigh(CGDirectDisplayID display) {
    const auto found = monitor(display);
    return found ? static_cast<std::size_t>(found->area.height) : 0;
}

DisplayConfigurationStamp X11Displays::configurationStamp() {
    return X11DisplayStamp::read(connection_, loginSession_);
}

CGError X11Displays::CGDisplayRegisterReconfigurationCallback(
    CGDisplayReconfigurationCallBack callback, void* userInfo) {
    std::lock_guard lock(mutex_);
    callbacks_.emplace_back(std::move(callback), userInfo);
    return kCGErrorSuccess;
}

void X11Displays::addScreenParametersObserver(ScreenParametersObserver observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

void X11Displays::visibleFramesChanged() {
    std::vector<ScreenParametersObserver> observers;
    {
        std::lock_guard lock(mutex_);
        // The lock is held only while copying. The observers then run on the main queue without
        // it. One added after this copy is not run for this change.
        observers = observers_;
    }
    mainQueue_->async([observers = std::move(observers)] {
        for (const auto& observer : observers) {
            observer();
        }
    });
}

void X11Displays::monitorsChanged(const std::vector<X11Monitor>& before,
                                  const std::vector<X11Monitor>& after) {
    // Sets collapse duplicate name atoms and order ids for the reports below.
    std::set<CGDirectDisplayID> old;
    std::set<CGDirectDisplayID> now;
    for (const X11Monitor& monitor : before) {
        old.insert(monitor.nameAtom);
    }
    for (const X11Monitor& monitor : after) {
        now.insert(monitor.nameAtom);
    }
    // One report with the begin flag, then one per display with its outcome.
    std::vector<std::pair<CGDirectDisplayID, CGDisplayChangeSummaryFlags>> reports;
    // The begin report names the new first monitor, or 0 when no monitor remains.
    reports.emplace_back(after.empty() ? 0 : after.front().nameAtom,
                         kCGDisplayBeginConfigurationFlag);
    // Example: before {A,B}, after {B,C}. The reports are: begin, A removed, then B with flags 0
    // and C added.
    for (const CGDirectDisplayID id : old) {
        if (!now.contains(id)) {
            reports.emplace_back(id, kCGDisplayRemoveFlag);
        }
    }
    for (const CGDirectDisplayID id : now) {
        // A display present both before and after gets flags 0, even when its area changed.
        reports.emplace_back(id, old.contains(id) ? 0 : kCGDisplayAddFlag);
    }
    std::vector<std::pair<CGDisplayReconfigurationCallBack, void*>> callbacks;
    std::vector<ScreenParametersObserver> observers;
    {
        std::lock_guard lock(mutex_);
        callbacks = callbacks_;
        observers = observers_;
    }
    // Every report reaches every callback, in report order, before any screen-parameters observer
    // runs, all within one main-queue task.
    mainQueue_->async([callbacks = std::move(callbacks), observers = std::move(observers),
                       reports = std::move(reports)] {
        for (const auto& [display, flags] : reports) {
            for (const auto& [callback, userInfo] : callbacks) {
                callback(display, flags, userInfo);
            }
        }
        for (const auto& observer : observers) {
            observer();
        }
    });
}

}  // namespace tessarine
