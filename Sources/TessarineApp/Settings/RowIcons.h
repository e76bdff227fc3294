// The icons of the profile rows' buttons: the desktop's icon theme where it
// has them, else built-in drawings that scale to any size, so every button
// shows a 16-point icon that stays sharp at 200 %.
#pragma once

#include <QIcon>

namespace tessarine::RowIcons {

// Theme names tried first, in order.
inline constexpr const char* kRenameThemeNames[] = {"document-edit", "edit-rename"};
inline constexpr const char* kPinThemeNames[] = {"view-pin", "pin"};
inline constexpr const char* kDeleteThemeNames[] = {"edit-delete", "user-trash"};

// Main thread (the drawings take their colours from the application's
// palette when they are drawn).
QIcon rename();
// Theme icons carry no state: the pin button shows it by being checked.
// The drawing is filled in the accent colour when `pinned`.
QIcon pin(bool pinned);
QIcon remove();

}  // namespace tessarine::RowIcons
