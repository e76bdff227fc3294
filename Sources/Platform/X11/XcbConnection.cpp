// Opening the backend's connection and probing the extensions it relies on.
#include "Platform/X11/XcbConnection.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>

#include <cstdlib>

#include "Platform/X11/XcbReply.h"

namespace tessarine {

// A null result means no usable connection; otherwise the root of the chosen screen, the atoms and
// the extension flags are all filled in.
std::unique_ptr<XcbConnection> XcbConnection::open(const std::string& displayName) {
    int screenNumber = 0;
    xcb_connection_t* raw =
        xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    if (raw == nullptr) {
        return nullptr;
    }
    // The wrapper takes the raw connection before the error check, so each later early return
    // disconnects it through the destructor.
    std::unique_ptr<XcbConnection> connection(new XcbConnection);
    connection->connection_ = raw;
    if (xcb_connection_has_error(raw) != 0) {
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
    // The iterator is advanced screenNumber times; for screen 1 it steps once past screen 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    // A screen number beyond the screens the server lists gives no connection.
    if (screens.rem == 0) {
        return nullptr;
    }
    connection->root_ = screens.data->root;

    // Extension data is cached by xcb; the version queries go out together.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(raw, &xcb_randr_id);
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(raw, &xcb_res_id);
    const xcb_query_extension_reply_t* saver = xcb_get_extension_data(raw, &xcb_screensaver_id);
    XcbReply<xcb_randr_query_version_reply> randrVersion;
    XcbReply<xcb_res_query_version_reply> resVersion;
    XcbReply<xcb_screensaver_query_version_reply> saverVersion;
    // All three version requests are sent before any reply is read, and atoms are interned in
    // between, so the round trips overlap instead of running one after another.
    if (randr != nullptr && randr->present) {
        randrVersion = {raw, xcb_randr_query_version(raw, 1, 5)};
    }
    if (res != nullptr && res->present) {
        resVersion = {raw, xcb_res_query_version(raw, 1, 2)};
    }
    if (saver != nullptr && saver->present) {
        saverVersion = {raw, xcb_screensaver_query_version(raw, 1, 1)};
    }
    connection->atoms_ = XcbAtoms::intern(raw);
    // A 1.5 or 1.6 reply turns monitors on, and 1.4 leaves them off; the first event code is kept
    // for any RandR reply.
    if (randrVersion) {
        connection->randrMonitors_ =
            randrVersion->major_version > 1 ||
            (randrVersion->major_version == 1 && randrVersion->minor_version >= 5);
        connection->randrFirstEvent_ = randr->first_event;
    }
    // Client ids need X-Resource 1.2 or later from the server's own version.
    if (resVersion) {
        connection->resourceClientIds_ =
            resVersion->server_major > 1 ||
            (resVersion->server_major == 1 && resVersion->server_minor >= 2);
    }
    // Any version reply is enough to mark the screen saver present.
    if (saverVersion) {
        connection->screenSaver_ = true;
        connection->screenSaverFirstEvent_ = saver->first_event;
    }
    return connection;
}

bool XcbConnection::sendToWindowManager(const xcb_client_message_event_t& message) const {
    // Both masks address the window manager, which selects substructure redirect on the root.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection_, 0, root_,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // The checked request waits one round trip; the returned error is the caller's to free.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

bool XcbConnection::postToWindowManager(const xcb_client_message_event_t& message) const {
    // Unchecked, so any X error is never reported here; the flush pushes the buffered request out
    // at once.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    // Only a broken connection gives false.
    return isAlive();
}

XcbConnection::~XcbConnection() {
    // Also reached when open fails after taking ownership.
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

}  // namespace tessarine
