// Whether the application shows a taskbar entry (the regular activation
// policy) or lives in the tray only (accessory), kept in the user defaults
// under "general.showInDock". Without a system tray the entry is forced on.
#pragma once

namespace tessarine::DockPresence {

// The stored choice; false (tray only) when absent. Main thread.
bool showInDock();

// Stores `show`, applies the policy (regular when the stored value reads back
// true or the tray is missing), and posts one activation of the application
// to the main queue. All of it runs on every call, also when nothing changed.
// Main thread.
void setShowInDock(bool show);

// Without a system tray the taskbar entry is the only way back to a window
// that is minimized or covered: while the tray is missing the policy stays
// regular whatever the stored choice, which is kept for a later start with a
// tray. Only notes the fact: applyPolicy() applies it. Process-wide; main
// thread.
void setTrayMissing(bool missing);
bool isTrayMissing();

// Applies the policy of the stored choice and the tray's presence. Main thread.
void applyPolicy();

}  // namespace tessarine::DockPresence
