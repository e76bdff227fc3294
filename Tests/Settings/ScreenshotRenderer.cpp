// Renders every settings tab and the log window, in English and in Persian,
// to PNG files for the documentation, at the scale the program runs at
// (QT_SCALE_FACTOR; files of a scale above 100 % end in "@2x"), and at 100 %
// once more in English on a dark palette ("-dark"). Disabled in normal runs;
// scripts/render-screenshots.sh runs it at 100 % and 200 % with
// TESSARINE_SCREENSHOTS_DIR set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>

#include "Core/StoreTestSupport.h"
#include "SettingsTestSupport.h"
#include "TessarineApp/System/AppIcon.h"
#include "TessarineCore/Rules/AppIdentity.h"
#include "WindowTour.h"

namespace tessarine {
namespace {

using tessarine::testing::RawDatabase;

class ScreenshotRenderer : public AppStateFixture {
  protected:
    // Upserts the profile, then writes last_used_at and created_at straight into the database as
    // seconds since 1970, counted back from the scheduler's current date. This overwrites whatever
    // the upsert stored, so the ages in the screenshots stay fixed relative to the test clock. It
    // returns the profile's row id.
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
        // The empty name leaves this profile known only by its fingerprint. It was last used 3
        // hours ago and created 40 days (960 hours) ago.
        const RowId office =
            addProfile("fp-office", "", std::chrono::hours(3), std::chrono::hours(24 * 40));
        store->saveDisplayConfig(office, {"1-1", "DELL U2720Q", Size{3840, 2160}, Point{0, 0}, 0});
        // The second display sits at x = 3840, just right of the first display, which is 3840
        // wide.
        store->saveDisplayConfig(office, {"2-2", "", Size{1920, 1080}, Point{3840, 0}, 0});
        store->saveWindowState(office,
                               {"ExampleEditor", 0, "notes.txt", Rect{0, 0, 1200, 800}, 0, {}});
        store->saveWindowState(office,
                               {"XTerm", 0, "build — make -j8", Rect{0, 0, 799.9, 600}, 0, {}});
        // A second XTerm window, index 1, with no title.
        store->saveWindowState(office, {"XTerm", 1, std::nullopt, Rect{0, 0, 640, 480}, 1, {}});
        const RowId laptop =
            addProfile("fp-laptop", "Laptop", std::chrono::hours(50), std::chrono::hours(24 * 90));
        store->setPinned(laptop, true);
        store->saveWindowState(
            laptop, {"org.mozilla.firefox", 0, "Tessarine", Rect{0, 0, 1440, 900}, 0, {}});
        // This profile has no displays or windows, and its last use and creation fall at the same
        // moment, 12 days ago.
        addProfile("fp-tv", "Living room TV", std::chrono::hours(24 * 12),
                   std::chrono::hours(24 * 12));

        state.setAccessibilityTrusted(true);
        state.setSpaceBindingAvailable(true);
        state.setTrackedWindowCount(5);
        state.setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
        // The last healthy capture is dated 25 minutes before the scheduler's now.
        state.setLastHealthyCaptureAt(desktop.scheduler().dateNow() - std::chrono::minutes(25));
        // The counts agree: 3 applied plus 2 failed gives the 5 matched. The two failed windows
        // match the two entries below, one of which has no title.
        ApplyResult result;
        result.matched = 5;
        result.applied = 3;
        result.failed = 2;
        result.failedWindows = {{"XTerm", "htop"}, {"org.example.Viewer", std::nullopt}};
        state.setLastApplyResult(result);

        // Each entry is dated by its offset in seconds from the log's boot date. For example, the
        // last entry lands 70 seconds after boot.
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
        // Every entry is logged under kAppBundleId, with the category, level and message taken
        // from the table.
        for (const auto& line : lines) {
            desktop.log().append({boot + std::chrono::seconds(line.seconds), kAppBundleId,
                                  line.category, line.level, line.message});
        }
    }

    // Pending events are settled before the grab so the picture shows the finished layout. A
    // failed save stops this helper through ASSERT_TRUE and reports the path.
    static void save(QWidget& window, const QString& path) {
        settleEvents();
        ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
    }

    // Every tab and the log window in `languages`, to files named
    // "<window>-<language><variant>[@2x].png".
    void render(const QDir& out, std::vector<AppLanguage> languages, const QString& variant) {
        WindowTour tour;
        tour.languages = std::move(languages);
        // Messages are published already translated.
        tour.languageChanged = [this] {
            state.setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
        };
        // The suffix is the language's raw value, then the variant, then "@2x" when the device
        // pixel ratio is above 1. For example, Persian at 200 % gives "fa@2x", and the dark
        // English pass at 100 % gives "en-dark".
        tour.visit = [&](const WindowStop& stop) {
            const QString suffix =
                QString::fromStdString(std::string(stop.language.rawValue())) + variant +
                (qApp->devicePixelRatio() > 1.0 ? QStringLiteral("@2x") : QString());
            // A stop with no tab is the log window.
            if (!stop.tab) {
                save(stop.window, out.filePath(QStringLiteral("log-window-%1.png").arg(suffix)));
                return;
            }
            const QString tab =
                QString::fromStdString(std::string(SettingsTabs::rawValue(*stop.tab)));
            save(stop.window, out.filePath(QStringLiteral("settings-%1-%2.png").arg(tab, suffix)));
            // The limitations tab gets a second shot. It is scrolled to two thirds of the scroll
            // range, so a maximum of 900 puts the value at 600.
            if (stop.tab == SettingsTab::limitations) {
                // The steps and the command block, further down the pane.
                QScrollBar* scroll = stop.pane->findChild<QScrollArea*>()->verticalScrollBar();
                scroll->setValue(scroll->maximum() * 2 / 3);
                save(stop.window,
                     out.filePath(QStringLiteral("settings-%1-steps-%2.png").arg(tab, suffix)));
            }
        };
        // The tour calls visit once for each stop it reaches.
        tour.run(state, desktop);
    }
};

// The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are run explicitly.
TEST_F(ScreenshotRenderer, DISABLED_EveryTabAndTheLogWindowInEnglishAndPersianLightAndDark) {
    const char* folder = std::getenv("TESSARINE_SCREENSHOTS_DIR");
    // Without the folder variable, the test stops before it writes anything.
    ASSERT_NE(folder, nullptr) << "set TESSARINE_SCREENSHOTS_DIR";
    const QDir out(QString::fromLocal8Bit(folder));
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(out.path()));
    populate();
    // As the application does before it builds a window.
    QApplication::setWindowIcon(AppIcon::load(desktop.resources()));

    render(out, {AppLanguage::en, AppLanguage::fa}, QString());
    // The dark set is rendered only when the ratio is exactly 1.0, so only the 100 % run produces
    // "-dark" files.
    if (qApp->devicePixelRatio() == 1.0) {
        // One set as a desktop's dark theme shows it.
        const PaletteScope dark(darkPalette());
        render(out, {AppLanguage::en}, QStringLiteral("-dark"));
    }
}

}  // namespace
}  // namespace tessarine
