// Reading and coalescing X events on the backend's event connection.
#include "Platform/X11/X11EventThread.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/screensaver.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {
namespace {

// Structure: moves, resizes and destruction; properties: the facts the window
// cache keeps (owner, class, title, type, transience, frame extents, desktop).
constexpr std::uint32_t clientEventMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

constexpr unsigned factParts = X11WindowQuery::Pid | X11WindowQuery::Class | X11WindowQuery::Title |
                               X11WindowQuery::Type | X11WindowQuery::Geometry |
                               X11WindowQuery::Desktop | X11WindowQuery::State;

X11ClientFacts factsOf(const X11WindowInfo& info,
                       const std::optional<FrameExtents>& restingShadow = std::nullopt) {
    const bool shadowed = info.shadowExtents && *info.shadowExtents != FrameExtents{};
    return X11ClientFacts{
        info.window,       info.pid,           info.pidClaimed,
        info.wmClass,      info.windowTypes,   info.transientFor,
        info.frameExtents, info.shadowExtents, shadowed ? info.shadowExtents : restingShadow,
        info.title,        info.desktop,       info.states,
        std::nullopt};
}

// The outer frame a synthetic ConfigureNotify gives: the window manager sends
// it in root coordinates with the border included (ICCCM 4.1.5).
Rect syntheticFrame(const xcb_configure_notify_event_t& event, const X11ClientFacts& facts) {
    X11WindowInfo info;
    info.clientArea = Rect{static_cast<double>(event.x + event.border_width),
                           static_cast<double>(event.y + event.border_width),
                           static_cast<double>(event.width), static_cast<double>(event.height)};
    info.frameExtents = facts.frameExtents;
    info.shadowExtents = facts.shadowExtents;
    return *info.outerFrame();
}

}  // namespace

