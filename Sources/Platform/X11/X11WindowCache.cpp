// The event thread's picture of the managed clients, read behind a sync token.
#include "Platform/X11/X11WindowCache.h"

#include <algorithm>

namespace tessarine {

bool X11WindowCache::synchronize(const XcbConnection& requests, std::unique_lock<std::mutex>& lock,
                                 std::chrono::milliseconds reuse) {
    const xcb_atom_t property = requests.atoms().tessarineSync;
    // Without a sync window, a token atom or a live connection no token can make the round trip.
    if (syncWindow_ == XCB_WINDOW_NONE || property == XCB_ATOM_NONE || !requests.isAlive()) {
        return false;
    }
    const std::thread::id self = std::this_thread::get_id();
    if (self == writer_) {
        // Only this thread could acknowledge a token of its own: what it has
        // handled so far is what it reports on.
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // Widened only when the caller allows reuse at all: readerReuse (2 ms) becomes 100 ms while
    // this thread has sets in flight, but the waits below pass zero and always send a fresh token.
    if (reuse > std::chrono::milliseconds::zero() && setsInFlight_.contains(self)) {
        reuse = std::max(reuse, batchReuse);
    }
    const auto last = lastSync_.find(self);
    // The time stored is taken before the token is sent, so a token's age counts from its sending,
    // not from its answer.
    if (last != lastSync_.end() && now - last->second < reuse) {
        return true;
    }
    // The token goes out under the lock, so tokens reach the server in the
    // order of their numbers. Every change makes one PropertyNotify, which
    // the server queues for the event thread behind every event of a change
    // it made before.
    const std::uint64_t token = ++sent_;
    // An empty replace: the value means nothing, only the PropertyNotify it causes, which the
    // event thread counts and reports through acknowledge().
    xcb_change_property(requests.raw(), XCB_PROP_MODE_REPLACE, syncWindow_, property,
                        XCB_ATOM_CARDINAL, 32, 0, nullptr);
    requests.flush();
    // wait_for releases the lock while waiting; detach() also ends the wait, and a timeout leaves
    // `sent_` raised, so a late answer only lifts `seen_` past it.
    const bool answered = acknowledged_.wait_for(
        lock, syncWait, [&] { return seen_ >= token || syncWindow_ == XCB_WINDOW_NONE; });
    if (!answered || syncWindow_ == XCB_WINDOW_NONE) {
        return false;
    }
    // Only an answered token is recorded, so a failed one is never reused.
    lastSync_[std::this_thread::get_id()] = now;
    return true;
}

bool X11WindowCache::vouch(const XcbConnection& requests, std::chrono::milliseconds reuse) {
    std::unique_lock lock(mutex_);
    return synchronize(requests, lock, reuse);
}

void X11WindowCache::setSetsInFlight(bool inFlight) {
    std::lock_guard lock(mutex_);
    if (inFlight) {
        setsInFlight_.insert(std::this_thread::get_id());
    } else {
        setsInFlight_.erase(std::this_thread::get_id());
    }
}

std::shared_ptr<const X11WindowCache::Clients> X11WindowCache::clients(
    const XcbConnection& requests, std::chrono::milliseconds reuse) {
    std::shared_ptr<const Clients> clients;
    {
        std::unique_lock lock(mutex_);
        if (!synchronize(requests, lock, reuse)) {
            return nullptr;
        }
        clients = clients_;
    }
    // Null until the event thread's first publish, even after a token was answered.
    if (!clients) {
        return nullptr;
    }
    // A claimed pid is believed only while such a process lives.
    const bool stale = std::any_of(clients->begin(), clients->end(), [](const X11ClientFacts& f) {
        return f.pidClaimed && f.pid && !X11WindowQuery::isLiveProcess(*f.pid);
    });
    if (!stale) {
        return clients;
    }
    // The copy drops the dead pid but keeps `pidClaimed`; the published facts stay unchanged for
    // other readers.
    auto checked = std::make_shared<Clients>(*clients);
    for (X11ClientFacts& facts : *checked) {
        if (facts.pidClaimed && facts.pid && !X11WindowQuery::isLiveProcess(*facts.pid)) {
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
    if (!synchronize(requests, lock, std::chrono::milliseconds::zero())) {
        return false;
    }
    while (true) {
        const auto found = frames_.find(window);
        // Checked again after every wake-up: a window dropped from the frames, or a detach while
        // waiting, ends the wait as unknown.
        if (found == frames_.end() || syncWindow_ == XCB_WINDOW_NONE) {
            return false;
        }
        if (applied(found->second)) {
            return true;
        }
        // Any frame change, publish or detach wakes this, as does a spurious wake-up; each just
        // runs the test again on the current frame.
        if (framesChanged_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

std::vector<X11FrameWait> X11WindowCache::awaitFrames(
    const XcbConnection& requests, const std::vector<std::pair<xcb_window_t, FrameTest>>& sets,
    std::chrono::steady_clock::time_point deadline) {
    std::vector<X11FrameWait> answers(sets.size(), X11FrameWait::unknown);
    std::unique_lock lock(mutex_);
    if (sets.empty() || !synchronize(requests, lock, std::chrono::milliseconds::zero())) {
        return answers;
    }
    // Windows the cache does not follow stay unknown; the others are judged
    // on every frame change until each is settled or time runs out.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // Only windows in the client index are waited for; all others keep `unknown`.
        if (clientIndex_.contains(sets[i].first)) {
            answers[i] = X11FrameWait::unanswered;
            open.push_back(i);
        }
    }
    while (!open.empty() && syncWindow_ != XCB_WINDOW_NONE) {
        // A window that has left the frames or the client index while waiting is reported
        // `vanished`.
        std::erase_if(open, [&](std::size_t i) {
            const auto found = frames_.find(sets[i].first);
            if (found == frames_.end() || !clientIndex_.contains(sets[i].first)) {
                answers[i] = X11FrameWait::vanished;
                return true;
            }
            if (sets[i].second(found->second,
                               (*clients_)[clientIndex_.at(sets[i].first)].desktop)) {
                answers[i] = X11FrameWait::applied;
                return true;
            }
            return false;
        });
        // On timeout, or when detach() ends the loop, the windows still open stay `unanswered`.
        if (!open.empty() && framesChanged_.wait_until(lock, deadline) == std::cv_status::timeout) {
            break;
        }
    }
    return answers;
}

// Sends no token, so it judges only events already handled; a caller wanting server freshness
// calls vouch() first.
bool X11WindowCache::awaitDesktop(xcb_window_t window,
                                  const std::function<bool(std::optional<std::uint32_t>)>& reached,
                                  std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto found = clientIndex_.find(window);
        // Gone from the index, or detached, ends the wait with false.
        if (found == clientIndex_.end() || !clients_) {
            return false;
        }
        if (reached((*clients_)[found->second].desktop)) {
            return true;
        }
        if (framesChanged_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

std::optional<X11ClientFacts> X11WindowCache::client(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    const auto found = clientIndex_.find(window);
    // The index is filled together with `clients_` in publish() and cleared with it in detach(),
    // so a found entry always points into a live vector.
    if (syncWindow_ == XCB_WINDOW_NONE || found == clientIndex_.end()) {
        return std::nullopt;
    }
    return (*clients_)[found->second];
}

std::optional<Rect> X11WindowCache::frame(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    const auto found = frames_.find(window);
    if (syncWindow_ == XCB_WINDOW_NONE || found == frames_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<X11RootFacts> X11WindowCache::root() {
    std::lock_guard lock(mutex_);
    if (syncWindow_ == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return root_;
}

void X11WindowCache::publishRoot(const X11RootFacts& root) {
    std::lock_guard lock(mutex_);
    root_ = root;
}

void X11WindowCache::replaceFrames(std::map<xcb_window_t, Rect> frames) {
    {
        std::lock_guard lock(mutex_);
        frames_ = std::move(frames);
    }
    // Waiters are woken after the lock is released, so they can take it at once.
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
    // Token counts start again for each sync window, and no earlier window's token may serve.
    sent_ = 0;
    seen_ = 0;
    lastSync_.clear();
}

void X11WindowCache::adoptWriterThread() {
    std::lock_guard lock(mutex_);
    writer_ = std::this_thread::get_id();
}

void X11WindowCache::detach() {
    {
        std::lock_guard lock(mutex_);
        // Waiters woken below see no sync window and give up; `writer_` is cleared so the event
        // thread's next reads send tokens again.
        syncWindow_ = XCB_WINDOW_NONE;
        writer_ = std::thread::id();
        clients_.reset();
        clientIndex_.clear();
        frames_.clear();
        root_.reset();
        lastSync_.clear();
        setsInFlight_.clear();
    }
    acknowledged_.notify_all();
    framesChanged_.notify_all();
}

void X11WindowCache::publish(Clients clients) {
    // The index is built before taking the lock; with a window listed twice, emplace keeps its
    // first position.
    auto published = std::make_shared<const Clients>(std::move(clients));
    std::map<xcb_window_t, std::size_t> index;
    for (std::size_t i = 0; i < published->size(); ++i) {
        index.emplace((*published)[i].window, i);
    }
    {
        std::lock_guard lock(mutex_);
        clients_ = std::move(published);
        clientIndex_ = std::move(index);
    }
    // A desktop wait watches the facts.
    framesChanged_.notify_all();
}

void X11WindowCache::acknowledge(std::uint64_t tokensSeen) {
    {
        std::lock_guard lock(mutex_);
        // Taking the maximum keeps `seen_` from going back when an older count arrives late.
        seen_ = std::max(seen_, tokensSeen);
    }
    acknowledged_.notify_all();
}

}  // namespace tessarine
