// The display configuration stamp on X11: RandR's record of the last change
// of the screen configuration, and the identity of the X server instance and
// of the login on it.
#pragma once

#include <string>

#include "Platform/Displays.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine::X11DisplayStamp {

// Any thread (xcb serializes the requests). `loginSession` is the login's
// session id ("XDG_SESSION_ID"; empty when there is none).
DisplayConfigurationStamp read(const XcbConnection& connection, const std::string& loginSession);

// RandR's time of the last configuration set and of the last change the
// server detected in the outputs, "set-detected", from the current screen
// resources (which never probe the outputs). Empty without RandR.
std::string configuration(const XcbConnection& connection);

// The server instance's token (a random text on the root window that the
// first reader on a new server writes and that vanishes with the server or
// its reset), followed by "/" and `loginSession` when that is not empty.
// Empty when the token can neither be read nor written.
std::string session(const XcbConnection& connection, const std::string& loginSession);

}  // namespace tessarine::X11DisplayStamp
