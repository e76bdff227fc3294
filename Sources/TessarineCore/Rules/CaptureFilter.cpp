// The compiled-in exclusion list. Entries that name macOS applications are
// kept as they are: the list is also what the store's clean-up migrations
// delete, and rows saved under those identifiers must keep being removed.

#include "TessarineCore/Rules/CaptureFilter.h"

#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine::CaptureFilter {

const BundleIdSet& excludedBundleIds() {
    // A function-local static is initialised exactly once, even under
    // concurrent first use. Never destroyed: capture threads may still ask
    // while the process exits.
    static const BundleIdSet& excluded = *new BundleIdSet{
        "com.apple.notificationcenterui",
        "com.apple.controlcenter",
        "com.apple.dock",
        "com.apple.WindowManager",
        "com.apple.systemuiserver",
        "com.apple.wallpaper.agent",
        "com.crowdcafe.windowmagnet",
        "com.knollsoft.Rectangle",
        "com.knollsoft.Hookshot",
        "com.lwouis.alt-tab-macos",  // AltTab, a window switcher
        "com.pigigaldi.pock",        // Pock, a Touch Bar dock
        "pro.betterdisplay.BetterDisplay",
        "com.caldis.Mos",           // Mos, mouse scrolling
        "com.ethanbills.DockDoor",  // DockDoor, Dock window previews
        "com.surteesstudios.Bartender",
        "com.google.drivefs",
        "com.logi.cp-dev-mgr",
        "com.pqrs.Karabiner-Updater",
        "com.apple.MenuBarAgent",
        "com.apple.coreservices.uiagent",
        "com.apple.loginwindow",
        "com.apple.SecurityAgent",
        "com.apple.UserNotificationCenter",
        "com.apple.Spotlight",
        "com.apple.LinkedNotesUIService",
        "com.apple.archiveutility",
        kAppBundleId,
        // On X11 an application is its WM_CLASS class. The window manager's
        // own windows and modules, and panels, docks and desktop widgets,
        // are managed like clients but placed by their owner, usually
        // without marking themselves as docks: fvwm's modules (its button
        // bar, pager, icon manager, scripts and forms), then the panels.
        "FvwmButtons",
        "FvwmPager",
        "FvwmIconMan",
        "FvwmScript",
        "FvwmForm",
        "FvwmIdent",
        "FvwmConsole",
        "FvwmTaskBar",
        "FvwmWinList",
        "FvwmWharf",
        "FvwmIconBox",
        "Xfce4-panel",
        "Mate-panel",
        "Lxpanel",
        "Tint2",
        "Polybar",
        "Plank",
        "Docky",
        "Cairo-dock",
        "Conky",
        "stalonetray",
        "trayer",
        "Xfdesktop",
        "DockApp",
    };
    return excluded;
}

bool shouldCapture(std::string_view bundleId) {
    return !excludedBundleIds().contains(std::string(bundleId));
}

}  // namespace tessarine::CaptureFilter
