// Running applications from managed clients, and workspace notifications.
#include "Platform/X11/X11Workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>
#include <cstring>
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
      applications_(applications) {}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> applications;
    std::map<std::int32_t, std::size_t> indexOfId;
    const auto add = [&](const auto& info) {
        const std::optional<X11Application> app = applications_.of(info.pid, info.wmClass);
        if (!app) {
            return;  // a window of another process that names no class
        }
        if (indexOfId.emplace(app->id, applications.size()).second) {
            applications.push_back(RunningApplication{
                app->bundleIdentifier, app->id, ActivationPolicy::regular, app->bundleIdentifier});
        }
    };
    if (const auto cached = cache_ != nullptr ? cache_->clients(connection_) : nullptr) {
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
    RunningApplication& ownApp =
        own != indexOfId.end()
            ? applications[own->second]
            : applications.emplace_back(RunningApplication{
                  applications_.ownBundleIdentifier(), applications_.ownId(),
                  ActivationPolicy::regular, applications_.ownBundleIdentifier()});
    std::lock_guard lock(mutex_);
    ownApp.activationPolicy = policy_;
    return applications;
}

std::optional<RunningApplication> X11Workspace::application(std::int32_t id) {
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
    const WorkspaceObservation id = nextObservation_++;
    observers_.emplace(id, std::pair{notification, std::move(observer)});
    return id;
}

void X11Workspace::removeObserver(WorkspaceObservation observation) {
    std::lock_guard lock(mutex_);
    observers_.erase(observation);
}

void X11Workspace::post(WorkspaceNotification notification, const PlatformValue& userInfo) {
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
                observer = found->second.second;
            }
            observer(userInfo);
        }
    });
}

void X11Workspace::applicationLaunched(std::int32_t id) {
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
    applyPolicyToOwnWindows(policy);
}

void X11Workspace::applyPolicyToOwnWindows(ActivationPolicy policy) {
    // The Dock icon's Linux counterpart is the taskbar entry: an accessory
    // application keeps its windows out of the taskbar (EWMH
    // _NET_WM_STATE_SKIP_TASKBAR, changed through the client message).
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    xcb_connection_t* c = connection_.raw();
    const char* name = "_NET_WM_STATE_SKIP_TASKBAR";
    XcbReply<xcb_intern_atom_reply> skip(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    if (!skip) {
        return;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) {
            continue;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window->winId());
        message.type = connection_.atoms().netWmState;
        message.data.data32[0] = policy == ActivationPolicy::regular ? 0 : 1;  // remove : add
        message.data.data32[1] = skip->atom;
        message.data.data32[3] = 1;  // source: application
        xcb_send_event(c, 0, connection_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    connection_.flush();
}

void X11Workspace::activate() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            window->requestActivate();
            window->raise();
        }
    }
}

bool X11Workspace::openURL(const std::string& url) {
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
