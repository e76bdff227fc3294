// Whether the application shows a taskbar entry (the regular activation
// policy) or lives in the tray only (accessory), kept in the user defaults
// under "general.showInDock".
#pragma once

namespace tessarine::DockPresence {

// The stored choice; false (tray only) when absent. Main thread.
bool showInDock();

// Stores `show`, applies the policy that the stored value reads back as, and
// posts one activation of the application to the main queue. All of it runs on
// every call, also when nothing changed. Main thread.
void setShowInDock(bool show);

}  // namespace tessarine::DockPresence
