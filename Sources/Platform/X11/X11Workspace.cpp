// Running applications from managed clients, and workspace notifications.
#include "Platform/X11/X11Workspace.h"

#include <QDesktopServices>
#include <QUrl>
#include <set>

#include "Platform/X11/WindowManagerSettings.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {

X11Workspace::X11Workspace(const XcbConnection& connection,
                           std::shared_ptr<DispatchQueue> mainQueue, X11Applications& applications,
                           X11WindowCache* cache)
    : connection_(connection),
      mainQueue_(std::move(mainQueue)),
      cache_(cache),
      applications_(applications),
      taskbar_(connection) {}

// One entry per application id, in the order of each application's first client, with this process
// appended when it owns no client.
std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> applications;
    std::map<std::int32_t, std::size_t> indexOfId;
    // Generic, because the cache yields X11ClientFacts and the server path yields X11WindowInfo;
    // both need only pid and wmClass.
    const auto add = [&](const auto& info) {
        const std::optional<X11Application> app = applications_.of(info.pid, info.wmClass);
        if (!app) {
            return;  // a window of another process that names no class
        }
        // emplace fails for an id already seen, so each application is listed once. For example,
        // three windows of two applications give two entries.
        if (indexOfId.emplace(app->id, applications.size()).second) {
            applications.push_back(RunningApplication{
                app->bundleIdentifier, app->id, ActivationPolicy::regular, app->bundleIdentifier});
        }
    };
    // The cache answers first. When it is null or gives no client list, the server's client list
    // is read and the Pid and Class of each window are queried. When that fails too, the list
    // holds only this process.
    if (const auto cached = cache_ != nullptr
                                ? cache_->clients(connection_, X11WindowCache::readerReuse)
                                : nullptr) {
        for (const X11ClientFacts& facts : *cached) {
            add(facts);
        }
    } else if (const auto clientList = X11RootState::readClientList(connection_)) {
        const auto infos =
            queryWindows(connection_, *clientList, X11WindowQuery::Pid | X11WindowQuery::Class);
        for (const X11WindowInfo& info : infos) {
            add(info);
        }
    }
    // This process is running whether or not it shows a window.
    const auto own = indexOfId.find(applications_.ownId());
    // Taken after the last push_back; emplace_back runs at most once here, so the reference stays
    // valid.
    RunningApplication& ownApp =
        own != indexOfId.end()
            ? applications[own->second]
            : applications.emplace_back(RunningApplication{
                  applications_.ownBundleIdentifier(), applications_.ownId(),
                  ActivationPolicy::regular, applications_.ownBundleIdentifier()});
    // Held only to read policy_, which setActivationPolicy writes under the same mutex.
    std::lock_guard lock(mutex_);
    ownApp.activationPolicy = policy_;
    return applications;
}

std::optional<RunningApplication> X11Workspace::application(std::int32_t id) {
    // The whole list is rebuilt for each lookup. The id is matched against processIdentifier,
    // which runningApplications fills with the application id.
    for (RunningApplication& app : runningApplications()) {
        if (app.processIdentifier == id) {
            return std::move(app);
        }
    }
    return std::nullopt;
}

WorkspaceObservation X11Workspace::addObserver(WorkspaceNotification notification,
                                               WorkspaceObserver observer) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so a removed observation's id is not handed out again.
    const WorkspaceObservation id = nextObservation_++;
    observers_.emplace(id, std::pair{notification, std::move(observer)});
    return id;
}

void X11Workspace::removeObserver(WorkspaceObservation observation) {
    std::lock_guard lock(mutex_);
    observers_.erase(observation);
}

void X11Workspace::post(WorkspaceNotification notification, const PlatformValue& userInfo) {
    // Ids are gathered under the lock and observers are called without it, so an observer can add
    // or remove observers without deadlocking on the non-recursive mutex.
    std::vector<WorkspaceObservation> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : observers_) {
            if (entry.first == notification) {
                ids.push_back(id);
            }
        }
    }
    if (ids.empty()) {
        return;
    }
    // Looked up again on the main queue, so an observer removed meanwhile
    // is not called.
    mainQueue_->async([this, ids = std::move(ids), userInfo] {
        for (const WorkspaceObservation id : ids) {
            WorkspaceObserver observer;
            {
                std::lock_guard lock(mutex_);
                const auto found = observers_.find(id);
                if (found == observers_.end()) {
                    continue;
                }
                // Copied so that it runs with the mutex released.
                observer = found->second.second;
            }
            observer(userInfo);
        }
    });
}

void X11Workspace::applicationLaunched(std::int32_t id) {
    // Nothing is posted when the id names no running application.
    if (auto app = application(id)) {
        post(WorkspaceNotification::didLaunchApplication,
             PlatformValue::dictionary({{std::string(kNSWorkspaceApplicationKey),
                                         PlatformValue::application(std::move(*app))}}));
    }
}

void X11Workspace::applicationActivated(std::int32_t id) {
    if (auto app = application(id)) {
        post(WorkspaceNotification::didActivateApplication,
             PlatformValue::dictionary({{std::string(kNSWorkspaceApplicationKey),
                                         PlatformValue::application(std::move(*app))}}));
    }
}

void X11Workspace::activeSpaceChanged() {
    post(WorkspaceNotification::activeSpaceDidChange, PlatformValue::dictionary({}));
}

void X11Workspace::screenSaverChanged(bool active) {
    // Active maps to screensDidSleep, inactive to screensDidWake.
    post(active ? WorkspaceNotification::screensDidSleep : WorkspaceNotification::screensDidWake,
         PlatformValue::dictionary({}));
}

ActivationPolicy X11Workspace::activationPolicy() {
    std::lock_guard lock(mutex_);
    return policy_;
}

void X11Workspace::setActivationPolicy(ActivationPolicy policy) {
    {
        std::lock_guard lock(mutex_);
        policy_ = policy;
    }
    // The Dock icon's Linux counterpart is the taskbar entry.
    taskbar_.setSkipTaskbar(policy != ActivationPolicy::regular);
}

void X11Workspace::activate() {
    // The window manager activates windows, not applications: each window
    // of ours asks for the front itself when it is shown. Raising every
    // visible window here would cover the one the user just asked for.
}

bool X11Workspace::openURL(const std::string& url) {
    // In strict mode a malformed URL fails isValid(), and false is returned without trying to open
    // it.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && QDesktopServices::openUrl(parsed);
}

bool X11Workspace::openFile(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool X11Workspace::openAccessibilitySettings() {
    return WindowManagerSettings::open();
}

}  // namespace tessarine
