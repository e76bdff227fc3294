// Accessibility on X11: applications are WM_CLASS classes of managed client
// windows (X11Applications), window elements are those clients, their attributes come from
// EWMH/ICCCM properties and geometry, and observers are fed by the event
// thread's ConfigureNotify and `_NET_CLIENT_LIST` changes.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Dispatch.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11SizeHints.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Every call is safe from any thread. The connection and the main queue must
// outlive this object. `prompt` (may be empty) is called when trust is asked
// with the prompt option and missing, with a sentence saying what is missing.
// `applications` (must outlive it) gives the identifier that stands for each
// application where the platform asks for a process identifier.
// `cache` (may be null, else must outlive it) answers for the managed clients
// when it can; the server is asked otherwise.
class X11Accessibility : public Accessibility {
  public:
    X11Accessibility(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue,
                     std::function<void(const std::string& missing)> prompt,
                     X11Applications& applications, X11WindowCache* cache = nullptr);
    ~X11Accessibility() override;

    bool AXIsProcessTrustedWithOptions(bool prompt) override;
    bool AXIsProcessTrusted() override;
    AXUIElement AXUIElementCreateApplication(std::int32_t pid) override;
    AXAttributeResult AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                    std::string_view attribute) override;
    AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                         const PlatformValue& value) override;
    // Waits for the window manager's ConfigureNotify of every window (heard
    // by the event thread), or polls the frames without a cache.
    std::vector<AXUIElement> awaitAttributeSets(const std::vector<AXUIElement>& elements,
                                                std::chrono::milliseconds timeout) override;
    AXError AXUIElementSetMessagingTimeout(const AXUIElement& element,
                                           float timeoutSeconds) override;
    AXError AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) override;
    AXError AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                             std::shared_ptr<AXObserver>& observer) override;
    AXUIElementGetWindowFunction resolveAXUIElementGetWindow() override;

    // Fed by the event thread (any thread) with the window's application
    // identifier; observers hear of it on the main queue.
    void windowChanged(xcb_window_t window, std::int32_t pid, bool moved, bool resized);
    void windowCreated(xcb_window_t window, std::int32_t pid);

    // Whether `notification` about a window of application `pid` would reach an observer
    // now: one whose run-loop source is on the main run loop and that
    // subscribed to it. Any thread.
    bool isObserved(std::int32_t pid, std::string_view notification);

    // The subrole a window of these EWMH/ICCCM facts reports.
    static std::string subrole(const XcbAtoms& atoms,
                               const std::optional<std::vector<xcb_atom_t>>& windowTypes,
                               bool transient);

  private:
    class Observer;

    // A frame request sent and not yet seen applied.
    struct PendingMove {
        Rect before;  // the frame before the request
        Rect target;  // the frame asked for (visible, root coordinates)
        bool position = false;
        bool size = false;
        bool sent = true;        // false while held back for a size set
        FrameExtents extents;    // the window manager's decoration
        FrameExtents shadow;     // the client's own shadow, inside its window
        bool maximized = false;  // the window is maximized
        // The client's size constraints, read when the set is waited for.
        X11SizeHints hints;
        std::chrono::steady_clock::time_point madeAt;
        std::thread::id setter;
    };

    std::optional<std::string> missingTrust();
    void post(xcb_window_t window, std::int32_t pid, std::string_view notification);
    AXAttributeResult copyWindows(std::int32_t id);
    AXAttributeResult copyWindowAttribute(xcb_window_t window, std::string_view attribute);
    // The attribute as the event thread's cache holds it.
    AXAttributeResult cachedWindowAttribute(const X11ClientFacts& facts,
                                            std::string_view attribute);
    // The frame, extents and origin a set starts from, from the cache.
    std::optional<PendingMove> cachedBase(xcb_window_t window);
    AXError moveResize(xcb_window_t window, const std::optional<Point>& position,
                       const std::optional<Size>& size);
    std::optional<PendingMove> takePendingMove(xcb_window_t window);
    // Clears the maximized state of `window` and waits for it, then reads
    // the frame and decoration the set starts from again; false when the
    // window vanished.
    bool unmaximize(xcb_window_t window, PendingMove& move);
    // The usable area of every monitor, from the cache when it can tell.
    std::vector<Rect> usableAreas();
    // Sends the request for the parts `move` asks for; false on a broken
    // connection.
    bool sendMove(xcb_window_t window, const PendingMove& move);
    void flushHeldMoves();
    // The client size a visible size stands for: without the window
    // manager's decoration, with the client's own shadow.
    static Size clientSize(const PendingMove& move, const Size& visible);
    // Whether `current` shows the move carried out. With the screens'
    // usable `areas` (once time is up) a frame as near to the target as
    // the window manager lets it be counts too: a size within one of the
    // client's increments of it (window managers that round otherwise), a
    // position pulled back onto the screens where the window already was.
    static bool carriedOut(const PendingMove& move, const Rect& current,
                           const std::vector<Rect>* areas = nullptr);
    // Reads the size hints of every window whose size a move sets, in one
    // batch.
    void readSizeHints(std::vector<std::pair<xcb_window_t, PendingMove>>& moves);
    // Whether the window manager carried out each move by `deadline` (false
    // for a window that vanished).
    std::vector<bool> awaitMoves(std::vector<std::pair<xcb_window_t, PendingMove>> moves,
                                 std::chrono::steady_clock::time_point deadline);
    // Waits for a position set of this window that nothing has waited for yet.
    void settlePendingMove(xcb_window_t window);
    // Tells the cache whether this thread still has sets in flight.
    void noteSetsInFlight();

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    std::function<void(const std::string&)> prompt_;
    X11Applications& applications_;
    X11WindowCache* cache_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    std::mutex pendingMutex_;
    std::map<xcb_window_t, PendingMove> pendingMoves_;
    // The notifications waiting for their batch on the main queue, in order,
    // each with the observers there were when it was posted.
    using QueuedPost = std::tuple<xcb_window_t, std::int32_t, std::string>;
    struct QueuedPosts {
        std::mutex mutex;
        std::set<QueuedPost> keys;
        std::vector<std::pair<QueuedPost, std::vector<std::weak_ptr<Observer>>>> posts;
    };
    std::shared_ptr<QueuedPosts> queuedPosts_ = std::make_shared<QueuedPosts>();
    // Work queued on the main queue checks that this object still lives.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace tessarine
