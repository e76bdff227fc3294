// Our own windows on a real window manager, with Qt on its xcb platform: the
// taskbar entry follows the activation policy for every window whenever it is
// shown, asking for one window brings that window, not every window of the
// application, to the front, and an XEmbed tray's icon widget is not taken
// for a window of ours.
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/X11/X11Desktop.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/TopLevelWindow.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

class X11TaskbarTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (!desktop) {
            return;
        }
        if (QCoreApplication::instance() != nullptr) {
            GTEST_SKIP() << "needs a process of its own: Qt already runs on another platform";
        }
        // Qt on the test desktop's X server and its session bus, for this
        // test only.
        ::setenv("DISPLAY", desktop->display().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", desktop->sessionBusAddress().c_str(), 1);
        static int argc = 1;
        static char name[] = "X11Tests";
        static char* argv[] = {name, nullptr};
        static char platform[] = "xcb";
        const char* previous = std::getenv("QT_QPA_PLATFORM");
        const std::string saved = previous != nullptr ? previous : "";
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        application_ = new QApplication(argc, argv);
        ::setenv("QT_QPA_PLATFORM", saved.c_str(), 1);
        desktop->exportXdgFolders();
        backend_ = X11Desktop::open(desktop->display(), kAppBundleId);
        ASSERT_NE(backend_, nullptr);
    }
    void TearDown() override {
        if (delegate_) {
            delegate_->applicationWillTerminate();
            delegate_.reset();
        }
        if (AppEnvironment::isInstalled()) {
            AppEnvironment::uninstall();
        }
        platform_.reset();
        backend_.reset();
        // Qt must leave the X server before it goes away, or its reader
        // thread ends the process.
        delete application_;
        application_ = nullptr;
        DesktopTest::TearDown();
    }

    xcb_atom_t atom(const char* name) { return desktop->atom(name); }
    bool skipsTaskbar(const QWidget& window) {
        const auto states =
            desktop->cardinals(static_cast<xcb_window_t>(window.winId()), "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), atom("_NET_WM_STATE_SKIP_TASKBAR")) > 0;
    }
    bool isManaged(const QWidget& window) {
        const auto clients = desktop->clientList();
        return std::count(clients.begin(), clients.end(),
                          static_cast<xcb_window_t>(window.winId())) > 0;
    }
    void showAndWait(QWidget& window) {
        window.show();
        ASSERT_TRUE(pumpUntil([&] { return isManaged(window); }));
    }
    void hideAndWait(QWidget& window) {
        window.hide();
        ASSERT_TRUE(pumpUntil([&] { return !isManaged(window); }));
    }
    std::optional<xcb_window_t> activeWindow() {
        const auto active = desktop->cardinals(desktop->root(), "_NET_ACTIVE_WINDOW");
        return active.empty() ? std::nullopt : std::optional<xcb_window_t>(active.front());
    }
    // Our windows in the window manager's stacking order, bottom to top.
    std::vector<xcb_window_t> stacking() {
        return desktop->cardinals(desktop->root(), "_NET_CLIENT_LIST_STACKING");
    }

    QApplication* application_ = nullptr;
    std::unique_ptr<X11Desktop> backend_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<AppDelegate> delegate_;
};

// The policy used to be applied to the windows on screen at that moment only:
// the settings window, opened later, got a taskbar entry.
TEST_F(X11TaskbarTest, EveryWindowFollowsThePolicyWheneverItIsShown) {
    Workspace& workspace = backend_->workspace();
    workspace.setActivationPolicy(ActivationPolicy::accessory);

    QWidget later;
    later.resize(300, 200);
    showAndWait(later);
    EXPECT_TRUE(pumpUntil([&] { return skipsTaskbar(later); }));
    // Shown again after the window manager withdrew it (and its state).
    hideAndWait(later);
    showAndWait(later);
    EXPECT_TRUE(pumpUntil([&] { return skipsTaskbar(later); }));

    // A window on screen follows a change at once, and so does one shown
    // after the change.
    QWidget hidden;
    hidden.resize(300, 200);
    showAndWait(hidden);
    hideAndWait(hidden);
    workspace.setActivationPolicy(ActivationPolicy::regular);
    EXPECT_TRUE(pumpUntil([&] { return !skipsTaskbar(later); }));
    showAndWait(hidden);
    pumpUntil([] { return false; }, 200ms);
    EXPECT_FALSE(skipsTaskbar(hidden));
}

// Activating the application raised every visible window after the asked
// one: "Settings…" left the log window in front.
TEST_F(X11TaskbarTest, TheAskedWindowStaysInFrontWhenTheApplicationIsActivated) {
    QWidget settings;
    QWidget logs;
    settings.resize(400, 300);
    logs.resize(400, 300);
    showAndWait(settings);
    showAndWait(logs);
    const auto settingsId = static_cast<xcb_window_t>(settings.winId());
    ASSERT_TRUE(pumpUntil([&] { return !stacking().empty() && stacking().back() != settingsId; }));

    TopLevelWindow::bringToFront(settings);
    backend_->workspace().activate();
    EXPECT_TRUE(pumpUntil([&] { return activeWindow() == settingsId; }));
    EXPECT_TRUE(pumpUntil([&] { return !stacking().empty() && stacking().back() == settingsId; }));
    // Nothing comes up over it afterwards.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(activeWindow(), settingsId);
    EXPECT_EQ(stacking().back(), settingsId);
}

// With an XEmbed tray (trayer, stalonetray) a second start did nothing: the
// tray icon's own widget counted as a visible window of ours. The settings
// window it opens then keeps out of the taskbar, as "Show in taskbar" is off.
TEST_F(X11TaskbarTest, ASecondStartOpensTheSettingsBesideAnXEmbedTrayIcon) {
    desktop->becomeTrayManager();
    platform_ = std::make_unique<Platform>(backend_->platform());
    AppEnvironment::install(*platform_);
    AppDelegate::applyStartupActivationPolicy(*platform_);
    delegate_ =
        std::make_unique<AppDelegate>(*platform_, AppDelegate::StatusItemPresentation::systemTray);
    delegate_->applicationDidFinishLaunching();
    QWidget* settings = delegate_->settingsWindowController()->window();
    const auto trayIconShown = [&] {
        const auto widgets = QApplication::topLevelWidgets();
        return std::any_of(widgets.begin(), widgets.end(), [&](const QWidget* widget) {
            return widget != settings && widget->isVisible();
        });
    };
    ASSERT_TRUE(pumpUntil(trayIconShown));
    EXPECT_FALSE(delegate_->isTrayMissing());

    EXPECT_FALSE(delegate_->hasVisibleWindows());
    delegate_->applicationShouldHandleReopen(delegate_->hasVisibleWindows());
    ASSERT_TRUE(settings->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return isManaged(*settings); }));
    EXPECT_TRUE(pumpUntil([&] { return skipsTaskbar(*settings); }));
}

}  // namespace
}  // namespace tessarine::test