std::unique_ptr<X11EventThread> X11EventThread::start(const std::string& displayName,
                                                      X11EventListener listener,
                                                      X11WindowCache* cache,
                                                      X11Applications* applications) {
    std::unique_ptr<X11EventThread> self(new X11EventThread);
    if (applications == nullptr) {
        self->ownApplications_ =
            std::make_unique<X11Applications>(static_cast<std::int32_t>(::getpid()), "");
        applications = self->ownApplications_.get();
    }
    self->applications_ = applications;
    self->connection_ = XcbConnection::open(displayName);
    if (!self->connection_ || ::pipe2(self->stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    self->listener_ = std::move(listener);
    xcb_connection_t* c = self->connection_->raw();
    const xcb_window_t root = self->connection_->root();
    // Root ConfigureNotify comes with StructureNotify; it is the only sign of
    // a virtual monitor being set or deleted.
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    if (self->connection_->hasRandrMonitors()) {
        xcb_randr_select_input(
            c, root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }
    if (self->connection_->hasScreenSaver()) {
        xcb_screensaver_select_input(c, root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    }
    // The starting state is read after the selections, so no change between
    // the two goes unseen; nothing of it is announced.
    self->refreshClients(false);
    self->refreshActiveWindow(false);
    self->refreshCurrentDesktop(false);
    self->refreshMonitors(false);
    self->refreshWorkarea(false);
    self->refreshDesktopLayout();
    if (cache != nullptr) {
        // Readers of the cache change a property of this window of ours; its
        // PropertyNotify tells when every earlier event has been handled.
        self->cache_ = cache;
        self->syncWindow_ = xcb_generate_id(c);
        const std::uint32_t syncMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, self->syncWindow_, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &syncMask);
        // The window exists for other connections once a later request of
        // this one has been answered.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        self->publish();
        self->publishRoot();
        cache->attach(self->syncWindow_);
    }
    self->connection_->flush();
    self->thread_ = std::thread([raw = self.get()] { raw->run(); });
    return self;
}

X11EventThread::~X11EventThread() {
    if (cache_ != nullptr) {
        cache_->detach();
    }
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &byte, 1);
        thread_.join();
    }
    for (const int fd : stopPipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void X11EventThread::run() {
    ::pthread_setname_np(::pthread_self(), "x11-events");
    if (cache_ != nullptr) {
        cache_->adoptWriterThread();
    }
    xcb_connection_t* c = connection_->raw();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (connection_->isAlive()) {
        // The replies read while processing can bring events along into
        // xcb's queue, where poll() cannot see them: drain and process until
        // neither is left before waiting on the socket.
        bool busy = true;
        while (busy) {
            busy = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
                busy = true;
            }
            if (hasPending()) {
                processPending();
                busy = true;
            }
            // Every event before the tokens seen so far has been handled:
            // the cache may vouch for the state up to them.
            if (cache_ != nullptr) {
                if (publishDirty_) {
                    publish();
                }
                if (tokensSeen_ != tokensAcknowledged_) {
                    tokensAcknowledged_ = tokensSeen_;
                    cache_->acknowledge(tokensSeen_);
                }
            }
        }
        connection_->flush();
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

void X11EventThread::handle(xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7F;
    const XcbAtoms& atoms = connection_->atoms();
    if (type == 0) {
        // An error of an unchecked request (a window gone before we asked
        // about it): nothing to do.
        return;
    }
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (configure->window == connection_->root()) {
            monitorsDirty_ = true;
        } else if (auto found = clients_.find(configure->window); found != clients_.end()) {
            // A synthetic event (a move) holds the frame in root coordinates;
            // a real one (a resize) is relative to the window manager's
            // frame, so the geometry is read again. Of several events queued
            // for one window only the newest counts. Window managers fill
            // synthetic events differently (icewm gives the client's old
            // border beside the inner corner, fluxbox a height with its tab):
            // one is trusted only once an earlier one of that window agreed
            // with the geometry read.
            syntheticCandidates_.erase(configure->window);
            if ((event->response_type & 0x80) == 0) {
                configured_[configure->window] = std::nullopt;
            } else if (found->second.syntheticTrusted == true) {
                configured_[configure->window] = syntheticFrame(*configure, found->second.facts);
            } else {
                configured_[configure->window] = std::nullopt;
                if (!found->second.syntheticTrusted) {
                    syntheticCandidates_[configure->window] =
                        syntheticFrame(*configure, found->second.facts);
                }
            }
        } else if (auto frame = frameClients_.find(configure->window);
                   frame != frameClients_.end() && configure->event == configure->window &&
                   clients_.contains(frame->second)) {
            // The frame moved or changed size: the client's place in root
            // coordinates is read again.
            configured_[frame->second] = std::nullopt;
        }
        return;
    }
    if (type == XCB_REPARENT_NOTIFY) {
        const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        if (reparent->event == reparent->window && clients_.contains(reparent->window)) {
            framesDirty_.insert(reparent->window);
        }
        return;
    }
    if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        // Gone at once, before the window manager drops it from its list.
        if (frameClients_.erase(destroy->window) > 0) {
            return;
        }
        if (clients_.erase(destroy->window) > 0) {
            forgetFrames([&](xcb_window_t client) { return client == destroy->window; });
            framesDirty_.erase(destroy->window);
            configured_.erase(destroy->window);
            syntheticCandidates_.erase(destroy->window);
            factsDirty_.erase(destroy->window);
            desktopsDirty_.erase(destroy->window);
            publishDirty_ = true;
        }
        return;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->window == syncWindow_ && syncWindow_ != XCB_WINDOW_NONE) {
            ++tokensSeen_;
            return;
        }
        if (property->window != connection_->root()) {
            const xcb_atom_t a = property->atom;
            // Frames are visible frames: a new shadow or decoration moves them.
            if (clients_.contains(property->window) &&
                (a == atoms.gtkFrameExtents || a == atoms.netFrameExtents)) {
                configured_[property->window] = std::nullopt;
            }
            if (a == atoms.netWmDesktop && clients_.contains(property->window)) {
                desktopsDirty_.insert(property->window);
            } else if (clients_.contains(property->window) &&
                       (a == atoms.netWmPid || a == XCB_ATOM_WM_CLIENT_MACHINE ||
                        a == XCB_ATOM_WM_CLASS || a == atoms.netWmWindowType ||
                        a == XCB_ATOM_WM_TRANSIENT_FOR || a == atoms.netFrameExtents ||
                        a == atoms.gtkFrameExtents || a == XCB_ATOM_WM_NAME ||
                        a == atoms.netWmName || a == atoms.netWmState)) {
                factsDirty_.insert(property->window);
            }
            return;
        }
        if (property->atom == atoms.netClientList) {
            clientsDirty_ = true;
        } else if (property->atom == atoms.netActiveWindow) {
            activeDirty_ = true;
        } else if (property->atom == atoms.netCurrentDesktop) {
            desktopDirty_ = true;
        } else if (property->atom == atoms.netNumberOfDesktops ||
                   property->atom == atoms.netDesktopViewport ||
                   property->atom == atoms.netSupported) {
            desktopLayoutDirty_ = true;
        } else if (property->atom == atoms.netWorkarea) {
            workareaDirty_ = true;
        }
        return;
    }
    if (connection_->hasRandrMonitors()) {
        const std::uint8_t base = connection_->randrFirstEvent();
        if (type == base + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == base + XCB_RANDR_NOTIFY) {
            monitorsDirty_ = true;
            return;
        }
    }
    if (connection_->hasScreenSaver() &&
        type == connection_->screenSaverFirstEvent() + XCB_SCREENSAVER_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_screensaver_notify_event_t*>(event);
        if (notify->state == XCB_SCREENSAVER_STATE_ON && listener_.screenSaverChanged) {
            listener_.screenSaverChanged(true);
        } else if (notify->state == XCB_SCREENSAVER_STATE_OFF && listener_.screenSaverChanged) {
            listener_.screenSaverChanged(false);
        }
    }
}

bool X11EventThread::hasPending() const {
    return clientsDirty_ || activeDirty_ || desktopDirty_ || desktopLayoutDirty_ ||
           monitorsDirty_ || workareaDirty_ || !configured_.empty() || !factsDirty_.empty() ||
           !desktopsDirty_.empty() || !framesDirty_.empty();
}

void X11EventThread::processPending() {
    // A display change is reported before the moves of the same burst: the
    // window manager moves windows off a monitor that went away, and capture
    // must already be suspended when it hears of those moves.
    if (monitorsDirty_) {
        monitorsDirty_ = false;
        refreshMonitors(true);
    }
    if (clientsDirty_) {
        clientsDirty_ = false;
        refreshClients(true);
    }
    if (!factsDirty_.empty()) {
        refreshFacts();
    }
    if (!desktopsDirty_.empty()) {
        refreshDesktops();
    }
    if (!framesDirty_.empty()) {
        const std::vector<xcb_window_t> reparented(framesDirty_.begin(), framesDirty_.end());
        framesDirty_.clear();
        followFrames(reparented);
        for (const xcb_window_t window : reparented) {
            configured_[window] = std::nullopt;
        }
    }
    if (!configured_.empty()) {
        std::map<xcb_window_t, std::optional<Rect>> configured;
        configured.swap(configured_);
        std::vector<xcb_window_t> unknown;
        for (const auto& [window, frame] : configured) {
            if (!frame) {
                unknown.push_back(window);
            }
        }
        for (const X11WindowInfo& info :
             queryWindows(*connection_, unknown, X11WindowQuery::Geometry)) {
            configured[info.window] = info.outerFrame();
            const auto candidate = syntheticCandidates_.find(info.window);
            if (candidate != syntheticCandidates_.end()) {
                if (auto client = clients_.find(info.window);
                    client != clients_.end() && info.outerFrame()) {
                    client->second.syntheticTrusted = candidate->second == *info.outerFrame();
                }
                syntheticCandidates_.erase(candidate);
            }
        }
        for (const auto& [window, frame] : configured) {
            if (frame) {
                frameChanged(window, *frame);
            }
        }
    }
    if (activeDirty_) {
        activeDirty_ = false;
        refreshActiveWindow(true);
    }
    if (desktopDirty_) {
        desktopDirty_ = false;
        refreshCurrentDesktop(true);
    }
    if (desktopLayoutDirty_) {
        desktopLayoutDirty_ = false;
        refreshDesktopLayout();
    }
    if (workareaDirty_) {
        workareaDirty_ = false;
        refreshWorkarea(true);
    }
}

void X11EventThread::refreshClients(bool announce) {
    const X11RootState root = X11RootState::read(*connection_);
    if (!root.clientList) {
        return;
    }
    clientOrder_ = *root.clientList;
    publishDirty_ = true;
    std::vector<xcb_window_t> added;
    std::set<xcb_window_t> present(root.clientList->begin(), root.clientList->end());
    for (const xcb_window_t window : *root.clientList) {
        if (!clients_.contains(window)) {
            added.push_back(window);
        }
    }
    std::erase_if(clients_,
                  [&present](const auto& entry) { return !present.contains(entry.first); });
    forgetFrames([&present](xcb_window_t client) { return !present.contains(client); });
    xcb_connection_t* c = connection_->raw();
    for (const xcb_window_t window : added) {
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &clientEventMask);
    }
    followFrames(added);
    const auto infos = queryWindows(*connection_, added, factParts | X11WindowQuery::Desktop);
    std::vector<std::pair<xcb_window_t, std::int32_t>> created;
    for (const X11WindowInfo& info : infos) {
        if (!info.clientArea) {
            continue;  // destroyed before we looked
        }
        Client client{0, info.outerFrame(), info.desktop, factsOf(info), std::nullopt};
        client.application = applicationOf(client.facts);
        created.emplace_back(info.window, client.application);
        clients_[info.window] = std::move(client);
    }
    // The listeners read the new windows from the cache: published first.
    if (announce && publishDirty_) {
        publish();
    }
    // Launches first: the application's window list already holds the window
    // its creation is announced for.
    noteApplications(announce);
    if (announce && listener_.windowCreated) {
        for (const auto& [window, application] : created) {
            listener_.windowCreated(window, application);
        }
    }
}

