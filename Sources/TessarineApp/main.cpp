// The tessarine executable: one running instance per user, the X11 desktop
// as the platform, the application delegate, and the Qt event loop.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Delegate/InstanceChannel.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineCore/Rules/AppIdentity.h"

// The X11 backend is linked when the build has it; without it the program
// can only say so.
#if defined(TESSARINE_WITH_X11) && __has_include("Platform/X11/X11Desktop.h")
#define TESSARINE_HAS_DESKTOP_BACKEND 1
#include "Platform/X11/X11Desktop.h"
#endif

namespace {

bool hasVisibleWindows() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application lives in the tray: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    tessarine::InstanceChannel instance(tessarine::InstanceChannel::defaultDirectory());
    switch (instance.claim()) {
        case tessarine::InstanceChannel::Role::primary:
            break;
        case tessarine::InstanceChannel::Role::secondary:
            return EXIT_SUCCESS;
        case tessarine::InstanceChannel::Role::unreachable:
            std::fputs("tessarine: another instance is running but does not answer\n", stderr);
            return EXIT_FAILURE;
    }

#ifdef TESSARINE_HAS_DESKTOP_BACKEND
    // Process-wide for the life of the process: nothing is torn down at exit.
    static tessarine::X11Desktop* backend =
        tessarine::X11Desktop::open("", tessarine::kAppBundleId).release();
    if (!backend) {
        std::fputs("tessarine: cannot connect to the X server\n", stderr);
        return EXIT_FAILURE;
    }
    static tessarine::Platform platform = backend->platform();
    tessarine::AppEnvironment::install(platform);

    static tessarine::AppDelegate* delegate = new tessarine::AppDelegate(
        platform, tessarine::AppDelegate::StatusItemPresentation::systemTray);
    tessarine::AppDelegate::applyStartupActivationPolicy(platform);

    QObject::connect(&instance, &tessarine::InstanceChannel::reopenRequested, &application,
                     [] { delegate->applicationShouldHandleReopen(hasVisibleWindows()); });
    QTimer::singleShot(0, &application, [] { delegate->applicationDidFinishLaunching(); });

    // Leave without unwinding: the engines' queues may still be working, and
    // the delegate, the backend and every observer live until the process ends.
    std::exit(application.exec());
#else
    (void)hasVisibleWindows;
    std::fputs(
        "tessarine: this build has no desktop backend (configure with TESSARINE_BUILD_X11)\n",
        stderr);
    return EXIT_FAILURE;
#endif
}
