// The tessarine executable: one running instance per user, the X11 desktop
// as the platform, the application delegate, and the Qt event loop; when the
// loop ends (the Quit entry, a quit signal, the session ending) the engines
// stop in order before anything they use goes.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/UserFolders.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Delegate/InstanceChannel.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Runtime/QuitSignals.h"
#include "TessarineApp/Runtime/StopBeforeExit.h"
#include "TessarineApp/System/AppIcon.h"
#include "TessarineCore/Rules/AppIdentity.h"

// The X11 backend is linked when the build has it; without it the program
// can only say so.
#if defined(TESSARINE_WITH_X11) && __has_include("Platform/X11/X11Desktop.h")
#define TESSARINE_HAS_DESKTOP_BACKEND 1
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11DisplayProbe.h"
#endif

int main(int argc, char** argv) {
    // Every file of the program lives below the home folder. Without an
    // absolute HOME they would land below the working folder, or in /tmp
    // where another user can make the folders first.
    const std::optional<std::filesystem::path> home = tessarine::UserFolders::home();
    if (!home) {
        std::fputs(
            "tessarine: cannot find the home folder: HOME is not an absolute path and the "
            "password database gives none for this user\n",
            stderr);
        return EXIT_FAILURE;
    }
    // Qt's standard paths (the runtime folder, the desktop entries) read HOME
    // too; set before any thread starts.
    ::setenv("HOME", home->c_str(), 1);
#ifdef TESSARINE_HAS_DESKTOP_BACKEND
    // Before Qt's platform plugin looks for the display and aborts without one.
    if (const auto problem = tessarine::X11DisplayProbe::problem()) {
        std::fprintf(stderr, "tessarine: %s\n", problem->c_str());
        return EXIT_FAILURE;
    }
#endif
    QApplication application(argc, argv);
    // The application lives in the tray: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Ties the windows to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tessarine::AppIcon::kName));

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
    const std::unique_ptr<tessarine::X11Desktop> backend =
        tessarine::X11Desktop::open("", tessarine::kAppBundleId);
    if (!backend) {
        std::fputs("tessarine: cannot connect to the X server\n", stderr);
        return EXIT_FAILURE;
    }
    tessarine::Platform platform = backend->platform();
    tessarine::AppEnvironment::install(platform);

    auto delegate = std::make_unique<tessarine::AppDelegate>(
        platform, tessarine::AppDelegate::StatusItemPresentation::systemTray);
    tessarine::AppDelegate::applyStartupActivationPolicy(platform);

    QObject::connect(
        &instance, &tessarine::InstanceChannel::reopenRequested, &application,
        [&delegate] { delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows()); });
    QTimer::singleShot(0, &application, [&delegate] { delegate->applicationDidFinishLaunching(); });

    // The engines first (their flush still writes), then the event thread
    // and the queues' threads, so nothing runs while the objects go.
    tessarine::StopBeforeExit stop([&] {
        delegate->applicationWillTerminate();
        backend->shutDown();
    });
    int status = EXIT_SUCCESS;
    {
        const tessarine::QuitSignals quitSignals([](int signal) {
            tessarine::TessarineLog::app().log("Received %{public}s, quitting",
                                               {tessarine::QuitSignals::name(signal)});
            QCoreApplication::quit();
        });
        status = application.exec();
    }
    stop.run();
    delegate.reset();
    tessarine::AppEnvironment::uninstall();
    return status;
#else
    std::fputs(
        "tessarine: this build has no desktop backend (configure with TESSARINE_BUILD_X11)\n",
        stderr);
    return EXIT_FAILURE;
#endif
}
