// The Status pane: problem sections only while their message is published,
// the access button only while access is missing, the capture rows, the last
// restore with its collapsible failed-window list, and the buttons' actions.
#include "TessarineApp/Settings/StatusSettingsView.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {
namespace {

class StatusSettingsViewTest : public AppStateFixture {
  protected:
    // isVisibleTo gives an answer on a view that was never shown. So this helper is true only when
    // the named child exists and would be visible once the view is shown.
    bool shown(const StatusSettingsView& view, const char* name) {
        const QWidget* widget = view.findChild<QWidget*>(name);
        return widget != nullptr && widget->isVisibleTo(&view);
    }

    // The value shown beside a row label.
    QString valueOf(const StatusSettingsView& view, std::string_view labelKey) {
        // The loop looks for a visible row label whose text equals the localized label, then reads
        // the rowValue child of that label's parent. When no visible row matches, it returns the
        // "<absent>" marker that the case tables compare against.
        for (const QLabel* label : view.findChildren<QLabel*>("rowLabel")) {
            if (label->text() == UiText::text(labelKey) && label->isVisibleTo(&view)) {
                return label->parentWidget()->findChild<QLabel*>("rowValue")->text();
            }
        }
        return QStringLiteral("<absent>");
    }

    // The failed count comes from the list size, so the two never disagree. For example, result(1,
    // 3, {two windows}) gives failed = 2.
    static ApplyResult result(std::int64_t applied, std::int64_t matched,
                              std::vector<FailedWindow> failed) {
        ApplyResult result;
        result.applied = applied;
        result.matched = matched;
        result.failed = static_cast<std::int64_t>(failed.size());
        result.failedWindows = std::move(failed);
        return result;
    }
};

TEST_F(StatusSettingsViewTest, ProblemSectionsFollowTheirMessages) {
    StatusSettingsView view(state);
    // All four problem sections start hidden on a fresh state, and the accessibility section
    // starts shown.
    const char* sections[] = {"criticalFailureSection", "captureHealthSection",
                              "captureFailureSection", "loginItemSection"};
    for (const char* section : sections) {
        EXPECT_FALSE(shown(view, section)) << section;
    }
    EXPECT_TRUE(shown(view, "accessibilitySection"));

    state.setCriticalFailureMessage("database broken");
    state.setCaptureHealthMessage("capture blind");
    state.setCaptureFailureMessage("moves not saved");
    state.setLoginItemMessage("login item lost");
    for (const char* section : sections) {
        EXPECT_TRUE(shown(view, section)) << section;
    }
    // Joining the texts with '|' checks that the four messages appear next to each other and in
    // this order among the visible labels.
    EXPECT_TRUE(labelTexts(view).join('|').contains(
        "database broken|capture blind|moves not saved|login item lost"));

    view.findChild<QPushButton*>("loginItemButton")->click();
    // The simulated desktop's login service counts the requests to open its settings.
    EXPECT_EQ(desktop.loginService().settingsOpened(), 1);
    // nullopt withdraws the message, and the section hides again without the view being rebuilt.
    state.setLoginItemMessage(std::nullopt);
    EXPECT_FALSE(shown(view, "loginItemSection"));
}

TEST_F(StatusSettingsViewTest, ProblemTextsAreDrawnInARedThatReadsOnLightAndDarkThemes) {
    // Regression: the texts stood on the sections' base background, whose
    // text colour (black) was not the one set, so they were drawn black. And
    // a fixed red read at 2.2:1 on a dark theme.
    state.setCriticalFailureMessage("database broken");
    state.setCaptureHealthMessage("capture blind");
    state.setCaptureFailureMessage("moves not saved");
    state.setLoginItemMessage("login item lost");
    // The view is built inside each PaletteScope, so it is drawn with that theme's palette.
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const PaletteScope theme(palette);
        StatusSettingsView view(state);
        view.resize(640, 720);
        view.show();
        const QList<QLabel*> texts = view.findChildren<QLabel*>("symbolRowText");
        // There is one symbolRowText label per published message, four in all.
        ASSERT_EQ(texts.size(), 4);
        for (QLabel* text : texts) {
            // More than 10 pixels must lie within 40 per channel of the palette's problem colour.
            // Then, measured against the label's top-left pixel, the glyph cores must reach a
            // contrast of at least 4.5:1.
            EXPECT_GT(pixelsNear(*text, UiColors::problem(palette)), 10)
                << text->text().toStdString();
            EXPECT_GE(strongestContrast(*text), 4.5)
                << text->text().toStdString() << " on "
                << palette.color(QPalette::Base).name().toStdString();
        }
    }
}

