// Keeps this process's windows in or out of the taskbar, the X11 form of the
// activation policy: an accessory application's windows carry the EWMH state
// _NET_WM_STATE_SKIP_TASKBAR, a regular application's do not. The state is
// set on every window whenever it is shown, not only on the windows on screen
// when the policy changes: a window manager drops _NET_WM_STATE when a window
// is withdrawn, and windows built or shown later never had it.
#pragma once

#include <xcb/xcb.h>
#include <QObject>

#include "Platform/X11/XcbConnection.h"

class QWindow;

namespace tessarine {

// Main thread only. Does nothing unless Qt runs on its xcb platform (the
// windows are Qt's). The connection must outlive it.
class X11TaskbarPolicy final : public QObject {
  public:
    explicit X11TaskbarPolicy(const XcbConnection& connection);
    ~X11TaskbarPolicy() override;

    // Applies `skip` to every visible window at once (through the window
    // manager) and to every window shown from now on.
    void setSkipTaskbar(bool skip);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isActive() const { return skipAtom_ != XCB_ATOM_NONE; }
    // Before the window is mapped EWMH lets the client write the property
    // itself; Qt then merges its own states into it.
    void writeStateOfUnmappedWindow(QWindow& window);
    void askWindowManager(QWindow& window);

    const XcbConnection& connection_;
    xcb_atom_t skipAtom_ = XCB_ATOM_NONE;
    bool skip_ = false;
};

}  // namespace tessarine
