// One xcb connection of the backend (never Qt's), with its default screen,
// its atoms and the extensions it found, so that a fault on it cannot disturb
// the toolkit's own connection.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "Platform/X11/XcbAtoms.h"

namespace tessarine {

// Owns the connection; move-only through unique_ptr. Thread: every request
// function may be called from any thread (xcb serializes them); only one
// thread may read events from a connection.
class XcbConnection {
  public:
    // Connects to `displayName` (the DISPLAY variable when empty). Null when the
    // server cannot be reached.
    static std::unique_ptr<XcbConnection> open(const std::string& displayName = {});

    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const XcbAtoms& atoms() const { return atoms_; }

    // True while the connection works; a broken connection stays broken.
    bool isAlive() const { return xcb_connection_has_error(connection_) == 0; }

    // RandR 1.5 (monitors) is present.
    bool hasRandrMonitors() const { return randrMonitors_; }
    // The first event code of RandR, valid when `hasRandrMonitors()`.
    std::uint8_t randrFirstEvent() const { return randrFirstEvent_; }
    // X-Resource 1.2 (client ids with process ids) is present.
    bool hasResourceClientIds() const { return resourceClientIds_; }
    // MIT-SCREEN-SAVER is present.
    bool hasScreenSaver() const { return screenSaver_; }
    std::uint8_t screenSaverFirstEvent() const { return screenSaverFirstEvent_; }

    // Sends an EWMH request to the window manager (a client message through
    // the root window) and waits until the server accepted it. False when the
    // server refused it, e.g. for a window that no longer exists.
    bool sendToWindowManager(const xcb_client_message_event_t& message) const;

    // Sends it without waiting, for requests whose outcome the caller learns
    // from the window manager's answer (a message through the root cannot
    // fail for a vanished client anyway: the window manager drops it). False
    // only when the connection is broken.
    bool postToWindowManager(const xcb_client_message_event_t& message) const;

    // Sends everything buffered so far.
    void flush() const { xcb_flush(connection_); }

  private:
    XcbConnection() = default;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    XcbAtoms atoms_;
    bool randrMonitors_ = false;
    std::uint8_t randrFirstEvent_ = 0;
    bool resourceClientIds_ = false;
    bool screenSaver_ = false;
    std::uint8_t screenSaverFirstEvent_ = 0;
};

}  // namespace tessarine
