// The settings panes without a mouse: Return presses a row's buttons, their
// focus frame stands out on light and dark themes, and the keyboard comes
// back to the settings window when the delete confirmation closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineApp/Settings/SettingsRootView.h"

namespace tessarine {
namespace {

// The fixture starts with one profile, "Office", on the Profiles tab. runUntilIdle lets the
// store's answers reach the view before it is read. The cast holds because the selected tab makes
// the pane a ProfilesSettingsView.
class KeyboardTest : public AppStateFixture {
  protected:
    void SetUp() override {
        openStore();
        store->upsertProfile("fp-office", "Office");
        state.setSelectedTab(SettingsTab::profiles);
        settings = std::make_unique<SettingsWindowController>(state);
        settings->showWindow();
        desktop.runUntilIdle();
        QCoreApplication::processEvents();
        // view stays valid only while the settings window shows this pane.
        view = static_cast<ProfilesSettingsView*>(settings->rootView()->pane());
    }

    // This takes the first match by name; with one profile that is its row's button, so the tests
    // with several rows use rowButton in place of this.
    QToolButton* button(const char* name) {
        return view->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    std::unique_ptr<SettingsWindowController> settings;
    ProfilesSettingsView* view = nullptr;
};

TEST_F(KeyboardTest, ReturnAndEnterPressTheFocusedRowButton) {
    const RowId id = view->profiles().front().profile.id;
    QToolButton* pin = button("pinButton");
    pin->setFocus();
    QTest::keyClick(pin, Qt::Key_Return);
    desktop.runUntilIdle();
    EXPECT_TRUE(view->profiles().front().profile.pinned);

    button("renameButton")->setFocus();
    // The keypad Enter key is sent with KeypadModifier, as a real keypad sends it. The rename is
    // cancelled so that the delete button can be tried on the same row.
    QTest::keyClick(button("renameButton"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view->renamingProfileId(), id);
    view->cancelRename();

    QTest::keyClick(button("deleteButton"), Qt::Key_Return);
    ASSERT_NE(view->deleteConfirmation(), nullptr);
    // Rejecting the confirmation leaves the profile in place for the tests that follow.
    view->deleteConfirmation()->reject();
}

// Adding 150 profiles gives 151 rows. Up to 4 × 151 Tab presses allow several focus stops per row,
// and the cap ends the loop if focus never reaches every row.
TEST_F(KeyboardTest, TabReachesEveryProfileOfALongListInOrder) {
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        store->upsertProfile("fp-" + n, "P" + n);
    }
    view->reload();
    desktop.runUntilIdle();
    std::vector<RowId> listed;
    for (const auto& overview : view->profiles()) {
        listed.push_back(overview.profile.id);
    }
    ASSERT_EQ(listed.size(), 151u);
    settings->window()->activateWindow();
    button("renameButton")->setFocus();
    // Focus starts on the rename button, taken here to be on the first listed row, so that row
    // counts as reached. A row is added only when it differs from the last one, so each row's
    // several buttons count once and the order has to match the list.
    std::vector<RowId> reached{listed.front()};
    for (int press = 0; press < 4 * 151 && reached.size() < listed.size(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        // The focused widget can be any button inside a row, so its parents are walked up to the
        // "profileRow" that holds the profile id.
        for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
             widget = widget->parentWidget()) {
            if (widget->objectName() == "profileRow") {
                const RowId id = widget->property("profileId").toLongLong();
                if (id != reached.back()) {
                    reached.push_back(id);
                }
                break;
            }
        }
    }
    EXPECT_EQ(reached, listed);
}

// xfwm4 gave the focus to another program's window once the dialog closed,
// while the settings window had no taskbar entry.
TEST_F(KeyboardTest, TheKeyboardComesBackToTheButtonThatOpenedTheConfirmation) {
    // Space presses the focused button and opens the confirmation; Escape rejects it. The profile
    // must survive, the settings window must be active again and the keyboard must be back on this
    // very button.
    QToolButton* remove = button("deleteButton");
    settings->window()->activateWindow();
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space);
    QMessageBox* alert = view->deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    QCoreApplication::processEvents();
    QTest::keyClick(alert, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->deleteConfirmation(), nullptr);
    EXPECT_EQ(view->profiles().size(), 1u);
    EXPECT_TRUE(settings->window()->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), remove);
}

// The keyboard stays in the list once the store has answered: on the row that
// took a deleted one's place, on the renamed row.
TEST_F(KeyboardTest, AfterADeletionOrARenameLandsTheKeyboardStaysWhereItWas) {
    store->upsertProfile("fp-home", "Home");
    view->reload();
    desktop.runUntilIdle();
    QCoreApplication::processEvents();
    settings->window()->activateWindow();
    ASSERT_EQ(view->profiles().size(), 2u);
    const RowId first = view->profiles()[0].profile.id;
    const RowId second = view->profiles()[1].profile.id;
    // Buttons are looked up by profile id each time, so the comparisons hold against whichever
    // widget shows that row now.
    const auto rowButton = [this](RowId id, const char* name) -> QToolButton* {
        for (QWidget* row : view->findChildren<QWidget*>("profileRow")) {
            if (row->property("profileId").toLongLong() == id) {
                return row->findChild<QToolButton*>(QString::fromLatin1(name));
            }
        }
        return nullptr;
    };
    // The confirm button is focused first because Space presses the focused button. runUntilIdle
    // lets the store answer, and the events that follow let focus settle on its new widget.
    const auto deleteWithTheKeyboard = [&](RowId id) {
        rowButton(id, "deleteButton")->setFocus();
        QTest::keyClick(rowButton(id, "deleteButton"), Qt::Key_Return);
        QMessageBox* alert = view->deleteConfirmation();
        ASSERT_NE(alert, nullptr);
        QCoreApplication::processEvents();
        alert->findChild<QPushButton*>("confirmDelete")->setFocus();
        QTest::keyClick(alert->findChild<QPushButton*>("confirmDelete"), Qt::Key_Space);
        QCoreApplication::processEvents();
        desktop.runUntilIdle();
        QCoreApplication::processEvents();
    };

    // Return on rename moves the keyboard into a line edit; typing "Study" and Return there
    // submits the new name.
    rowButton(second, "renameButton")->setFocus();
    QTest::keyClick(rowButton(second, "renameButton"), Qt::Key_Return);
    QLineEdit* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Study");
    QTest::keyClick(field, Qt::Key_Return);
    desktop.runUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), rowButton(second, "renameButton"));

    // Once the first row is gone, the second row takes its place and its delete button takes the
    // focus. With the list empty, focus goes to the retention picker.
    deleteWithTheKeyboard(first);
    ASSERT_EQ(view->profiles().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), rowButton(second, "deleteButton"));
    deleteWithTheKeyboard(second);
    EXPECT_TRUE(view->profiles().empty());
    EXPECT_EQ(QApplication::focusWidget(), view->findChild<QComboBox*>("retentionPicker"));
}

