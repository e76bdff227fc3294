// The event thread's picture of the managed clients, read behind a sync token.
#include "Platform/X11/X11WindowCache.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace tessarine {
namespace {

bool processExists(std::int32_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

bool X11WindowCache::synchronize(const XcbConnection& requests,
                                 std::unique_lock<std::mutex>& lock) {
    const xcb_atom_t property = requests.atoms().tessarineSync;
    if (syncWindow_ == XCB_WINDOW_NONE || property == XCB_ATOM_NONE || !requests.isAlive()) {
        return false;
    }
    // The token goes out under the lock, so tokens reach the server in the
    // order of their numbers. Every change makes one PropertyNotify, which
    // the server queues for the event thread behind every event of a change
    // it made before.
    const std::uint64_t token = ++sent_;
    xcb_change_property(requests.raw(), XCB_PROP_MODE_REPLACE, syncWindow_, property,
                        XCB_ATOM_CARDINAL, 32, 0, nullptr);
    requests.flush();
    const bool answered = acknowledged_.wait_for(
        lock, syncWait, [&] { return seen_ >= token || syncWindow_ == XCB_WINDOW_NONE; });
    return answered && syncWindow_ != XCB_WINDOW_NONE;
}

std::shared_ptr<const X11WindowCache::Clients> X11WindowCache::clients(
    const XcbConnection& requests) {
    std::shared_ptr<const Clients> clients;
    {
        std::unique_lock lock(mutex_);
        if (!synchronize(requests, lock)) {
            return nullptr;
        }
        clients = clients_;
    }
    if (!clients) {
        return nullptr;
    }
    // A claimed pid is believed only while such a process lives.
    const bool stale = std::any_of(clients->begin(), clients->end(), [](const X11ClientFacts& f) {
        return f.pidClaimed && f.pid && !processExists(*f.pid);
    });
    if (!stale) {
        return clients;
    }
    auto checked = std::make_shared<Clients>(*clients);
    for (X11ClientFacts& facts : *checked) {
        if (facts.pidClaimed && facts.pid && !processExists(*facts.pid)) {
            facts.pid.reset();
        }
    }
    return checked;
}

bool X11WindowCache::awaitFrame(const XcbConnection& requests, xcb_window_t window,
                                const std::function<bool(const Rect&)>& applied,
                                std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // After the token every frame held here is one the server had at the
    // call or later; each change after that comes from a later event.
    if (!synchronize(requests, lock)) {
        return false;
    }
    while (true) {
        const auto found = frames_.find(window);
        if (found == frames_.end() || syncWindow_ == XCB_WINDOW_NONE) {
            return false;
        }
        if (applied(found->second)) {
            return true;
        }
        if (framesChanged_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

void X11WindowCache::replaceFrames(std::map<xcb_window_t, Rect> frames) {
    {
        std::lock_guard lock(mutex_);
        frames_ = std::move(frames);
    }
    framesChanged_.notify_all();
}

void X11WindowCache::updateFrame(xcb_window_t window, const std::optional<Rect>& frame) {
    {
        std::lock_guard lock(mutex_);
        if (frame) {
            frames_[window] = *frame;
        } else {
            frames_.erase(window);
        }
    }
    framesChanged_.notify_all();
}

void X11WindowCache::attach(xcb_window_t syncWindow) {
    std::lock_guard lock(mutex_);
    syncWindow_ = syncWindow;
    sent_ = 0;
    seen_ = 0;
}

void X11WindowCache::detach() {
    {
        std::lock_guard lock(mutex_);
        syncWindow_ = XCB_WINDOW_NONE;
        clients_.reset();
        frames_.clear();
    }
    acknowledged_.notify_all();
    framesChanged_.notify_all();
}

void X11WindowCache::publish(Clients clients) {
    auto published = std::make_shared<const Clients>(std::move(clients));
    std::lock_guard lock(mutex_);
    clients_ = std::move(published);
}

void X11WindowCache::acknowledge(std::uint64_t tokensSeen) {
    {
        std::lock_guard lock(mutex_);
        seen_ = std::max(seen_, tokensSeen);
    }
    acknowledged_.notify_all();
}

}  // namespace tessarine