std::int32_t X11EventThread::applicationOf(const X11ClientFacts& facts) {
    const std::optional<X11Application> app = applications_->of(facts.pid, facts.wmClass);
    return app ? app->id : 0;
}

void X11EventThread::noteApplications(bool announce) {
    // An application whose last window closed is launched anew by its next
    // window; one whose windows all changed class is gone.
    std::set<std::int32_t> live;
    for (const auto& [window, client] : clients_) {
        if (client.application != 0) {
            live.insert(client.application);
        }
    }
    for (const std::int32_t application : live) {
        if (!knownApplications_.contains(application) && announce &&
            listener_.applicationLaunched) {
            listener_.applicationLaunched(application);
        }
    }
    knownApplications_ = std::move(live);
}

void X11EventThread::followFrames(const std::vector<xcb_window_t>& windows) {
    forgetFrames([&windows](xcb_window_t client) {
        return std::find(windows.begin(), windows.end(), client) != windows.end();
    });
    xcb_connection_t* c = connection_->raw();
    const xcb_window_t root = connection_->root();
    // One level up a round, every client at once; window managers nest a
    // client two or three windows deep at most.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> walking;  // client, window reached
    for (const xcb_window_t window : windows) {
        walking.emplace_back(window, window);
    }
    for (int depth = 0; depth < 8 && !walking.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& [client, reached] : walking) {
            cookies.push_back(xcb_query_tree(c, reached));
        }
        std::vector<std::pair<xcb_window_t, xcb_window_t>> higher;
        for (std::size_t i = 0; i < walking.size(); ++i) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, cookies[i], nullptr);
            if (tree == nullptr) {
                continue;  // destroyed meanwhile
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            const auto [client, reached] = walking[i];
            if (parent != root && parent != XCB_WINDOW_NONE) {
                higher.emplace_back(client, parent);
            } else if (reached != client) {
                const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, reached, XCB_CW_EVENT_MASK, &mask);
                frameClients_[reached] = client;
            }
        }
        walking = std::move(higher);
    }
}

