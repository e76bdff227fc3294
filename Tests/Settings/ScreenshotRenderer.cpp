// Renders every settings tab and the log window, in English and in Persian,
// to PNG files for the documentation, at the scale the program runs at
// (QT_SCALE_FACTOR; files of a scale above 100 % end in "@2x"). Disabled in
// normal runs; scripts/render-screenshots.sh runs it at 100 % and 200 % with
// TESSARINE_SCREENSHOTS_DIR set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cstdlib>

#include "Core/StoreTestSupport.h"
#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/Settings/SettingsRootView.h"
#include "TessarineApp/System/AppIcon.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine {
namespace {

using tessarine::testing::RawDatabase;

class ScreenshotRenderer : public AppStateFixture {
  protected:
    RowId addProfile(const std::string& fingerprint, const std::string& name,
                     std::chrono::hours lastUsedAgo, std::chrono::hours createdAgo) {
        const Profile profile = store->upsertProfile(fingerprint, name);
        const Date now = desktop.scheduler().dateNow();
        RawDatabase(storePath).exec(
            "UPDATE profiles SET last_used_at = " +
            std::to_string(secondsSince1970(now - lastUsedAgo)) +
            ", created_at = " + std::to_string(secondsSince1970(now - createdAgo)) +
            " WHERE id = " + std::to_string(profile.id));
        return profile.id;
    }

    void populate() {
        openStore();
        const RowId office =
            addProfile("fp-office", "", std::chrono::hours(3), std::chrono::hours(24 * 40));
        store->saveDisplayConfig(office, {"1-1", "DELL U2720Q", Size{3840, 2160}, Point{0, 0}, 0});
        store->saveDisplayConfig(office, {"2-2", "", Size{1920, 1080}, Point{3840, 0}, 0});
        store->saveWindowState(office,
                               {"ExampleEditor", 0, "notes.txt", Rect{0, 0, 1200, 800}, 0, {}});
        store->saveWindowState(office,
                               {"XTerm", 0, "build — make -j8", Rect{0, 0, 799.9, 600}, 0, {}});
        store->saveWindowState(office, {"XTerm", 1, std::nullopt, Rect{0, 0, 640, 480}, 1, {}});
        const RowId laptop =
            addProfile("fp-laptop", "Laptop", std::chrono::hours(50), std::chrono::hours(24 * 90));
        store->setPinned(laptop, true);
        store->saveWindowState(
            laptop, {"org.mozilla.firefox", 0, "Tessarine", Rect{0, 0, 1440, 900}, 0, {}});
        addProfile("fp-tv", "Living room TV", std::chrono::hours(24 * 12),
                   std::chrono::hours(24 * 12));

        state.setAccessibilityTrusted(true);
        state.setSpaceBindingAvailable(true);
        state.setTrackedWindowCount(5);
        state.setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
        state.setLastHealthyCaptureAt(desktop.scheduler().dateNow() - std::chrono::minutes(25));
        ApplyResult result;
        result.matched = 5;
        result.applied = 3;
        result.failed = 2;
        result.failedWindows = {{"XTerm", "htop"}, {"org.example.Viewer", std::nullopt}};
        state.setLastApplyResult(result);

        const Date boot = desktop.log().bootDate;
        const struct {
            int seconds;
            const char* category;
            std::int32_t level;
            const char* message;
        } lines[] = {
            {2, "app", 3, "Tessarine started"},
            {3, "apply", 3, "Applied profile: 3/5 windows (skipped 0)"},
            {3, "apply", 4, "Failed to set frame for org.example.Viewer: AXError -25202"},
            {9, "capture", 2, "Capture started for 4 applications"},
            {41, "space", 3, "Moved window 0x400003 to Space 2"},
            {65, "capture", 3, "Saved 2 window(s) for profile 1"},
            {70, "app", 4, "Failed to delete profile 7: database is locked"},
        };
        for (const auto& line : lines) {
            desktop.log().append({boot + std::chrono::seconds(line.seconds), kAppBundleId,
                                  line.category, line.level, line.message});
        }
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    static void save(QWidget* window, const QString& path) {
        settle();
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }
};

TEST_F(ScreenshotRenderer, DISABLED_EveryTabAndTheLogWindowInEnglishAndPersian) {
    const char* folder = std::getenv("TESSARINE_SCREENSHOTS_DIR");
    ASSERT_NE(folder, nullptr) << "set TESSARINE_SCREENSHOTS_DIR";
    const QDir out(QString::fromLocal8Bit(folder));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    populate();
    // As the application does before it builds a window.
    QApplication::setWindowIcon(AppIcon::load(desktop.resources()));

    for (const AppLanguage language : {AppLanguage::en, AppLanguage::fa}) {
        state.setLanguageOverride(language);
        settle();
        // Messages are published already translated.
        state.setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
        const QString suffix =
            QString::fromLatin1(language.rawValue().data(), language.rawValue().size()) +
            (qApp->devicePixelRatio() > 1.0 ? QStringLiteral("@2x") : QString());
        SettingsWindowController settings(state);
        settings.showWindow();
        for (const SettingsTab tab : SettingsTabs::allCases) {
            state.setSelectedTab(tab);
            settle();
            QWidget* pane = settings.rootView()->pane();
            if (tab == SettingsTab::profiles) {
                pane->findChild<QToolButton*>("windowsDisclosure")->click();
            }
            if (tab == SettingsTab::status) {
                pane->findChild<QToolButton*>("failedDisclosure")->click();
            }
            const std::string_view name = SettingsTabs::rawValue(tab);
            const QString tabName = QString::fromLatin1(name.data(), name.size());
            save(settings.window(),
                 out.filePath(QStringLiteral("settings-%1-%2.png").arg(tabName, suffix)));
            if (tab == SettingsTab::limitations) {
                // The steps and the command block, further down the pane.
                QScrollBar* scroll = pane->findChild<QScrollArea*>()->verticalScrollBar();
                scroll->setValue(scroll->maximum() * 2 / 3);
                save(settings.window(),
                     out.filePath(QStringLiteral("settings-%1-steps-%2.png").arg(tabName, suffix)));
            }
        }
        settings.window()->hide();

        LogWindowController log;
        log.showWindow();
        desktop.runUntilIdle();
        save(log.window(), out.filePath(QStringLiteral("log-window-%1.png").arg(suffix)));
        log.window()->hide();
    }
}

}  // namespace
}  // namespace tessarine
