// Assembling the X11 backend and wiring its event thread to the facilities.
#include "Platform/X11/X11Desktop.h"

#include <unistd.h>

#include "Platform/ResourceBundleLocator.h"

namespace tessarine {

// Facilities are built in dependency order, with the shared cache, applications and main queue
// first. Any failure returns null, and the unique_ptr destroys whatever was built.
std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& displayName,
                                             const std::string& bundleIdentifier) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<X11Desktop> desktop(new X11Desktop);
    desktop->connection_ = XcbConnection::open(displayName);
    if (!desktop->connection_) {
        return nullptr;
    }
    const XcbConnection& connection = *desktop->connection_;
    desktop->windowCache_ = std::make_unique<X11WindowCache>();
    desktop->applications_ =
        std::make_unique<X11Applications>(static_cast<std::int32_t>(::getpid()), bundleIdentifier);
    X11Applications& applications = *desktop->applications_;
    X11WindowCache* cache = desktop->windowCache_.get();
    desktop->dispatch_ = std::make_unique<QtDispatch>();
    const auto mainQueue = desktop->dispatch_->mainQueue();
    desktop->notifications_ = std::make_unique<DBusNotificationCenter>(mainQueue, "Tessarine");
    DBusNotificationCenter* notifications = desktop->notifications_.get();
    // The prompt posts a notification under the fixed identifier "accessibility.trust" with the
    // missing sentence as its body. Its raw pointer stays valid because notifications_ is declared
    // before accessibility_ and so is destroyed after it.
    desktop->accessibility_ = std::make_unique<X11Accessibility>(
        connection, mainQueue,
        [notifications](const std::string& missing) {
            notifications->add(UNNotificationRequest{
                "accessibility.trust",
                UNNotificationContent{"Tessarine cannot see your windows", missing, false}});
        },
        applications, cache);
    // SkyLight is handed the accessibility object's frame sets, so desktop moves reach them. This
    // needs accessibility_ to exist already.
    desktop->skyLight_ =
        std::make_unique<X11SkyLight>(connection, cache, &desktop->accessibility_->frameSets());
    desktop->displays_ = std::make_unique<X11Displays>(connection, mainQueue);
    desktop->windowList_ = std::make_unique<X11WindowList>(connection, applications, cache);
    desktop->workspace_ =
        std::make_unique<X11Workspace>(connection, mainQueue, applications, cache);
    desktop->log_ = std::make_unique<JsonLinesLog>(JsonLinesLog::defaultDirectory());
    // The files' readers have no logger of their own: their lines go into the
    // application's log under its subsystem, where the log window shows them.
    const RegularFile::Report report = [log = desktop->log_.get(),
                                        bundleIdentifier](const std::string& line) {
        log->write(bundleIdentifier, "app", OSLogType::error, line);
    };
    desktop->userDefaults_ =
        std::make_unique<JsonUserDefaults>(JsonUserDefaults::defaultPath(), report);
    const auto executableDir = ResourceBundleLocator::executableDirectory();
    // When the executable directory is unknown, an empty path is passed as the program to
    // autostart.
    desktop->loginService_ = std::make_unique<XdgLoginService>(
        XdgLoginService::defaultAutostartDirectory(),
        executableDir ? *executableDir / "tessarine" : std::filesystem::path(), report);

    // The listener's lambdas hold raw facility pointers. They stay valid because the event thread
    // is always stopped before any facility is destroyed.
    X11EventListener listener;
    X11Accessibility* accessibility = desktop->accessibility_.get();
    X11Displays* displays = desktop->displays_.get();
    X11Workspace* workspace = desktop->workspace_.get();
    listener.windowChanged = [accessibility](xcb_window_t window, std::int32_t application,
                                             bool moved, bool resized) {
        accessibility->windowChanged(window, application, moved, resized);
    };
    listener.windowCreated = [accessibility](xcb_window_t window, std::int32_t application) {
        accessibility->windowCreated(window, application);
    };
    listener.applicationLaunched = [workspace](std::int32_t application) {
        workspace->applicationLaunched(application);
    };
    listener.applicationActivated = [workspace](std::int32_t application) {
        workspace->applicationActivated(application);
    };
    listener.activeSpaceChanged = [workspace] { workspace->activeSpaceChanged(); };
    listener.monitorsChanged = [displays](const std::vector<X11Monitor>& before,
                                          const std::vector<X11Monitor>& after) {
        displays->monitorsChanged(before, after);
    };
    listener.workareaChanged = [displays] { displays->visibleFramesChanged(); };
    listener.screenSaverChanged = [workspace](bool active) {
        workspace->screenSaverChanged(active);
    };
    // The event thread starts last, once every object its listener calls into exists, so no event
    // can reach a facility that is still missing.
    desktop->eventThread_ =
        X11EventThread::start(displayName, std::move(listener), cache, &applications);
    if (!desktop->eventThread_) {
        return nullptr;
    }
    return desktop;
}

X11Desktop::~X11Desktop() {
    // Stopping the thread first means no event arrives while the members below are being
    // destroyed.
    eventThread_.reset();
}

void X11Desktop::shutDown() {
    // The event thread stops before the queues, so no event enqueues work onto a queue that is
    // shutting down. The later reset in the destructor then does nothing.
    eventThread_.reset();
    dispatch_->shutDown();
}

Platform X11Desktop::platform() {
    // The Platform holds references into this object, so the desktop must outlive every copy of
    // it.
    return Platform{*accessibility_, *skyLight_,     *displays_,      *windowList_,
                    *workspace_,     *dispatch_,     clock_,          *userDefaults_,
                    *log_,           *loginService_, *notifications_, resources_};
}

}  // namespace tessarine
