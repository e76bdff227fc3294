// Frame sets on X11: a window's position and size go to the window manager
// as `_NET_MOVERESIZE_WINDOW` requests (a plain ConfigureWindow request on the
// client where the window manager does not list that message), sent without
// waiting and remembered; a restore then waits once for all of them and
// judges where each window ended, and a read of a frame right after its set
// waits for that set.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Dispatch.h"
#include "Platform/X11/X11SizeHints.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Every call is safe from any thread. The connection and the main queue must
// outlive this object. `cache` (may be null, else must outlive it) answers
// for the managed clients when it can; the server is asked otherwise.
class X11FrameSets {
  public:
    X11FrameSets(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue,
                 X11WindowCache* cache);
    ~X11FrameSets();

    X11FrameSets(const X11FrameSets&) = delete;
    X11FrameSets& operator=(const X11FrameSets&) = delete;

    // Asks the window manager for the visible frame's new position and/or
    // size (root coordinates) without waiting for it.
    AXError set(xcb_window_t window, const std::optional<Point>& position,
                const std::optional<Size>& size);

    // A desktop move of `window` went out after its frame set: the wait
    // checks the desktop too, and the frame goes out again behind it.
    void desktopMoved(xcb_window_t window, std::uint32_t desktop);

    // Waits until `timeout` for the sets of these windows that nothing has
    // waited for yet, and answers, in order, whether each did not land: at
    // the end the window is not at its frame (as near as the window manager
    // and the client's size hints let it be) or not on the desktop sent.
    // False for a window without such a set.
    std::vector<bool> await(const std::vector<xcb_window_t>& windows,
                            std::chrono::milliseconds timeout);

    // Waits (briefly) for a set of this window that nothing has waited for
    // yet, so that a read of its frame gives what was set.
    void settle(xcb_window_t window);

  private:
    // A frame request sent and not yet seen applied.
    struct PendingMove {
        Rect before;  // the frame before the request
        Rect target;  // the frame asked for (visible, root coordinates)
        bool position = false;
        bool size = false;
        bool sent = true;                      // false while held back for a size set
        bool unasked = false;                  // the window was at the target: nothing went out
        std::optional<std::uint32_t> desktop;  // a desktop move sent after it
        FrameExtents extents;                  // the window manager's decoration
        FrameExtents shadow;                   // the client's own shadow, inside its window
        bool maximized = false;                // the window is maximized
        // Its maximized state was asked off: the request waits until the
        // state is gone and the client's shadow is steady, and is measured
        // then (by whoever waits for it).
        bool unmaximizing = false;
        std::chrono::steady_clock::time_point unmaximizeAskedAt;
        // The client's size constraints, read when the set is waited for.
        X11SizeHints hints;
        std::chrono::steady_clock::time_point madeAt;
        std::chrono::steady_clock::time_point sentAt;
        std::thread::id setter;
    };
    using Moves = std::vector<std::pair<xcb_window_t, PendingMove>>;

    // The frame, extents and origin a set starts from, from the cache.
    std::optional<PendingMove> cachedBase(xcb_window_t window);
    // Takes the window's set out of the pending ones. With `forRead`, a set
    // still waiting for its window to leave the maximized state stays for the
    // thread that made it (which waits for it), unless this is that thread.
    std::optional<PendingMove> takePendingMove(xcb_window_t window, bool forRead = false);
    // Waits, for all these windows together, until the window manager has
    // cleared their maximized state and each client's shadow is steady, then
    // measures each move against the frame and decoration found; false for a
    // window that vanished meanwhile.
    std::vector<bool> finishUnmaximizing(Moves& moves);
    // Sends a move with a size and, where its frame fills a screen's usable
    // area, the request to maximize the window there; marks it sent. False
    // on a broken connection.
    bool sendFrame(xcb_window_t window, PendingMove& move);
    // Sends the sets on windows leaving the maximized state that nobody has
    // waited for once every such wait would have ended.
    void finishAbandonedUnmaximizing();
    // The usable area of every monitor, from the cache when it can tell.
    std::vector<Rect> usableAreas();
    // Sends the request for the parts `move` asks for; false on a broken
    // connection.
    bool sendMove(xcb_window_t window, const PendingMove& move);
    // Whether the window manager lists `_NET_MOVERESIZE_WINDOW` as supported.
    bool moveResizeSupported();
    // The plain request on the client for the parts `move` asks for.
    bool configure(xcb_window_t window, const PendingMove& move);
    void flushHeldMoves();
    // The client size a visible size stands for: without the window
    // manager's decoration, with the client's own shadow.
    static Size clientSize(const PendingMove& move, const Size& visible);
    // Whether `current` is the target: the position asked for, the size
    // asked for or the one the client's hints round it to.
    static bool landed(const PendingMove& move, const Rect& current);
    // Whether `current` is as near to the target as the window manager lets
    // it be, on the screens' usable `areas`: a size within one of the
    // client's increments of it (window managers that round otherwise), a
    // position pulled back onto the screens where the window already was.
    static bool tolerated(const PendingMove& move, const Rect& current,
                          const std::vector<Rect>& areas);
    // Whether `desktop` is the one a desktop move after the set asked for.
    static bool onDesktop(const PendingMove& move, const std::optional<std::uint32_t>& desktop);
    // Reads the size hints of every window whose size a move sets, in one
    // batch.
    void readSizeHints(Moves& moves);
    // Whether the window manager carried out each move by `deadline` (false
    // for a window that vanished).
    std::vector<bool> awaitMoves(Moves moves, std::chrono::steady_clock::time_point deadline);
    // Tells the cache whether this thread still has sets in flight.
    void noteSetsInFlight();

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    X11WindowCache* cache_;
    std::mutex pendingMutex_;
    std::map<xcb_window_t, PendingMove> pendingMoves_;
    // Work queued on the main queue checks that this object still lives.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace tessarine