// The style's frame around a flat button is a faint tint of the highlight,
// all but invisible on a dark theme.
TEST_F(KeyboardTest, AFocusedRowButtonHasAFrameThatStandsOutOnLightAndDarkThemes) {
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const PaletteScope theme(palette);
        QToolButton* pin = button("pinButton");
        settings->window()->activateWindow();
        button("renameButton")->setFocus();
        const QImage unfocused = pin->grab().toImage();
        // A Tab focus reason is used, as the keyboard would give, since the frame being tested is
        // the one shown for keyboard focus.
        pin->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pin->hasFocus());
        const QImage focused = pin->grab().toImage();
        // The frame runs round the edge, away from the icon in the middle:
        // count the edge pixels that changed to a colour that stands out
        // (3:1) from what was there.
        int framed = 0;
        int edge = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                // inset is the distance to the nearest side, so the pixels with inset 0 to 3 form
                // a 4-pixel border. For a 24 × 24 button that gives 576 − 16 × 16 = 320 edge
                // pixels, and at least 80 of them must change.
                const int inset =
                    std::min({x, y, focused.width() - 1 - x, focused.height() - 1 - y});
                if (inset > 3) {
                    continue;
                }
                ++edge;
                framed +=
                    UiColors::contrast(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0;
            }
        }
        EXPECT_GE(framed, edge / 4) << palette.color(QPalette::Base).name().toStdString();
    }
}

}  // namespace
}  // namespace tessarine
