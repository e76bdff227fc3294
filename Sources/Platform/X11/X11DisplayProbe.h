// Asks whether an X server answers at a display name, before anything else
// depends on one: without a server, Qt's X11 platform plugin aborts the
// process with advice to reinstall the application, which tells the user
// nothing about the real cause.
#pragma once

#include <optional>
#include <string>

namespace tessarine::X11DisplayProbe {

// None when a server accepted a connection at `displayName` (the DISPLAY
// variable when empty; the probe's connection is closed again). Otherwise a
// sentence for the user saying that no X display is reachable, and why.
// Any thread.
std::optional<std::string> problem(const std::string& displayName = {});

}  // namespace tessarine::X11DisplayProbe
