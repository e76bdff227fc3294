// Opening the window manager's own settings, the X11 counterpart of the
// system pane through which a user grants an application access to windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessarine::WindowManagerSettings {

// The settings program for a desktop named by $XDG_CURRENT_DESKTOP (a
// colon-separated list, e.g. "ubuntu:GNOME"), then for a window manager
// running without a desktop (openbox's obconf, ...): the first program of a
// fixed table that is installed. None when the table has nothing installed.
// The environment only selects among the table's entries; no outside text
// ever becomes part of the command.
std::optional<std::string> program(std::string_view currentDesktop);

// Starts program() detached; false when there is none or it failed to start.
// Main thread.
bool open();

}  // namespace tessarine::WindowManagerSettings
