// The General pane: the version text, launch at login through the login item
// (a failure only logs and the switch falls back), the taskbar switch and the
// language choice redrawing the pane in the new language.
#include "TessarineApp/Settings/GeneralSettingsView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

#include "SettingsTestSupport.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {
namespace {

// A build of "0" or "" is dropped, and a missing short version shows as "-", with or without a
// build after it.
TEST(GeneralVersionText, ShortVersionAndBuild) {
    const struct {
        std::optional<std::string> shortVersion;
        std::optional<std::string> build;
        const char* expected;
    } cases[] = {
        {"1.4", "27", "1.4 (27)"},
        {"1.4", "0", "1.4"},
        {"1.4", "", "1.4"},
        {std::nullopt, "27", "- (27)"},
        {std::nullopt, std::nullopt, "-"},
        {"1.4", std::nullopt, "1.4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralSettingsView::versionText(c.shortVersion, c.build), c.expected)
            << c.expected;
    }
}

using GeneralSettingsViewTest = AppStateFixture;

// The login service keeps its default here, without appBundle set as in the next test, so
// registration is refused. The switch and the state both stay off, the earlier message "lost" is
// kept, and exactly one line goes to the "app" log.
TEST_F(GeneralSettingsViewTest, LaunchAtLoginWhereNoEntryCanStartTheProgramLogsAndFallsBack) {
    state.setLoginItemMessage("lost");
    GeneralSettingsView view(state);
    QCheckBox* toggle = view.findChild<QCheckBox*>("launchAtLogin");
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(state.isLaunchAtLoginEnabled());
    EXPECT_EQ(state.loginItemMessage(), "lost");
    const std::vector<std::string> lines = desktop.log().messages("app");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Failed to update login item: refusing to register a login item: the program's "
              "location cannot be started at login");
}

// With requiresApproval the switch stays off, yet the old message is still cleared; only the
// enabled status turns the switch on.
TEST_F(GeneralSettingsViewTest, LaunchAtLoginShowsTheServiceStatusAndClearsTheMessage) {
    desktop.loginService().appBundle = true;
    state.setLoginItemMessage("lost");
    GeneralSettingsView view(state);
    QCheckBox* toggle = view.findChild<QCheckBox*>("launchAtLogin");

    desktop.loginService().statusAfterRegister = SMAppServiceStatus::requiresApproval;
    toggle->click();
    EXPECT_FALSE(state.isLaunchAtLoginEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(state.loginItemMessage());

    desktop.loginService().statusAfterRegister = SMAppServiceStatus::enabled;
    toggle->click();
    EXPECT_TRUE(state.isLaunchAtLoginEnabled());
    EXPECT_TRUE(toggle->isChecked());
}

// The picker holds "system" first, then the languages, with Russian at index 2 and Persian at 4.
TEST_F(GeneralSettingsViewTest, TaskbarSwitchAndLanguagePicker) {
    GeneralSettingsView view(state);
    view.findChild<QCheckBox*>("showInDock")->click();
    EXPECT_TRUE(state.showInDock());

    QComboBox* picker = view.findChild<QComboBox*>("languagePicker");
    ASSERT_EQ(picker->count(), 5);
    EXPECT_EQ(picker->itemText(0), UiText::text("settings.general.language.system"));
    picker->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to reach the view's handler.
    emit picker->activated(2);
    EXPECT_EQ(state.languageOverride(), AppLanguage::ru);
    // The redraw in the new language happens on the event loop, so events are processed before the
    // tagline is checked; the picker must keep index 2 through it.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QLabel*>("tagline")->text(), UiText::text("settings.general.tagline"));
    EXPECT_TRUE(UiText::text("settings.general.tagline").contains(QStringLiteral("окон")));
    EXPECT_EQ(picker->itemText(1), "English");
    EXPECT_EQ(picker->itemText(4), "فارسی");
    EXPECT_EQ(picker->currentIndex(), 2);
}

// Regression: on a dark theme the switches' boxes, which the style fills in
// the list colour, vanished on the sections of the same colour.
TEST_F(GeneralSettingsViewTest, SwitchBoxesStandOutFromTheirSectionOnLightAndDarkThemes) {
    // Both switches are off, so each one shows only its box as the style fills it; that is the
    // case being checked.
    state.setShowInDock(false);
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const PaletteScope theme(palette);
        GeneralSettingsView view(state);
        view.resize(500, 400);
        view.show();
        QCoreApplication::processEvents();
        for (const char* name : {"launchAtLogin", "showInDock"}) {
            const QCheckBox* box = view.findChild<QCheckBox*>(name);
            ASSERT_FALSE(box->isChecked()) << name;
            QWidget* section = box->parentWidget();
            while (section->objectName() != QStringLiteral("formSection")) {
                section = section->parentWidget();
            }
            // As the section shows it, on its background.
            const QImage image =
                section->grab(QRect(box->mapTo(section, QPoint()), box->size())).toImage();
            const QColor background = section->palette().color(QPalette::Base);
            // At least 3:1, as strongestContrast measures it against the section's Base colour.
            EXPECT_GE(strongestContrast(image, background), 3.0)
                << name << " on " << background.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace tessarine
