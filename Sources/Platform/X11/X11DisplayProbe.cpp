// One throwaway xcb connection, and its error turned into words.
#include "Platform/X11/X11DisplayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessarine::X11DisplayProbe {

std::optional<std::string> problem(const std::string& displayName) {
    std::string name = displayName;
    if (name.empty()) {
        const char* variable = std::getenv("DISPLAY");
        name = variable != nullptr ? variable : "";
    }
    if (name.empty()) {
        return "no X display is reachable: DISPLAY is not set (Tessarine needs an X11 session)";
    }
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    // Also an errored connection is an object of its own that must be freed.
    xcb_disconnect(connection);
    switch (error) {
        case 0:
            return std::nullopt;
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "no X display is reachable: DISPLAY \"" + name + "\" is not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "no X display is reachable: the X server at DISPLAY \"" + name +
                   "\" has no such screen";
        default:
            return "no X display is reachable at DISPLAY \"" + name +
                   "\": no X server answers there, or it refused the connection";
    }
}

}  // namespace tessarine::X11DisplayProbe