void X11EventThread::forgetFrames(const std::function<bool(xcb_window_t client)>& gone) {
    std::erase_if(frameClients_, [&gone](const auto& entry) { return gone(entry.second); });
}

void X11EventThread::refreshFacts() {
    const std::vector<xcb_window_t> windows(factsDirty_.begin(), factsDirty_.end());
    factsDirty_.clear();
    for (const X11WindowInfo& info : queryWindows(*connection_, windows, factParts)) {
        auto found = clients_.find(info.window);
        if (found == clients_.end()) {
            continue;
        }
        if (!info.clientArea) {
            clients_.erase(found);  // destroyed meanwhile
        } else {
            found->second.facts = factsOf(info, found->second.facts.restingShadow);
            // A window's application follows its own class (or owner).
            found->second.application = applicationOf(found->second.facts);
            // New frame extents change the outer frame. This read is newer
            // than every event of the burst: a synthetic ConfigureNotify
            // queued with it was turned into a frame with the extents it
            // replaces (openbox and xfwm4 change them just before moving a
            // window they maximize or restore), so that frame is dropped.
            configured_.erase(info.window);
            syntheticCandidates_.erase(info.window);
            if (const std::optional<Rect> frame = info.outerFrame()) {
                frameChanged(info.window, *frame);
            }
        }
        publishDirty_ = true;
    }
    noteApplications(true);
}

