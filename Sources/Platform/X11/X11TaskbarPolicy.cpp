#include "Platform/X11/X11TaskbarPolicy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "Platform/X11/XcbReply.h"

namespace tessarine {

namespace {

// Windows a taskbar could list: not menus, tooltips or other popups.
bool isTaskbarCandidate(const QWindow& window) {
    const Qt::WindowType type = window.type();
    return window.isTopLevel() && window.handle() != nullptr &&
           (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

}  // namespace

X11TaskbarPolicy::X11TaskbarPolicy(const XcbConnection& connection) : connection_(connection) {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    skipAtom_ = connection_.atoms().netWmStateSkipTaskbar;
    if (skipAtom_ == XCB_ATOM_NONE) {
        return;
    }
    qGuiApp->installEventFilter(this);
}

X11TaskbarPolicy::~X11TaskbarPolicy() = default;

void X11TaskbarPolicy::setSkipTaskbar(bool skip) {
    skip_ = skip;
    if (!isActive()) {
        return;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && isTaskbarCandidate(*window)) {
            askWindowManager(*window);
        }
    }
    connection_.flush();
}

bool X11TaskbarPolicy::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the show event before it maps the window.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (isTaskbarCandidate(*window)) {
            writeStateOfUnmappedWindow(*window);
        }
    }
    return false;
}

void X11TaskbarPolicy::writeStateOfUnmappedWindow(QWindow& window) {
    xcb_connection_t* c = connection_.raw();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = connection_.atoms().netWmState;
    XcbReply<xcb_get_property_reply> reply(c,
                                           xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64));
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    const bool present = std::find(atoms.begin(), atoms.end(), skipAtom_) != atoms.end();
    if (present == skip_) {
        return;
    }
    if (skip_) {
        atoms.push_back(skipAtom_);
    } else {
        std::erase(atoms, skipAtom_);
    }
    // Checked, and waited for: the request goes out on our connection, not
    // Qt's, and must reach the server before Qt reads the property back and
    // maps the window.
    std::free(xcb_request_check(
        c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                                       static_cast<std::uint32_t>(atoms.size()), atoms.data())));
}

void X11TaskbarPolicy::askWindowManager(QWindow& window) {
    // A mapped window's state belongs to the window manager: ask it (EWMH
    // _NET_WM_STATE client message, source: application).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = connection_.atoms().netWmState;
    message.data.data32[0] = skip_ ? 1 : 0;  // add : remove
    message.data.data32[1] = skipAtom_;
    message.data.data32[3] = 1;
    xcb_send_event(connection_.raw(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace tessarine
