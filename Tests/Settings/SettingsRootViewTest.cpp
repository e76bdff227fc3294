// The settings window: its size and title, the sidebar bound both ways to
// AppState.selectedTab, panes built afresh on every tab change, titles that
// follow the language and mirroring for Persian.
#include "TessarineApp/Settings/SettingsRootView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QToolButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Settings/GeneralSettingsView.h"
#include "TessarineApp/Settings/LimitationsView.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineApp/Settings/StatusSettingsView.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {
namespace {

// The names must match the sidebar order exactly, in both directions. Any difference in case or
// spacing, or an empty string, must give nullopt.
TEST(SettingsTabs, RawValuesRoundTripExactlyInSidebarOrder) {
    const std::string_view names[] = {"general", "profiles", "status", "limitations"};
    ASSERT_EQ(SettingsTabs::allCases.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(SettingsTabs::rawValue(SettingsTabs::allCases[i]), names[i]);
        EXPECT_EQ(SettingsTabs::fromRawValue(names[i]), SettingsTabs::allCases[i]);
    }
    for (const std::string_view text : {"Status", "status ", "", "Limitations"}) {
        EXPECT_EQ(SettingsTabs::fromRawValue(text), std::nullopt) << '"' << text << '"';
    }
}

using SettingsRootViewTest = AppStateFixture;

// The controller builds the window but does not show it. The root view's minimum size hint of
// 560×380 is smaller than the window's 640×420.
TEST_F(SettingsRootViewTest, WindowIsBuiltHiddenAtItsSizeWithTheLaunchTitle) {
    SettingsWindowController controller(state);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(controller.window()->size(), QSize(640, 420));
    EXPECT_EQ(controller.window()->windowTitle(), UiText::text("settings.window.title"));
    EXPECT_EQ(controller.rootView()->minimumSizeHint(), QSize(560, 380));
    EXPECT_EQ(controller.rootView()->sidebar()->width(), SettingsRootView::kSidebarWidth);

    // processEvents delivers the language change. With a Spanish override, the title is expected
    // to be the English "Tessarine Settings".
    state.setLanguageOverride(AppLanguage::es);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.window()->windowTitle(), "Tessarine Settings");
}

// Before any tab is chosen, the General pane is shown and no sidebar row is selected.
TEST_F(SettingsRootViewTest, SidebarAndSelectedTabFollowEachOther) {
    SettingsRootView root(state);
    EXPECT_NE(qobject_cast<GeneralSettingsView*>(root.pane()), nullptr);
    EXPECT_TRUE(root.sidebar()->selectedItems().isEmpty());

    // Setting the state replaces the pane and selects the matching sidebar row.
    state.setSelectedTab(SettingsTab::status);
    EXPECT_NE(qobject_cast<StatusSettingsView*>(root.pane()), nullptr);
    ASSERT_EQ(root.sidebar()->selectedItems().size(), 1);
    EXPECT_EQ(root.sidebar()->selectedItems()[0]->text(), UiText::text("settings.tab.status"));

    // Sidebar rows follow the allCases order, so row 3 is limitations and row 1 is profiles.
    // Selecting a row writes the tab back into the state.
    root.sidebar()->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(state.selectedTab(), SettingsTab::limitations);
    EXPECT_NE(qobject_cast<LimitationsView*>(root.pane()), nullptr);
    root.sidebar()->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    EXPECT_NE(qobject_cast<ProfilesSettingsView*>(root.pane()), nullptr);

    // Clearing the selection empties selectedTab and falls back to the General pane.
    root.sidebar()->clearSelection();
    EXPECT_FALSE(state.selectedTab());
    EXPECT_NE(qobject_cast<GeneralSettingsView*>(root.pane()), nullptr);
}

// Because each tab change builds a new pane, the expanded disclosure is not kept when the user
// leaves Status and comes back.
TEST_F(SettingsRootViewTest, ReturningToStatusCollapsesItsFailedWindows) {
    ApplyResult result;
    result.failed = 1;
    result.failedWindows = {{"XTerm", "shell"}};
    state.setLastApplyResult(result);
    state.setSelectedTab(SettingsTab::status);
    SettingsRootView root(state);
    root.pane()->findChild<QToolButton*>("failedDisclosure")->click();
    // The static_cast holds because the Status tab was selected before the root view was built.
    ASSERT_TRUE(static_cast<StatusSettingsView*>(root.pane())->isFailedExpanded());

    state.setSelectedTab(SettingsTab::profiles);
    state.setSelectedTab(SettingsTab::status);
    EXPECT_FALSE(static_cast<StatusSettingsView*>(root.pane())->isFailedExpanded());
}

// Switching to Persian retitles the sidebar items and sets right-to-left direction on both the
// root and its pane. Switching back to English restores the English titles and left-to-right
// direction.
TEST_F(SettingsRootViewTest, LanguageChangeRetitlesTheSidebarAndMirrorsForPersian) {
    SettingsRootView root(state);
    EXPECT_EQ(root.layoutDirection(), Qt::LeftToRight);
    state.setLanguageOverride(AppLanguage::fa);
    QCoreApplication::processEvents();
    EXPECT_EQ(root.sidebar()->item(0)->text(), UiText::text("settings.tab.general"));
    EXPECT_EQ(root.sidebar()->item(0)->text(), QStringLiteral("عمومی"));
    EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.pane()->layoutDirection(), Qt::RightToLeft);
    state.setLanguageOverride(AppLanguage::en);
    QCoreApplication::processEvents();
    EXPECT_EQ(root.sidebar()->item(3)->text(), "Limitations");
    EXPECT_EQ(root.layoutDirection(), Qt::LeftToRight);
}

}  // namespace
}  // namespace tessarine