void X11EventThread::refreshDesktops() {
    const std::vector<xcb_window_t> windows(desktopsDirty_.begin(), desktopsDirty_.end());
    desktopsDirty_.clear();
    std::vector<std::pair<xcb_window_t, std::int32_t>> moved;
    for (const X11WindowInfo& info : queryWindows(*connection_, windows, X11WindowQuery::Desktop)) {
        auto found = clients_.find(info.window);
        if (found == clients_.end() || info.desktop == found->second.desktop) {
            continue;
        }
        const bool known = found->second.desktop.has_value();
        found->second.desktop = info.desktop;
        found->second.facts.desktop = info.desktop;
        publishDirty_ = true;
        // A window sent to another desktop without moving is a move for
        // capture: its saved desktop must follow, or the next restore would
        // take it back. A desktop read for the first time is no change.
        if (known && info.desktop) {
            moved.emplace_back(info.window, found->second.application);
        }
    }
    // Capture reads the new desktop from the cache: published first.
    if (publishDirty_) {
        publish();
    }
    for (const auto& [window, application] : moved) {
        if (listener_.windowChanged) {
            listener_.windowChanged(window, application, true, false);
        }
    }
}

void X11EventThread::frameChanged(xcb_window_t window, const Rect& frame) {
    auto found = clients_.find(window);
    if (found == clients_.end()) {
        return;
    }
    const std::optional<Rect> before = found->second.frame;
    found->second.frame = frame;
    if (cache_ != nullptr) {
        cache_->updateFrame(window, frame);
    }
    const bool moved = !before || before->origin() != frame.origin();
    const bool resized = !before || before->size() != frame.size();
    // A raise sends ConfigureNotify with the geometry unchanged.
    if ((moved || resized) && listener_.windowChanged) {
        listener_.windowChanged(window, found->second.application, moved, resized);
    }
}

void X11EventThread::publishRoot() {
    if (cache_ != nullptr) {
        std::vector<Rect> areas;
        for (const X11Monitor& monitor : monitors_) {
            areas.push_back(monitor.area);
        }
        cache_->publishRoot(X11RootFacts{numberOfDesktops_, currentDesktop_, desktopViewports_,
                                         std::move(areas), workarea_, supported_});
    }
}

void X11EventThread::refreshDesktopLayout() {
    const X11RootState root = X11RootState::read(*connection_);
    numberOfDesktops_ = root.numberOfDesktops;
    desktopViewports_ = root.desktopViewports;
    supported_ = root.supported;
    publishRoot();
}