TEST_F(StatusSettingsViewTest, AccessButtonOnlyWhileAccessIsMissing) {
    StatusSettingsView view(state);
    // A fresh state reports access as not granted and shows the button; the simulated workspace
    // counts the clicks on it.
    EXPECT_EQ(valueOf(view, "settings.status.accessibility.label"),
              UiText::text("settings.status.value.notGranted"));
    ASSERT_TRUE(shown(view, "accessibilityButton"));
    view.findChild<QPushButton*>("accessibilityButton")->click();
    EXPECT_EQ(desktop.workspace().accessibilitySettingsOpened(), 1);

    state.setAccessibilityTrusted(true);
    EXPECT_EQ(valueOf(view, "settings.status.accessibility.label"),
              UiText::text("settings.status.value.granted"));
    EXPECT_FALSE(shown(view, "accessibilityButton"));
}

TEST_F(StatusSettingsViewTest, MissingAccessExplainsWhatTheWindowManagerLacks) {
    StatusSettingsView view(state);
    EXPECT_FALSE(shown(view, "accessibilityExplanation"));
    const struct {
        AXTrustShortfall shortfall;
        const char* key;
    } cases[] = {
        {AXTrustShortfall::noWindowManager, "settings.status.accessibility.noWindowManager"},
        {AXTrustShortfall::noClientList, "settings.status.accessibility.noClientList"},
    };
    for (const auto& c : cases) {
        state.setTrustShortfall(c.shortfall);
        ASSERT_TRUE(shown(view, "accessibilityExplanation")) << c.key;
        // Each shortfall must select its own text key.
        EXPECT_EQ(view.findChild<QLabel*>("accessibilityExplanation")->text(), UiText::text(c.key));
    }
    // The two keys must give different texts, or the loop above could pass with one shared text.
    EXPECT_NE(UiText::text(cases[0].key), UiText::text(cases[1].key));

    state.setAccessibilityTrusted(true);
    EXPECT_FALSE(shown(view, "accessibilityExplanation"));
}

TEST_F(StatusSettingsViewTest, CaptureHealthAndLastHealthyCaptureRows) {
    // The time comes from the simulated scheduler's clock; a point two hours earlier is shown as
    // "2 hours ago".
    const Date twoHoursAgo = desktop.scheduler().dateNow() - std::chrono::hours(2);
    const std::optional<std::string> none;
    const struct {
        std::optional<std::string> message;
        std::optional<Date> lastHealthy;
        std::optional<std::string> saveFailure;
        std::string_view healthKey;
        QString lastHealthyValue;
    } cases[] = {
        {none, std::nullopt, none, "settings.status.value.healthy", "<absent>"},
        {"blind", std::nullopt, none, "settings.status.value.stalled", "-"},
        {none, twoHoursAgo, none, "settings.status.value.healthy", "2 hours ago"},
        {"blind", twoHoursAgo, none, "settings.status.value.stalled", "2 hours ago"},
        // Capture that cannot save is failing, whatever the watchdog says.
        {none, std::nullopt, "locked", "settings.status.value.failing", "<absent>"},
        {"blind", std::nullopt, "locked", "settings.status.value.failing", "-"},
    };
    StatusSettingsView view(state);
    // One view serves every case, so each case also checks the update from the previous case's
    // state. The last-healthy row is absent unless there is a message or a date, and it shows "-"
    // when there is a message but no date.
    for (const auto& c : cases) {
        state.setCaptureHealthMessage(c.message);
        state.setLastHealthyCaptureAt(c.lastHealthy);
        state.setCaptureFailureMessage(c.saveFailure);
        EXPECT_EQ(valueOf(view, "settings.status.captureHealth.label"), UiText::text(c.healthKey));
        EXPECT_EQ(valueOf(view, "settings.status.lastHealthyCapture.label"), c.lastHealthyValue);
    }
}

