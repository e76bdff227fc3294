// RandR configuration timestamps and the server instance's token.
#include "Platform/X11/X11DisplayStamp.h"

#include <xcb/randr.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Platform/X11/XcbProperty.h"
#include "Platform/X11/XcbReply.h"

namespace tessarine::X11DisplayStamp {
namespace {

// 128 random bits in hexadecimal.
std::string randomToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::array<char, 9> digits{};
        std::snprintf(digits.data(), digits.size(), "%08x", static_cast<unsigned>(device()));
        token += digits.data();
    }
    return token;
}

}  // namespace

DisplayConfigurationStamp read(const XcbConnection& connection, const std::string& loginSession) {
    return DisplayConfigurationStamp{session(connection, loginSession), configuration(connection)};
}

std::string configuration(const XcbConnection& connection) {
    if (!connection.hasRandrMonitors()) {
        return {};
    }
    xcb_connection_t* c = connection.raw();
    XcbReply<xcb_randr_get_screen_resources_current_reply> resources{
        c, xcb_randr_get_screen_resources_current(c, connection.root())};
    if (!resources) {
        return {};
    }
    return std::to_string(resources->timestamp) + "-" + std::to_string(resources->config_timestamp);
}

std::string session(const XcbConnection& connection, const std::string& loginSession) {
    const xcb_atom_t property = connection.atoms().tessarineSession;
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    xcb_connection_t* c = connection.raw();
    XcbProperty::Reply reply =
        XcbProperty::request(c, connection.root(), property, 64, XCB_ATOM_STRING);
    std::string token = XcbProperty::text(reply, connection.atoms()).value_or("");
    if (token.empty()) {
        // The first reader since the server started (or reset). Two programs
        // racing here may both write: the later token stays, and the other
        // program sees a new session once, which costs one restore.
        token = randomToken();
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, connection.root(), property,
                                           XCB_ATOM_STRING, 8,
                                           static_cast<std::uint32_t>(token.size()), token.data()));
        if (error != nullptr) {
            std::free(error);
            return {};
        }
    }
    return loginSession.empty() ? token : token + "/" + loginSession;
}

}  // namespace tessarine::X11DisplayStamp