void X11EventThread::publish() {
    publishDirty_ = false;
    if (cache_ == nullptr) {
        return;
    }
    X11WindowCache::Clients clients;
    clients.reserve(clientOrder_.size());
    std::vector<X11Applications::Window> numbered;
    std::vector<std::size_t> numberedAt;
    for (const xcb_window_t window : clientOrder_) {
        if (auto found = clients_.find(window); found != clients_.end()) {
            const X11ClientFacts& facts = found->second.facts;
            if (found->second.application != 0 &&
                X11Accessibility::numbered(connection_->atoms(), facts.windowTypes,
                                           facts.transientFor.has_value())) {
                numbered.push_back({found->second.application, window});
                numberedAt.push_back(clients.size());
            }
            clients.push_back(facts);
        }
    }
    // The client list in hand is the newest the windows' indexes can follow:
    // closed windows free theirs, new ones take the lowest free.
    const std::vector<std::int64_t> indexes = applications_->numberWindows(numbered);
    for (std::size_t i = 0; i < numberedAt.size(); ++i) {
        clients[numberedAt[i]].windowIndex = indexes[i];
    }
    cache_->publish(std::move(clients));
    std::map<xcb_window_t, Rect> frames;
    for (const auto& [window, client] : clients_) {
        if (client.frame) {
            frames.emplace(window, *client.frame);
        }
    }
    cache_->replaceFrames(std::move(frames));
}

void X11EventThread::refreshActiveWindow(bool announce) {
    auto reply = XcbProperty::request(connection_->raw(), connection_->root(),
                                      connection_->atoms().netActiveWindow, 4, XCB_ATOM_WINDOW);
    const std::optional<std::uint32_t> active = XcbProperty::cardinal(reply, XCB_ATOM_WINDOW);
    // The active window passes through None between two windows: ignored.
    if (!active || *active == XCB_WINDOW_NONE) {
        return;
    }
    std::int32_t application = 0;
    if (auto found = clients_.find(*active); found != clients_.end()) {
        application = found->second.application;
    } else {
        const X11WindowInfo info =
            queryWindows(*connection_, {*active}, X11WindowQuery::Pid | X11WindowQuery::Class)
                .front();
        const std::optional<X11Application> app = applications_->of(info.pid, info.wmClass);
        application = app ? app->id : 0;
    }
    if (application == 0 || application == activeApplication_) {
        return;
    }
    activeApplication_ = application;
    // The listener reads the running applications from the cache: published first.
    if (announce && publishDirty_) {
        publish();
    }
    if (announce && listener_.applicationActivated) {
        listener_.applicationActivated(application);
    }
}

void X11EventThread::refreshCurrentDesktop(bool announce) {
    auto reply = XcbProperty::request(connection_->raw(), connection_->root(),
                                      connection_->atoms().netCurrentDesktop, 4, XCB_ATOM_CARDINAL);
    const std::optional<std::uint32_t> desktop = XcbProperty::cardinal(reply, XCB_ATOM_CARDINAL);
    if (!desktop || desktop == currentDesktop_) {
        return;
    }
    currentDesktop_ = desktop;
    publishRoot();
    // The work area is the current desktop's: another desktop may have another.
    workareaDirty_ = true;
    if (announce && listener_.activeSpaceChanged) {
        listener_.activeSpaceChanged();
    }
}

void X11EventThread::refreshWorkarea(bool announce) {
    const std::optional<Rect> workarea = X11RootState::read(*connection_).workarea;
    if (workarea == workarea_) {
        return;
    }
    workarea_ = workarea;
    publishRoot();
    if (announce && listener_.workareaChanged) {
        listener_.workareaChanged();
    }
}

void X11EventThread::refreshMonitors(bool announce) {
    std::vector<X11Monitor> monitors = RandrMonitors::query(*connection_);
    if (monitors == monitors_) {
        return;
    }
    std::vector<X11Monitor> before = std::move(monitors_);
    monitors_ = std::move(monitors);
    publishRoot();
    if (announce && listener_.monitorsChanged) {
        listener_.monitorsChanged(before, monitors_);
    }
}

}  // namespace tessarine