TEST_F(StatusSettingsViewTest, LastRestoreAndItsFailedWindows) {
    StatusSettingsView view(state);
    // The value reads "-" before any restore result is published.
    EXPECT_EQ(valueOf(view, "settings.status.lastApply.label"), "-");
    EXPECT_FALSE(shown(view, "failedDisclosure"));

    state.setLastApplyResult(result(3, 5, {}));
    // The value is written as applied/matched. With no failed windows the disclosure stays hidden.
    EXPECT_EQ(valueOf(view, "settings.status.lastApply.label"), "3/5");
    EXPECT_FALSE(shown(view, "failedDisclosure"));

    state.setTrackedWindowCount(12);
    state.setLastApplyResult(
        result(1, 3, {{"XTerm", "build — make -j8"}, {"org.unknown.App", ""}}));
    EXPECT_EQ(valueOf(view, "settings.status.trackedWindows.label"), "12");
    QToolButton* disclosure = view.findChild<QToolButton*>("failedDisclosure");
    ASSERT_TRUE(shown(view, "failedDisclosure"));
    // The disclosure text ends with the localized failed label and the count, here ": 2".
    EXPECT_TRUE(disclosure->text().endsWith(UiText::text("settings.status.failed.label") + ": 2"));
    // Failed-window rows exist only while the list is expanded.
    EXPECT_TRUE(view.findChildren<QWidget*>("failedWindowRow").isEmpty());

    disclosure->click();
    const QList<QWidget*> rows = view.findChildren<QWidget*>("failedWindowRow");
    ASSERT_EQ(rows.size(), 2);
    // A title appears as a second label prefixed with "- ". An empty title gives no second label,
    // because labelTexts drops empty texts.
    EXPECT_EQ(labelTexts(*rows[0]), (QStringList{"XTerm", "- build — make -j8"}));
    EXPECT_EQ(labelTexts(*rows[1]), (QStringList{"org.unknown.App"}));
    // Other rows are untouched by expanding.
    EXPECT_EQ(valueOf(view, "settings.status.lastApply.label"), "1/3");

    disclosure->click();
    // A second click collapses the list and removes its rows.
    EXPECT_FALSE(view.isFailedExpanded());
    EXPECT_TRUE(view.findChildren<QWidget*>("failedWindowRow").isEmpty());
}

// Regression: in Persian the counts stood in Western digits beside dates in
// Persian ones.
TEST_F(StatusSettingsViewTest, InPersianCountsAreWrittenInPersianDigits) {
    // The language is set before the view is built. Counts then appear in Persian digits: 12 as
    // "۱۲" and 3/5 as "۳/۵".
    state.setLanguageOverride(AppLanguage::fa);
    state.setTrackedWindowCount(12);
    state.setLastApplyResult(result(3, 5, {{"XTerm", "a"}, {"XTerm", "b"}}));
    StatusSettingsView view(state);
    EXPECT_EQ(valueOf(view, "settings.status.trackedWindows.label"), "۱۲");
    EXPECT_EQ(valueOf(view, "settings.status.lastApply.label"), "۳/۵");
    EXPECT_TRUE(view.findChild<QToolButton*>("failedDisclosure")->text().endsWith(": ۲"));
}

TEST_F(StatusSettingsViewTest, SpacesValueAndLogButton) {
    StatusSettingsView view(state);
    // A fresh state reports space binding as unavailable.
    EXPECT_EQ(valueOf(view, "settings.status.spaceBinding.label"),
              UiText::text("settings.status.value.unavailable"));
    state.setSpaceBindingAvailable(true);
    EXPECT_EQ(valueOf(view, "settings.status.spaceBinding.label"),
              UiText::text("settings.status.value.available"));
    view.findChild<QPushButton*>("showLogsButton")->click();
    // The button calls the fixture's show-logs callback, which counts the calls.
    EXPECT_EQ(showLogsCalls, 1);
}

}  // namespace
}  // namespace tessarine
