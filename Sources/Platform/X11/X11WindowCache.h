// The managed clients and the facts about them that rarely change (owner pid,
// WM_CLASS, window type, transience, frame extents), kept by the event thread
// from the X events it reads, so that listing applications and windows costs
// no batch of requests per window. A read is as fresh as the X server: it
// first sends a sync token through the server and waits until the event
// thread has handled every event that came before it.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// What the cache holds of one managed client. Fields are absent as
// X11WindowInfo's are when their property is missing or malformed.
struct X11ClientFacts {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<std::int32_t> pid;
    // The pid is only the window's `_NET_WM_PID` claim, so it is believed
    // only while such a process lives.
    bool pidClaimed = false;
    std::optional<std::string> wmClass;
    std::optional<std::vector<xcb_atom_t>> windowTypes;
    std::optional<xcb_window_t> transientFor;
    std::optional<FrameExtents> frameExtents;

    friend bool operator==(const X11ClientFacts&, const X11ClientFacts&) = default;
};

// Thread-safe: readers on any thread, the writer on the event thread. Lives
// longer than the event thread that fills it and every reader.
class X11WindowCache {
  public:
    using Clients = std::vector<X11ClientFacts>;

    // The managed clients in `_NET_CLIENT_LIST` order, less those destroyed
    // since, as the server holds them at the time of the call. Null when the
    // cache cannot vouch for that (no event thread, a broken connection, or no
    // answer within a short wait): the caller then asks the server itself.
    // `requests` is the caller's request connection (the token's way).
    std::shared_ptr<const Clients> clients(const XcbConnection& requests);

    // Waits until the outer frame of managed client `window` satisfies
    // `applied`, judging only frames the server held at the call or later,
    // until `deadline`. True when it did; false when the cache cannot tell
    // (not a client it follows, no event thread) or time ran out: the caller
    // then reads the server itself.
    bool awaitFrame(const XcbConnection& requests, xcb_window_t window,
                    const std::function<bool(const Rect& frame)>& applied,
                    std::chrono::steady_clock::time_point deadline);

    // Event thread: the window whose property changes carry the tokens (null
    // to stop vouching), the clients as they are now, and how many token
    // changes it has handled along with every event before them.
    void attach(xcb_window_t syncWindow);
    void detach();
    void publish(Clients clients);
    void acknowledge(std::uint64_t tokensSeen);
    // Outer frames in root coordinates: all of them, or one (none: forget it).
    void replaceFrames(std::map<xcb_window_t, Rect> frames);
    void updateFrame(xcb_window_t window, const std::optional<Rect>& frame);

    // How long a read waits for the event thread before it gives up.
    static constexpr std::chrono::milliseconds syncWait{250};

  private:
    // Sends a token and waits for its acknowledgement; false when the cache
    // cannot vouch for the server's state. Called with `lock` held.
    bool synchronize(const XcbConnection& requests, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable acknowledged_;
    xcb_window_t syncWindow_ = XCB_WINDOW_NONE;
    std::uint64_t sent_ = 0;
    std::uint64_t seen_ = 0;
    std::shared_ptr<const Clients> clients_;
    std::map<xcb_window_t, Rect> frames_;
    std::condition_variable framesChanged_;
};

}  // namespace tessarine
