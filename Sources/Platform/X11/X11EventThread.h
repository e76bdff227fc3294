// The backend's event reader: a thread with its own connection that turns X
// events (client ConfigureNotify, root property changes, RandR notifies, root
// ConfigureNotify, MIT-SCREEN-SAVER) into the desktop-level changes the
// platform reports.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/X11/RandrMonitors.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Every callback runs on the event thread, must not block for long and must
// not call back into the event thread. Unset callbacks are skipped.
// Applications are named by their identifiers (X11Applications).
struct X11EventListener {
    // A managed window moved and/or was resized (its outer frame changed), or
    // was sent to another desktop (`_NET_WM_DESKTOP` changed; reported as a
    // move, which is what capture must hear).
    std::function<void(xcb_window_t window, std::int32_t application, bool moved, bool resized)>
        windowChanged;
    // A window joined the managed clients.
    std::function<void(xcb_window_t window, std::int32_t application)> windowCreated;
    // The first managed window of an application appeared.
    std::function<void(std::int32_t application)> applicationLaunched;
    // The active window moved to a window of another application.
    std::function<void(std::int32_t application)> applicationActivated;
    // `_NET_CURRENT_DESKTOP` changed.
    std::function<void()> activeSpaceChanged;
    // The monitor list changed (RandR notifies, or a root ConfigureNotify for
    // virtual monitors, which RandR does not announce).
    std::function<void(const std::vector<X11Monitor>& before, const std::vector<X11Monitor>& after)>
        monitorsChanged;
    // The current desktop's work area (`_NET_WORKAREA`) changed: a panel came,
    // went or moved, or a switch led to a desktop with another work area.
    std::function<void()> workareaChanged;
    // The screen saver turned on (true) or off (false).
    std::function<void(bool active)> screenSaverChanged;
};

// Owns its connection and its thread; stops and joins in the destructor.
// Construct and destroy on one thread; nothing else is called from outside.
class X11EventThread {
  public:
    // Null when the display cannot be reached. `cache` (may be null; must
    // outlive the thread) is kept filled with the managed clients.
    // `applications` (must outlive the thread; null: one of its own for this
    // process) names the applications the listener hears of.
    static std::unique_ptr<X11EventThread> start(const std::string& displayName,
                                                 X11EventListener listener,
                                                 X11WindowCache* cache = nullptr,
                                                 X11Applications* applications = nullptr);
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

  private:
    struct Client {
        std::int32_t application = 0;  // 0: none
        std::optional<Rect> frame;
        std::optional<std::uint32_t> desktop;
        X11ClientFacts facts;
        // Whether this window manager's synthetic ConfigureNotify gives the
        // frame the server holds: unknown until one was compared with it.
        std::optional<bool> syntheticTrusted;
    };

    X11EventThread() = default;
    void run();
    void handle(xcb_generic_event_t* event);
    bool hasPending() const;
    void processPending();
    void refreshClients(bool announce);
    void refreshActiveWindow(bool announce);
    void refreshCurrentDesktop(bool announce);
    void refreshMonitors(bool announce);
    void refreshWorkarea(bool announce);
    void refreshDesktopLayout();
    void refreshFacts();
    void refreshDesktops();
    // Looks up the window manager's frame around each of these clients (its
    // top-level window, when that is not the client itself) and follows its
    // moves.
    void followFrames(const std::vector<xcb_window_t>& windows);
    // Stops following the frames of clients that `gone` says have left.
    void forgetFrames(const std::function<bool(xcb_window_t client)>& gone);
    std::int32_t applicationOf(const X11ClientFacts& facts);
    // Notes the live applications; announces those that had no window before.
    void noteApplications(bool announce);
    void publish();
    void publishRoot();
    // A client's outer frame as an event (or a reading) gave it; reports it
    // when it differs from the last one.
    void frameChanged(xcb_window_t window, const Rect& frame);

    std::unique_ptr<XcbConnection> connection_;
    X11EventListener listener_;
    std::thread thread_;
    int stopPipe_[2] = {-1, -1};

    X11WindowCache* cache_ = nullptr;
    std::unique_ptr<X11Applications> ownApplications_;
    X11Applications* applications_ = nullptr;
    xcb_window_t syncWindow_ = XCB_WINDOW_NONE;

    // Event-thread state only.
    std::map<xcb_window_t, Client> clients_;
    std::vector<xcb_window_t> clientOrder_;  // the last `_NET_CLIENT_LIST` read
    std::set<xcb_window_t> factsDirty_;
    bool publishDirty_ = false;
    std::uint64_t tokensSeen_ = 0;
    std::uint64_t tokensAcknowledged_ = 0;
    std::set<xcb_window_t> desktopsDirty_;
    std::set<std::int32_t> knownApplications_;
    std::int32_t activeApplication_ = 0;
    std::optional<std::uint32_t> currentDesktop_;
    std::vector<X11Monitor> monitors_;
    // Windows with a ConfigureNotify to handle: the frame the event gave, or
    // none when the geometry must be read.
    std::map<xcb_window_t, std::optional<Rect>> configured_;
    // Frames of synthetic ConfigureNotify events not yet trusted, to compare
    // with the geometry read instead.
    std::map<xcb_window_t, Rect> syntheticCandidates_;
    // The window manager's frame windows, each with the client it holds. A
    // window manager may resize the client before it moves the frame (mutter
    // maximizing a window, or a resize by the top left corner): the client
    // hears nothing of that move, its frame's ConfigureNotify tells it.
    std::map<xcb_window_t, xcb_window_t> frameClients_;
    // Clients reparented since their frame was looked up.
    std::set<xcb_window_t> framesDirty_;
    bool clientsDirty_ = false;
    bool activeDirty_ = false;
    bool desktopDirty_ = false;
    bool desktopLayoutDirty_ = false;
    std::optional<std::uint32_t> numberOfDesktops_;
    std::vector<Point> desktopViewports_;
    std::vector<xcb_atom_t> supported_;
    bool monitorsDirty_ = false;
    bool workareaDirty_ = false;
    std::optional<Rect> workarea_;
};

}  // namespace tessarine
