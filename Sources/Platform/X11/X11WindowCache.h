// The managed clients and the facts about them (owner pid, WM_CLASS, title,
// window type, transience, frame extents, desktop, outer frame) and the root
// facts (desktop count, current desktop, monitors), kept by the event thread
// from the X events it reads, so that listing applications and windows and
// reading their attributes costs no batch of requests per window.
//
// A read is as fresh as the X server: the reader sends a sync token through
// the server and waits until the event thread has handled every event that
// came before it (vouch()), then reads the clients, a window's facts and frame
// and the root facts. A reader may let its thread's last token serve for a
// short while: a token is a round trip itself, and the Accessibility reads of
// one capture or one restore come in bursts of dozens.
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
#include <set>
#include <string>
#include <thread>
#include <utility>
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
    std::optional<FrameExtents> shadowExtents;  // `_GTK_FRAME_EXTENTS`
    // The last shadow other than none the client published: a GTK window
    // drops its shadow while maximized and animates it back in afterwards,
    // ending at this one.
    std::optional<FrameExtents> restingShadow;
    std::optional<std::string> title;
    std::optional<std::uint32_t> desktop;           // 0xFFFFFFFF: on every desktop
    std::optional<std::vector<xcb_atom_t>> states;  // `_NET_WM_STATE`
    // The window's index in its application's window list (X11Applications);
    // none for a window the list does not number.
    std::optional<std::int64_t> windowIndex;

    friend bool operator==(const X11ClientFacts&, const X11ClientFacts&) = default;
};

// The root window's facts that Space tables and coordinates need.
struct X11RootFacts {
    std::optional<std::uint32_t> numberOfDesktops;
    std::optional<std::uint32_t> currentDesktop;
    // `_NET_DESKTOP_VIEWPORT`: each desktop's corner in root coordinates.
    std::vector<Point> desktopViewports;
    // The monitors' areas in root coordinates, primary first.
    std::vector<Rect> monitorAreas;
    // The current desktop's work area (`_NET_WORKAREA`), root coordinates.
    std::optional<Rect> workarea;
    // The window manager's `_NET_SUPPORTED` atoms.
    std::vector<xcb_atom_t> supported;

    friend bool operator==(const X11RootFacts&, const X11RootFacts&) = default;
};

// How a frame set ended, as X11WindowCache::awaitFrames tells it.
enum class X11FrameWait { applied, vanished, unanswered, unknown };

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
    // `reuse`: this thread's token of that age or younger serves (see vouch).
    std::shared_ptr<const Clients> clients(
        const XcbConnection& requests,
        std::chrono::milliseconds reuse = std::chrono::milliseconds::zero());

    // Whether the cache can vouch for the server's state now: after a token
    // of this thread's no older than `reuse` (while the thread has frame sets
    // in flight, `batchReuse`), or a new one. Then the reads below are as
    // fresh as that token; without it they are as fresh as the events handled
    // so far.
    bool vouch(const XcbConnection& requests, std::chrono::milliseconds reuse);

    // A restore looks windows up one after the other while the window manager
    // carries out its sets: while this thread has sets in flight its reads
    // may reuse tokens for up to `batchReuse`. Any thread, for itself.
    void setSetsInFlight(bool inFlight);

    // The followed client's facts and outer frame (root coordinates), and the
    // root facts; none when the cache does not follow the window (or follows
    // nothing).
    std::optional<X11ClientFacts> client(xcb_window_t window);
    std::optional<Rect> frame(xcb_window_t window);
    std::optional<X11RootFacts> root();

    // Waits until the outer frame of managed client `window` satisfies
    // `applied`, judging only frames the server held at the call or later,
    // until `deadline`. True when it did; false when the cache cannot tell
    // (not a client it follows, no event thread) or time ran out: the caller
    // then reads the server itself.
    bool awaitFrame(const XcbConnection& requests, xcb_window_t window,
                    const std::function<bool(const Rect& frame)>& applied,
                    std::chrono::steady_clock::time_point deadline);

    // The same for many windows at once, with one token: waits until every
    // window's frame (and desktop) satisfies its test or the window is gone,
    // or until `deadline`. One answer per window, in order: `unknown` for a
    // window the cache does not follow (or every window, when it cannot
    // vouch).
    using FrameTest =
        std::function<bool(const Rect& frame, const std::optional<std::uint32_t>& desktop)>;
    std::vector<X11FrameWait> awaitFrames(
        const XcbConnection& requests, const std::vector<std::pair<xcb_window_t, FrameTest>>& sets,
        std::chrono::steady_clock::time_point deadline);

    // Waits until the followed client's desktop satisfies `reached`, judging
    // only what the event thread has handled, until `deadline`.
    bool awaitDesktop(xcb_window_t window,
                      const std::function<bool(std::optional<std::uint32_t>)>& reached,
                      std::chrono::steady_clock::time_point deadline);

    // Event thread: the window whose property changes carry the tokens (null
    // to stop vouching), the clients as they are now, and how many token
    // changes it has handled along with every event before them.
    void attach(xcb_window_t syncWindow);
    void detach();
    // Called first on the event thread: its own reads (a listener it calls
    // may read) answer from what it has handled, without a token, which only
    // it could acknowledge.
    void adoptWriterThread();
    void publish(Clients clients);
    void acknowledge(std::uint64_t tokensSeen);
    // Outer frames in root coordinates: all of them, or one (none: forget it).
    void replaceFrames(std::map<xcb_window_t, Rect> frames);
    void updateFrame(xcb_window_t window, const std::optional<Rect>& frame);
    void publishRoot(const X11RootFacts& root);

    // How long a read waits for the event thread before it gives up.
    static constexpr std::chrono::milliseconds syncWait{250};
    // How long a thread's token serves the Accessibility reads that follow
    // it: long enough for one burst of reads about one event, short enough
    // that a change made after a burst is seen by the next one.
    static constexpr std::chrono::milliseconds readerReuse{2};
    static constexpr std::chrono::milliseconds batchReuse{100};

  private:
    // Sends a token and waits for its acknowledgement; false when the cache
    // cannot vouch for the server's state. Called with `lock` held.
    // This thread's token of the last `reuse` serves.
    bool synchronize(const XcbConnection& requests, std::unique_lock<std::mutex>& lock,
                     std::chrono::milliseconds reuse);

    std::mutex mutex_;
    std::condition_variable acknowledged_;
    xcb_window_t syncWindow_ = XCB_WINDOW_NONE;
    std::uint64_t sent_ = 0;
    std::uint64_t seen_ = 0;
    std::shared_ptr<const Clients> clients_;
    std::map<xcb_window_t, std::size_t> clientIndex_;  // into *clients_
    std::map<xcb_window_t, Rect> frames_;
    std::optional<X11RootFacts> root_;
    std::condition_variable framesChanged_;
    // When each reading thread's last token was sent.
    std::map<std::thread::id, std::chrono::steady_clock::time_point> lastSync_;
    std::set<std::thread::id> setsInFlight_;
    std::thread::id writer_;  // the event thread, once it has adopted the cache
};

}  // namespace tessarine
