// SimDesktop: the scripted desktop model and the notifications its changes post.
#include "Platform/Sim/SimDesktop.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>

namespace tessarine {

namespace {

// Creates a unique folder with mkdtemp in the system temporary directory, or in /tmp when that
// directory cannot be found. On failure it returns an empty path, which the destructor then skips.
std::filesystem::path makeDataFolder() {
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / "tessarine-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// Builds the user-info dictionary that application notifications carry, holding the application
// under kNSWorkspaceApplicationKey.
PlatformValue applicationUserInfo(const RunningApplication& app) {
    return PlatformValue::dictionary(
        {{std::string(kNSWorkspaceApplicationKey), PlatformValue::application(app)}});
}

}  // namespace

// The pixel size is the frame size truncated to integers, so a frame 1440.5 wide reports 1440
// pixels. The name comes from the id; for example, id 3 gives "Display 3".
SimDisplay SimDisplay::make(CGDirectDisplayID id, const Rect& frame, std::uint32_t vendor,
                            std::uint32_t model, std::uint32_t serial) {
    SimDisplay display;
    display.id = id;
    display.name = "Display " + std::to_string(id);
    display.vendor = vendor;
    display.model = model;
    display.serial = serial;
    display.pixelsWide = static_cast<std::size_t>(frame.width);
    display.pixelsHigh = static_cast<std::size_t>(frame.height);
    display.frame = frame;
    return display;
}

SimWindow SimWindow::make(const Rect& frame, std::optional<std::string> title) {
    SimWindow window;
    window.frame = frame;
    window.title = std::move(title);
    return window;
}

SimApplication SimApplication::make(std::optional<std::string> bundleIdentifier, std::int32_t pid,
                                    ActivationPolicy policy) {
    SimApplication app;
    app.info.bundleIdentifier = std::move(bundleIdentifier);
    app.info.processIdentifier = pid;
    app.info.activationPolicy = policy;
    return app;
}

SimDisplay SimDisplay::placeholder(CGDirectDisplayID id) {
    // A 1920 by 1080 display at the origin with fixed vendor and model and no serial passed,
    // renamed to "Placeholder" instead of the id-based name.
    SimDisplay display = make(id, Rect{0, 0, 1920, 1080}, 1970170734, 1986622068);
    display.name = "Placeholder";
    return display;
}

// Each facility gets a reference to this desktop and answers from its state. The log and the
// notification center run on the scheduler, and resources_ uses the data folder made first.
SimDesktop::SimDesktop()
    : dataFolder_(makeDataFolder()),
      accessibility_(*this),
      skyLight_(*this),
      displaysFacility_(*this),
      windowList_(*this),
      workspace_(*this),
      log_(scheduler_),
      notifications_(scheduler_.mainQueue()),
      resources_(dataFolder_) {}

SimDesktop::~SimDesktop() {
    // Queued blocks may hold objects that call the facilities when released:
    // release them while the facilities still exist.
    scheduler_.discardPendingTasks();
    // Removal errors go into error_code, so the destructor does not throw.
    if (!dataFolder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(dataFolder_, error);
    }
}

Platform SimDesktop::platform() {
    // Platform is built from these members, and the scheduler fills two of its slots. It is usable
    // only while this desktop lives.
    return Platform{accessibility_, skyLight_,     displaysFacility_, windowList_,
                    workspace_,     scheduler_,    scheduler_,        userDefaults_,
                    log_,           loginService_, notifications_,    resources_};
}

// With notify, begin-configuration flags go out for every old display and every newly added one
// before the list changes. Remove and add flags follow after the change, then one
// screen-parameters notification. Example: old {1,2}, new {2,3} gives begin 1, begin 2, begin 3,
// then the swap, remove 1, add 3, and parameters changed. noteConfigurationChanged runs either
// way.
void SimDesktop::setDisplays(std::vector<SimDisplay> displays, bool notify) {
    std::set<CGDirectDisplayID> before;
    std::set<CGDirectDisplayID> after;
    for (const SimDisplay& display : displays_) {
        before.insert(display.id);
    }
    for (const SimDisplay& display : displays) {
        after.insert(display.id);
    }
    if (notify) {
        for (const CGDirectDisplayID id : before) {
            displaysFacility_.postReconfiguration(id, kCGDisplayBeginConfigurationFlag);
        }
        for (const CGDirectDisplayID id : after) {
            if (!before.contains(id)) {
                displaysFacility_.postReconfiguration(id, kCGDisplayBeginConfigurationFlag);
            }
        }
    }
    displays_ = std::move(displays);
    displaysFacility_.noteConfigurationChanged();
    if (notify) {
        for (const CGDirectDisplayID id : before) {
            if (!after.contains(id)) {
                displaysFacility_.postReconfiguration(id, kCGDisplayRemoveFlag);
            }
        }
        for (const CGDirectDisplayID id : after) {
            if (!before.contains(id)) {
                displaysFacility_.postReconfiguration(id, kCGDisplayAddFlag);
            }
        }
        displaysFacility_.postScreenParametersChanged();
    }
}

SimDisplay* SimDesktop::display(CGDirectDisplayID id) {
    const auto it = std::find_if(displays_.begin(), displays_.end(),
                                 [id](const SimDisplay& d) { return d.id == id; });
    // The pointer points into displays_, so setDisplays invalidates it.
    return it == displays_.end() ? nullptr : &*it;
}

const SimDisplay* SimDesktop::display(CGDirectDisplayID id) const {
    // The non-const lookup changes nothing, so the const overload reuses it.
    return const_cast<SimDesktop*>(this)->display(id);
}

void SimDesktop::addApplication(SimApplication application) {
    // Posts nothing and does not check for duplicate pids; application() then finds the first one
    // added.
    applications_.push_back(std::move(application));
}

void SimDesktop::launchApplication(SimApplication application) {
    // The info is copied before the application is moved, so the notification can still carry it.
    const RunningApplication info = application.info;
    addApplication(std::move(application));
    workspace_.post(WorkspaceNotification::didLaunchApplication, applicationUserInfo(info));
}

void SimDesktop::quitApplication(std::int32_t pid) {
    // Removes every application with that pid along with its windows, and posts no notification.
    std::erase_if(applications_,
                  [pid](const SimApplication& app) { return app.info.processIdentifier == pid; });
    for (const SimWindowId id : windowsOf(pid)) {
        windows_.erase(id);
    }
    windowOrder_.erase(pid);
}

void SimDesktop::activateApplication(std::int32_t pid) {
    // An unknown pid posts nothing.
    if (const SimApplication* app = application(pid)) {
        workspace_.post(WorkspaceNotification::didActivateApplication,
                        applicationUserInfo(app->info));
    }
}

SimApplication* SimDesktop::application(std::int32_t pid) {
    const auto it = std::find_if(
        applications_.begin(), applications_.end(),
        [pid](const SimApplication& app) { return app.info.processIdentifier == pid; });
    return it == applications_.end() ? nullptr : &*it;
}

const SimApplication* SimDesktop::application(std::int32_t pid) const {
    return const_cast<SimDesktop*>(this)->application(pid);
}

SimWindowId SimDesktop::addWindow(std::int32_t pid, SimWindow window, bool notify) {
    // Ids come from a counter and are never reused, even after closeWindow. Appending to
    // windowOrder_ gives the order in which the accessibility windows attribute lists them.
    const SimWindowId id = nextWindowId_++;
    windows_.emplace(id, WindowRecord{pid, std::move(window)});
    windowOrder_[pid].push_back(id);
    if (notify) {
        accessibility_.post(pid, windowElement(id), std::string(kAXWindowCreatedNotification));
    }
    return id;
}

void SimDesktop::closeWindow(SimWindowId id) {
    const auto it = windows_.find(id);
    // Unknown ids are ignored. Dropping any held-back frame keeps resumeWindowManager from
    // applying it, and no notification is posted.
    if (it == windows_.end()) {
        return;
    }
    std::erase(windowOrder_[it->second.pid], id);
    std::erase_if(framesNotCarriedOut_, [id](const auto& taken) { return taken.first == id; });
    windows_.erase(it);
}

SimWindow* SimDesktop::window(SimWindowId id) {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second.window;
}

const SimWindow* SimDesktop::window(SimWindowId id) const {
    return const_cast<SimDesktop*>(this)->window(id);
}

std::optional<std::int32_t> SimDesktop::ownerOf(SimWindowId id) const {
    const auto it = windows_.find(id);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.pid;
}

AXUIElement SimDesktop::windowElement(SimWindowId id) const {
    // An id with no owner yields an element with pid 0.
    return AXUIElement::window(ownerOf(id).value_or(0), id);
}

std::vector<SimWindowId> SimDesktop::windowsOf(std::int32_t pid) const {
    const auto it = windowOrder_.find(pid);
    // Returns a copy, so callers may close windows while iterating over the result.
    return it == windowOrder_.end() ? std::vector<SimWindowId>{} : it->second;
}

std::vector<SimWindowId> SimDesktop::windowIds() const {
    std::vector<SimWindowId> ids;
    ids.reserve(windows_.size());
    for (const auto& [id, record] : windows_) {
        ids.push_back(id);
    }
    return ids;
}

void SimDesktop::moveWindow(SimWindowId id, Point origin) {
    // Move and resize keep the other half of the current frame, not of a held-back one. They go
    // through applyFrameChange, so freezing applies to them too.
    if (const SimWindow* found = window(id)) {
        applyFrameChange(id, Rect{origin.x, origin.y, found->frame.width, found->frame.height});
    }
}

void SimDesktop::resizeWindow(SimWindowId id, Size size) {
    if (const SimWindow* found = window(id)) {
        applyFrameChange(id, Rect{found->frame.x, found->frame.y, size.width, size.height});
    }
}

void SimDesktop::freezeWindowManager() {
    windowManagerFrozen_ = true;
}

void SimDesktop::resumeWindowManager() {
    windowManagerFrozen_ = false;
    std::vector<std::pair<SimWindowId, Rect>> taken;
    // Swapping empties the held list before the frames are applied, so each held frame is applied
    // exactly once. Each posts moved or resized as measured against the window's current frame.
    taken.swap(framesNotCarriedOut_);
    for (const auto& [id, frame] : taken) {
        applyFrameChange(id, frame);
    }
}

std::optional<Rect> SimDesktop::requestedFrame(SimWindowId id) const {
    // A held-back frame wins over the current one, so successive sets made while frozen build on
    // each other.
    for (const auto& [takenId, frame] : framesNotCarriedOut_) {
        if (takenId == id) {
            return frame;
        }
    }
    if (const SimWindow* found = window(id)) {
        return found->frame;
    }
    return std::nullopt;
}

bool SimDesktop::hasFrameNotCarriedOut(SimWindowId id) const {
    return std::any_of(framesNotCarriedOut_.begin(), framesNotCarriedOut_.end(),
                       [id](const auto& taken) { return taken.first == id; });
}

void SimDesktop::applyFrameChange(SimWindowId id, const Rect& frame) {
    const auto it = windows_.find(id);
    if (it == windows_.end()) {
        return;
    }
    // While frozen, one entry is kept per window and the latest frame replaces earlier ones, in
    // first-request order.
    if (windowManagerFrozen_) {
        const auto taken = std::find_if(framesNotCarriedOut_.begin(), framesNotCarriedOut_.end(),
                                        [id](const auto& entry) { return entry.first == id; });
        if (taken == framesNotCarriedOut_.end()) {
            framesNotCarriedOut_.emplace_back(id, frame);
        } else {
            taken->second = frame;
        }
        return;
    }
    const Rect old = it->second.window.frame;
    it->second.window.frame = frame;
    const std::int32_t pid = it->second.pid;
    // A change of origin posts moved and a change of size posts resized; a change of both posts
    // both, and an identical frame posts neither.
    if (old.origin() != frame.origin()) {
        accessibility_.post(pid, windowElement(id), std::string(kAXMovedNotification));
    }
    if (old.size() != frame.size()) {
        accessibility_.post(pid, windowElement(id), std::string(kAXResizedNotification));
    }
}

void SimDesktop::switchSpace(CGDirectDisplayID displayId, std::uint64_t spaceId) {
    // activeSpaceDidChange is posted even when the display id is unknown.
    if (SimDisplay* found = display(displayId)) {
        found->currentSpace = spaceId;
    }
    workspace_.post(WorkspaceNotification::activeSpaceDidChange, PlatformValue::dictionary({}));
}

void SimDesktop::sleepScreens() {
    // Sleep and wake post only their notifications, with empty user info; no display state
    // changes.
    workspace_.post(WorkspaceNotification::screensDidSleep, PlatformValue::dictionary({}));
}

void SimDesktop::wakeScreens() {
    workspace_.post(WorkspaceNotification::screensDidWake, PlatformValue::dictionary({}));
}

}  // namespace tessarine
