// The Profiles pane against a real store: titles, counts and relative dates,
// renaming (trimmed on commit, Escape without saving, no periodic reload
// while editing), pinning, deleting through the confirmation, the window
// lists and the retention choice that prunes at once.
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineApp/Settings/SettingsRootView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "Core/StoreTestSupport.h"
#include "SettingsTestSupport.h"
#include "TessarineApp/Settings/ElidingLabel.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineCore/Fingerprint/DisplayRecords.h"

namespace tessarine {
namespace {

using tessarine::testing::RawDatabase;

// Profiles are created through the store, then a raw connection rewrites their timestamps. This
// sets ages relative to the Sim clock, which the store's own writes cannot do.
class ProfilesSettingsViewTest : public AppStateFixture {
  protected:
    // A profile created and last used at the given Sim-relative times.
    RowId addProfile(const std::string& fingerprint, const std::string& name,
                     std::chrono::hours lastUsedAgo = std::chrono::hours(1),
                     std::optional<Date> createdAt = std::nullopt) {
        const Profile profile = store->upsertProfile(fingerprint, name);
        const Date lastUsed = desktop.scheduler().dateNow() - lastUsedAgo;
        // Timestamps are written as whole seconds since 1970. When no creation time is given,
        // created_at takes the last-use time.
        RawDatabase(storePath).exec(
            "UPDATE profiles SET last_used_at = " + std::to_string(secondsSince1970(lastUsed)) +
            ", created_at = " + std::to_string(secondsSince1970(createdAt.value_or(lastUsed))) +
            " WHERE id = " + std::to_string(profile.id));
        return profile.id;
    }

    void addWindow(RowId profile, const std::string& bundleId, std::int64_t index,
                   std::optional<std::string> title = std::nullopt, double width = 800) {
        // Every window sits at the origin and is 600 high; only the width varies, and the size
        // texts show it.
        store->saveWindowState(profile,
                               {bundleId, index, std::move(title), Rect{0, 0, width, 600}, 0, {}});
    }

    void addDisplay(RowId profile, const std::string& identity, const std::string& name,
                    double width, double height) {
        store->saveDisplayConfig(profile, {identity, name, Size{width, height}, Point{0, 0}, 0});
    }

    QWidget* row(const ProfilesSettingsView& view, RowId id) {
        // Rows are matched by their profileId property, not their position, so lookups work in any
        // sort order. nullptr means the profile has no row.
        for (QWidget* row : view.findChildren<QWidget*>("profileRow")) {
            if (row->property("profileId").toLongLong() == id) {
                return row;
            }
        }
        return nullptr;
    }

    // A button of the profile's row by object name ("pinButton", "deleteButton",
    // "windowsDisclosure").
    QToolButton* rowButton(const ProfilesSettingsView& view, RowId id, const char* name) {
        // Dereferences the row directly, so callers must only ask for profiles whose row exists.
        return row(view, id)->findChild<QToolButton*>(name);
    }

    QLineEdit* renameField(const ProfilesSettingsView& view, RowId id) {
        return row(view, id)->findChild<QLineEdit*>("renameField");
    }

    // Clicks the row's delete button and confirms in the alert it opens.
    void deleteThroughConfirmation(ProfilesSettingsView& view, RowId id) {
        rowButton(view, id, "deleteButton")->click();
        // The alert returned by deleteConfirmation only deletes through its confirmDelete button.
        view.deleteConfirmation()->findChild<QPushButton*>("confirmDelete")->click();
    }

    QString headlineText(const ProfilesSettingsView& view, RowId id) {
        // Bidi control characters are stripped so expectations can be plain text.
        return withoutBidiControls(row(view, id)->findChild<QLabel*>("headline")->text());
    }

    // The profile ids of the rows in the order the list shows them.
    std::vector<RowId> shownOrder(const ProfilesSettingsView& view) {
        std::vector<RowId> ids;
        const QList<QWidget*> rows = view.findChildren<QWidget*>("profileRow");
        if (rows.isEmpty()) {
            return ids;
        }
        // The order on screen comes from the layout of the rows' parent. Layout items without a
        // widget, such as spacers, are skipped.
        QLayout* list = rows.front()->parentWidget()->layout();
        for (int index = 0; index < list->count(); ++index) {
            if (const QWidget* widget = list->itemAt(index)->widget()) {
                ids.push_back(widget->property("profileId").toLongLong());
            }
        }
        return ids;
    }

    // The view's model order, for comparison with the order on screen.
    static std::vector<RowId> idsOf(const ProfilesSettingsView& view) {
        std::vector<RowId> ids;
        for (const auto& overview : view.profiles()) {
            ids.push_back(overview.profile.id);
        }
        return ids;
    }

    QString summaryText(const ProfilesSettingsView& view, RowId id) {
        return row(view, id)->findChild<QLabel*>("summary")->text();
    }

    bool showsEmptyState(const ProfilesSettingsView& view) {
        // The stacked widget switches between the list and a page named emptyState.
        return view.findChild<QStackedWidget*>()->currentWidget()->objectName() == "emptyState";
    }

    // 5 March 2026, noon UTC.
    const Date march5 = dateFromSecondsSince1970(1'772'712'000);
};

TEST_F(ProfilesSettingsViewTest, NoStoreOrNoProfilesShowsTheEmptyState) {
    {
        ProfilesSettingsView view(state);
        desktop.runUntilIdle();
        EXPECT_TRUE(showsEmptyState(view));
        // Without a store, a retention choice is still saved in the app state, and no deletion is
        // reported to the runtime.
        view.chooseRetention(RetentionPeriod::week);
        EXPECT_EQ(state.retentionPeriod(), RetentionPeriod::week);
        EXPECT_EQ(profileDeletedCalls, 0);
    }
    // With a store that is open but holds no profiles, the same empty page shows with its title.
    openStore();
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    EXPECT_TRUE(showsEmptyState(view));
    EXPECT_EQ(view.findChild<QLabel*>("emptyTitle")->text(),
              UiText::text("settings.profiles.emptyTitle"));
}

TEST_F(ProfilesSettingsViewTest, HeadlinesFallBackToDisplaysAndCreationDate) {
    openStore();
    const RowId named = addProfile("fp-named", "  Desk  ");
    // A name made only of whitespace counts as no name. The headline then falls back to the
    // displays and the creation date.
    const RowId blank = addProfile("fp-blank", " \n ", std::chrono::hours(1), march5);
    addDisplay(blank, "1-1", "DELL U2720Q", 3840, 2160);
    // A named display shows its name with its size in parentheses, an unnamed one shows only its
    // size, and " + " joins them.
    addDisplay(blank, "2-2", "", 1920, 1080);
    // A name equal to the fingerprint is treated as no name. With no displays, only the date is
    // left.
    const RowId fingerprintNamed = addProfile("fp-self", "fp-self", std::chrono::hours(1), march5);
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();

    EXPECT_EQ(headlineText(view, named), "Desk");
    EXPECT_EQ(headlineText(view, blank), "DELL U2720Q (3840×2160) + 1920×1080 · Mar 5");
    EXPECT_EQ(headlineText(view, fingerprintNamed), "Mar 5");
}

TEST_F(ProfilesSettingsViewTest, IdenticalDisplaysEachHaveTheirPlaceInTheHeadline) {
    openStore();
    const RowId id = addProfile("fp-office", "", std::chrono::hours(1), march5);
    // DisplayRecords::inputs makes rows for two displays with the same identity and name. Both are
    // saved, and both appear in the headline.
    for (const DisplayConfigInput& row :
         DisplayRecords::inputs({DisplayInfo{"4268-1", "Office24", 1920, 1080, 0, 0},
                                 DisplayInfo{"4268-1", "Office24", 1920, 1080, 1920, 0}})) {
        store->saveDisplayConfig(id, row);
    }
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();

    EXPECT_EQ(headlineText(view, id), "Office24 (1920×1080) + Office24 (1920×1080) · Mar 5");
}

TEST_F(ProfilesSettingsViewTest, AFailingReadEmptiesOnlyWhatItWouldHaveFilled) {
    openStore();
    const RowId id = addProfile("fp", "", std::chrono::hours(1), march5);
    addDisplay(id, "1-1", "", 1920, 1080);
    addWindow(id, "XTerm", 0);
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    ASSERT_EQ(headlineText(view, id), "1920×1080 · Mar 5");

    // Dropping the displays table makes only the display read fail. The headline loses its
    // displays, but the window counts still load.
    RawDatabase(storePath).exec("DROP TABLE displays");
    view.reload();
    desktop.runUntilIdle();
    EXPECT_EQ(headlineText(view, id), "Mar 5");
    EXPECT_TRUE(row(view, id)->findChild<QLabel*>("summary")->text().contains("Windows: 1"));

    // Dropping profiles makes the main read fail, which leaves no profiles and the empty page.
    RawDatabase(storePath).exec("DROP TABLE profiles");
    view.reload();
    desktop.runUntilIdle();
    EXPECT_TRUE(view.profiles().empty());
    EXPECT_TRUE(showsEmptyState(view));
}

TEST_F(ProfilesSettingsViewTest, SummaryCountsApplicationsAndWindowsAndSaysWhenLastUsed) {
    openStore();
    const RowId id = addProfile("fp", "Desk", std::chrono::hours(3));
    addWindow(id, "XTerm", 0);
    addWindow(id, "XTerm", 1);
    addWindow(id, "ExampleEditor", 0);
    const RowId bare = addProfile("fp-bare", "Bare");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    // XTerm twice and ExampleEditor once make 2 apps and 3 windows. The last use was 3 hours
    // before Sim now.
    EXPECT_EQ(row(view, id)->findChild<QLabel*>("summary")->text(),
              "Apps: 2 · Windows: 3 · Last used 3 hr. ago");
    EXPECT_TRUE(rowButton(view, id, "windowsDisclosure")->isVisibleTo(row(view, id)));
    // A profile with no windows has no disclosure button.
    EXPECT_FALSE(rowButton(view, bare, "windowsDisclosure")->isVisibleTo(row(view, bare)));
}

TEST_F(ProfilesSettingsViewTest, WindowListSortedByNameThenIndexWithTitlesAndWholeSizes) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    // Width 799.9 is shown as 799, so sizes are cut down, not rounded.
    addWindow(id, "org.example.Beta", 1, "second", 799.9);
    addWindow(id, "ORG.EXAMPLE.BETA", 0, "");
    addWindow(id, "ExampleEditor", 0, "notes.txt");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.show();
    // Window rows are built only once the disclosure is opened.
    EXPECT_TRUE(view.findChildren<QWidget*>("windowRow").isEmpty());
    rowButton(view, id, "windowsDisclosure")->click();
    desktop.runUntilIdle();

    const QList<QWidget*> rows = view.findChildren<QWidget*>("windowRow");
    ASSERT_EQ(rows.size(), 3);
    // ExampleEditor is shown as "Editor". A title gets a label with a leading "- ", and an empty
    // title gets no label.
    EXPECT_EQ(labelTexts(*rows[0]), (QStringList{"Editor", "- notes.txt", "800×600"}));
    EXPECT_EQ(labelTexts(*rows[1]), (QStringList{"ORG.EXAMPLE.BETA", "800×600"}));
    EXPECT_EQ(labelTexts(*rows[2]), (QStringList{"org.example.Beta", "- second", "799×600"}));

    // Open lists stay open across reloads.
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(view.findChildren<QWidget*>("windowRow").size(), 3);
    // NaN is written as "-", and -0.5 is written as "0".
    EXPECT_EQ(ProfilesSettingsView::sizeText(std::nan("")), "-");
    EXPECT_EQ(ProfilesSettingsView::sizeText(-0.5), "0");
}

TEST_F(ProfilesSettingsViewTest, RenameCommitsTrimmedAndEscapeKeepsTheStoredName) {
    openStore();
    const RowId id = addProfile("fp", "  Desk  ");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.beginRename(id);
    QLineEdit* field = renameField(view, id);
    // The field starts with the stored name as it is, spaces included.
    ASSERT_TRUE(field->isVisibleTo(&view));
    EXPECT_EQ(field->text(), "  Desk  ");

    field->setText("  Office \n");
    // setText does not emit textEdited, so the signal is emitted by hand as typing would.
    // returnPressed then commits.
    emit field->textEdited(field->text());
    emit field->returnPressed();
    desktop.runUntilIdle();
    EXPECT_FALSE(view.renamingProfileId());
    // Leading and trailing spaces and the newline are trimmed before saving.
    EXPECT_EQ(store->profile("fp")->name, "Office");
    EXPECT_EQ(headlineText(view, id), "Office");

    view.beginRename(id);
    view.setRenameText("Elsewhere");
    // Cancelling drops the typed text, and the store keeps the last saved name.
    view.cancelRename();
    EXPECT_EQ(store->profile("fp")->name, "Office");
    EXPECT_FALSE(renameField(view, id)->isVisibleTo(&view));

    view.beginRename(id);
    view.setRenameText("");
    // An empty name is saved as empty, and the headline falls back to its unnamed form.
    view.commitRename(id);
    desktop.runUntilIdle();
    EXPECT_EQ(store->profile("fp")->name, "");
    EXPECT_NE(headlineText(view, id), "Office");
}

TEST_F(ProfilesSettingsViewTest, RenameMovesToTheLastRowChosenAndKeepsItsTextAcrossReloads) {
    openStore();
    const RowId first = addProfile("fp-1", "One");
    const RowId second = addProfile("fp-2", "Two");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.beginRename(first);
    view.setRenameText("Dropped");
    view.beginRename(second);
    // Starting a rename on another row closes the first row's field and drops its unsaved text.
    EXPECT_FALSE(renameField(view, first)->isVisibleTo(&view));
    QLineEdit* field = renameField(view, second);
    EXPECT_EQ(field->text(), "Two");

    // Pinning reloads while the name is being edited; the edit stays.
    field->setText("Second");
    emit field->textEdited(field->text());
    // A pin click reloads the list, yet the rename target and the typed text survive.
    rowButton(view, first, "pinButton")->click();
    desktop.runUntilIdle();
    EXPECT_EQ(view.renamingProfileId(), second);
    EXPECT_EQ(field->text(), "Second");
    emit field->returnPressed();
    desktop.runUntilIdle();
    // The dropped text never reached the first profile.
    EXPECT_EQ(store->profile("fp-1")->name, "One");
    EXPECT_EQ(store->profile("fp-2")->name, "Second");
}

TEST_F(ProfilesSettingsViewTest, PeriodicReloadOnlyOnScreenAndNotWhileRenaming) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    store->renameProfile(id, "Unseen");
    // While the pane is hidden, a full period passes without a reload.
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(headlineText(view, id), "Desk");
    view.show();
    store->renameProfile(id, "Changed");
    desktop.advance(std::chrono::seconds(2));
    // Once shown, the next 2-second period reloads and picks up the new name.
    EXPECT_EQ(headlineText(view, id), "Changed");

    view.beginRename(id);
    store->renameProfile(id, "Behind the pane");
    desktop.advance(std::chrono::seconds(4));
    // During a rename no periodic reload runs, even across two periods.
    EXPECT_EQ(headlineText(view, id), "Changed");
    view.cancelRename();
    // Cancelling does not reload at once; the next period does.
    EXPECT_EQ(headlineText(view, id), "Changed");
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(headlineText(view, id), "Behind the pane");

    // Coming back on screen reloads at once.
    view.hide();
    store->renameProfile(id, "While closed");
    view.show();
    desktop.runUntilIdle();
    // Showing the pane again reloads without waiting for a period.
    EXPECT_EQ(headlineText(view, id), "While closed");
}

TEST_F(ProfilesSettingsViewTest, ShowsEveryProfileAndEachChangeMadeElsewhereWithinOneRefresh) {
    openStore();
    std::vector<RowId> ids;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // Profile i was last used i+1 hours ago, so unpinned profiles come most recent first,
        // ids[0] leading.
        ids.push_back(addProfile("fp-" + n, "P" + n, std::chrono::hours(i + 1)));
    }
    store->setPinned(ids[10], true);
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.show();
    std::vector<RowId> expected = ids;
    // The pinned ids[10] goes to the front. Rotating the first eleven ids moves it ahead of
    // ids[0..9].
    std::rotate(expected.begin(), expected.begin() + 10, expected.begin() + 11);
    ASSERT_EQ(idsOf(view), expected);
    EXPECT_EQ(shownOrder(view), expected);

    RowId added = 0;
    // Opening ids[3]'s window list first lets the "open list" case check that an open list takes
    // in new windows.
    view.toggleWindows(ids[3]);
    desktop.runUntilIdle();
    const struct {
        const char* change;
        std::function<void()> make;
        std::function<void()> check;
    } changes[] = {
        {"rename", [&] { store->renameProfile(ids[0], "Renamed"); },
         [&] { EXPECT_EQ(headlineText(view, ids[0]), "Renamed"); }},
        {"pin", [&] { store->setPinned(ids[39], true); },
         [&] {
             // Both pinned profiles now lead. ids[10], used more recently, stays first, and
             // ids[39] is second.
             EXPECT_EQ(shownOrder(view)[1], ids[39]);
             EXPECT_TRUE(rowButton(view, ids[39], "pinButton")->isChecked());
         }},
        {"unpin", [&] { store->setPinned(ids[10], false); },
         [&] { EXPECT_EQ(shownOrder(view)[0], ids[39]); }},
        {"delete", [&] { store->deleteProfile(ids[5]); },
         [&] {
             // The deleted profile loses its row, and 40 rows drop to 39.
             EXPECT_EQ(row(view, ids[5]), nullptr);
             EXPECT_EQ(shownOrder(view).size(), 39u);
         }},
        {"new profile", [&] { added = addProfile("fp-new", "Newest", std::chrono::hours(0)); },
         [&] {
             // The new profile was used at Sim now. Only ids[39], still pinned after ids[10] was
             // unpinned, comes before it.
             EXPECT_EQ(shownOrder(view)[1], added);
             EXPECT_EQ(headlineText(view, added), "Newest");
         }},
        {"new window", [&] { addWindow(ids[1], "XTerm", 0); },
         [&] {
             EXPECT_TRUE(summaryText(view, ids[1]).contains("Windows: 1"));
             EXPECT_TRUE(rowButton(view, ids[1], "windowsDisclosure")->isVisibleTo(&view));
         }},
        {"new window in an open list", [&] { addWindow(ids[3], "XTerm", 0, "shell"); },
         [&] { EXPECT_EQ(row(view, ids[3])->findChildren<QWidget*>("windowRow").size(), 1); }},
        {"another program's write",
         [&] {
             // A write through a separate connection shows that changes from outside this store
             // object are picked up too.
             RawDatabase(storePath).exec("UPDATE profiles SET name = 'Elsewhere' WHERE id = " +
                                         std::to_string(ids[2]));
         },
         [&] { EXPECT_EQ(headlineText(view, ids[2]), "Elsewhere"); }},
    };
    // Each change is followed by exactly one refresh period. The view's screen order must then
    // match its model, and its count must match the store's.
    for (const auto& [change, make, check] : changes) {
        SCOPED_TRACE(change);
        make();
        desktop.advance(std::chrono::seconds(2));
        check();
        EXPECT_EQ(shownOrder(view), idsOf(view));
        EXPECT_EQ(idsOf(view).size(), store->allProfiles().size());
    }
}

TEST_F(ProfilesSettingsViewTest, ScrollingDownALongListShowsEveryProfileInOrder) {
    openStore();
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        addProfile("fp-" + n, "P" + n, std::chrono::hours(i + 1));
    }
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.resize(480, 360);
    view.show();
    QScrollBar* bar = view.findChild<QScrollArea*>("profileList")->verticalScrollBar();
    // Scrolls to the end repeatedly, up to 20 times, until all 150 rows are on screen.
    for (int scroll = 0; scroll < 20 && shownOrder(view).size() < 150; ++scroll) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shownOrder(view), idsOf(view));
    EXPECT_EQ(idsOf(view).size(), 150u);

    // Scrolled to its end, the list shows a profile that comes after it.
    const RowId oldest = addProfile("fp-oldest", "Oldest", std::chrono::hours(1000));
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(shownOrder(view).back(), oldest);
}

TEST_F(ProfilesSettingsViewTest, AnotherFileInThePlaceOfTheStoreShowsWithinOneRefresh) {
    openStore();
    const RowId id = store->upsertProfile("fp", "Desk").id;
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.show();
    const std::string backup = storePath + ".backup";
    // VACUUM INTO writes a full copy. Renaming it over storePath swaps the file under the open
    // store, and the next reload must read the new file.
    RawDatabase(storePath).exec("VACUUM INTO '" + backup + "'");
    RawDatabase(backup).exec("UPDATE profiles SET name = 'From the backup'");
    ASSERT_EQ(std::rename(backup.c_str(), storePath.c_str()), 0);

    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(headlineText(view, id), "From the backup");
}

TEST_F(ProfilesSettingsViewTest, LastUseReadsOnAsTimePassesAndClosingDropsTheRowsAndTheTimer) {
    openStore();
    const RowId id = addProfile("fp", "Desk", std::chrono::hours(1));
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    // The number of pending tasks while hidden is the baseline. After hiding, the refresh timer
    // must add nothing to it.
    const std::size_t pendingWhileHidden = desktop.scheduler().pendingTaskCount();
    view.show();
    EXPECT_TRUE(summaryText(view, id).endsWith("Last used 1 hr. ago"));
    // Advancing one hour updates the relative time from 1 to 2 hours without any other change.
    desktop.advance(std::chrono::hours(1));
    EXPECT_TRUE(summaryText(view, id).endsWith("Last used 2 hr. ago"));

    view.hide();
    // Hiding throws away both the row widgets and the loaded profiles.
    EXPECT_TRUE(view.findChildren<QWidget*>("profileRow").isEmpty());
    EXPECT_TRUE(view.profiles().empty());
    // A closed window wakes nothing (once the tick already due has passed).
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(desktop.scheduler().pendingTaskCount(), pendingWhileHidden);
    store->renameProfile(id, "While closed");
    view.show();
    desktop.runUntilIdle();
    EXPECT_EQ(headlineText(view, id), "While closed");
}

TEST_F(ProfilesSettingsViewTest, DeletingTheProfileBeingRenamedResumesThePeriodicReload) {
    openStore();
    const RowId renamed = addProfile("fp-renamed", "Renamed");
    const RowId other = addProfile("fp-other", "Other");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.show();
    view.beginRename(renamed);
    // Deleting the profile being renamed ends the rename, and with it the pause on periodic
    // reloads.
    deleteThroughConfirmation(view, renamed);
    desktop.runUntilIdle();
    EXPECT_FALSE(view.renamingProfileId());

    store->renameProfile(other, "Changed");
    desktop.advance(std::chrono::seconds(2));
    EXPECT_EQ(headlineText(view, other), "Changed");
}

TEST_F(ProfilesSettingsViewTest, PinTogglesAndReorders) {
    openStore();
    const RowId older = addProfile("fp-old", "Old", std::chrono::hours(5));
    addProfile("fp-new", "New", std::chrono::hours(1));
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    // The older last use sorts later, until the pin moves it to the front.
    EXPECT_EQ(view.profiles().back().profile.id, older);
    rowButton(view, older, "pinButton")->click();
    desktop.runUntilIdle();
    EXPECT_TRUE(store->profile("fp-old")->pinned);
    EXPECT_EQ(view.profiles().front().profile.id, older);
    // The pin button also exposes its state through a pinned property.
    EXPECT_TRUE(rowButton(view, older, "pinButton")->property("pinned").toBool());
}

TEST_F(ProfilesSettingsViewTest, DeleteOnlyAfterConfirmationAndThenReestablishesTheCurrentProfile) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();

    rowButton(view, id, "deleteButton")->click();
    QMessageBox* alert = view.deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    // The informative text starts with the profile name on a line of its own.
    EXPECT_TRUE(withoutBidiControls(alert->informativeText()).startsWith("Desk\n"));
    // Cancel leaves the profile in place and reports nothing to the runtime.
    buttonWithText(*alert, UiText::text("settings.action.cancel"))->click();
    EXPECT_TRUE(store->profile("fp"));
    EXPECT_EQ(profileDeletedCalls, 0);

    // Asking again replaces the open confirmation with one for the same profile.
    rowButton(view, id, "deleteButton")->click();
    // requestDelete while a confirmation is open replaces it. Confirming the new one deletes once
    // and reports once.
    view.requestDelete(id);
    view.deleteConfirmation()->findChild<QPushButton*>("confirmDelete")->click();
    desktop.runUntilIdle();
    EXPECT_FALSE(store->profile("fp"));
    EXPECT_EQ(profileDeletedCalls, 1);
    EXPECT_TRUE(showsEmptyState(view));
}

TEST_F(ProfilesSettingsViewTest, ReturnInTheDeleteConfirmationKeepsTheProfile) {
    // Regression: Delete was the default button, so Return deleted a profile
    // under a text saying it cannot be undone.
    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.show();
    // Return would trigger the default button. Because that button is cancelDelete, neither Return
    // nor Escape deletes.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        rowButton(view, id, "deleteButton")->click();
        QMessageBox* alert = view.deleteConfirmation();
        ASSERT_NE(alert, nullptr);
        ASSERT_NE(alert->defaultButton(), nullptr);
        EXPECT_EQ(alert->defaultButton()->objectName(), "cancelDelete");
        QTest::keyClick(alert, key);
        desktop.runUntilIdle();
        EXPECT_TRUE(store->profile("fp")) << key;
    }
    EXPECT_EQ(profileDeletedCalls, 0);
}

TEST_F(ProfilesSettingsViewTest, LongTitlesShortenAndTheButtonsStayInView) {
    // Regression: a long title pushed the rename, pin and delete buttons out
    // of the pane.
    openStore();
    const std::string title = "DELL U2720Q (3840×2160) + LG HDR 4K (3840×2160) · Dec 9";
    const RowId id = addProfile("fp", title);
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.resize(360, 300);
    view.show();
    QCoreApplication::processEvents();
    // At 360 pixels wide, the ElidingLabel keeps the full title in its text and tooltip, and
    // shownText ends in an ellipsis.
    const auto* headline = row(view, id)->findChild<ElidingLabel*>("headline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(withoutBidiControls(headline->text()), QString::fromStdString(title));
    EXPECT_EQ(withoutBidiControls(headline->toolTip()), QString::fromStdString(title));
    EXPECT_TRUE(withoutBidiControls(headline->shownText()).endsWith(QStringLiteral("…")));
    for (const char* name : {"renameButton", "pinButton", "deleteButton"}) {
        QToolButton* button = rowButton(view, id, name);
        // Each button's rectangle, mapped into view coordinates, must lie entirely inside the
        // pane.
        const QRect area(button->mapTo(&view, QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_TRUE(view.rect().contains(area)) << name;
    }
}

TEST_F(ProfilesSettingsViewTest, RowButtonsShowSixteenPointIconsSharpAtTwiceTheScale) {
    // Regression: a text pencil, a bitmap pin drawn at one scale and an old
    // bitmap bin, of three sizes, blurred at 200 %.
    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    for (const char* name : {"renameButton", "pinButton", "deleteButton"}) {
        QToolButton* button = rowButton(view, id, name);
        EXPECT_TRUE(button->text().isEmpty()) << name;
        EXPECT_EQ(button->iconSize(), QSize(16, 16)) << name;
        ASSERT_FALSE(button->icon().isNull()) << name;
        // A 16×16 request at scale 2.0 must give 32 device pixels whose device-independent size is
        // still 16.
        const QPixmap sharp = button->icon().pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(sharp.size(), QSize(32, 32)) << name;
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(16, 16)) << name;
    }
    // Theme icons carry no state: the pin shows it by being checked.
    rowButton(view, id, "pinButton")->click();
    desktop.runUntilIdle();
    EXPECT_TRUE(rowButton(view, id, "pinButton")->isChecked());
}

TEST_F(ProfilesSettingsViewTest, RowButtonsTakeTheIconThemesIconsWhereItHasThem) {
    // Builds a temporary icon theme with 16- and 32-pixel red edit-delete images and points QIcon
    // at it. The old search paths and theme name are restored at the end.
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("tessarine-test"));
    QDir().mkpath(theme + QStringLiteral("/16x16/actions"));
    QDir().mkpath(theme + QStringLiteral("/32x32/actions"));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Test\nDirectories=16x16/actions,32x32/actions\n"
        "[16x16/actions]\nSize=16\nType=Fixed\n[32x32/actions]\nSize=32\nType=Fixed\n");
    index.close();
    for (const int size : {16, 32}) {
        QImage red(size, size, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(
            red.save(QStringLiteral("%1/%2x%2/actions/edit-delete.png").arg(theme).arg(size)));
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("tessarine-test"));

    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    const QIcon remove = rowButton(view, id, "deleteButton")->icon();
    const QPixmap sharp = remove.pixmap(QSize(16, 16), 2.0);
    // A red centre in the 32-pixel image shows that the theme's own 32-pixel file was used.
    const QColor centre = sharp.toImage().pixelColor(16, 16);
    // The theme's icon, at its 32-pixel size; the others keep their drawings.
    EXPECT_EQ(remove.name(), "edit-delete");
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(centre, QColor(Qt::red));
    EXPECT_TRUE(rowButton(view, id, "renameButton")->icon().name().isEmpty());

    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST_F(ProfilesSettingsViewTest, ALatinTitleStandsAtTheLeadingEdgeOfAPersianPane) {
    // Regression: a label aligns by its own text's direction, so Latin titles
    // stood left in a right-to-left pane.
    openStore();
    const RowId id = addProfile("fp", "Office");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(480, 300);
    view.show();
    QCoreApplication::processEvents();
    QLabel* headline = row(view, id)->findChild<QLabel*>("headline");
    const QImage image = headline->grab().toImage();
    // The top-left pixel gives the background. Any pixel whose brightness differs from it by more
    // than 60 counts as drawn.
    const QColor background = image.pixelColor(0, 0);
    int leftmost = image.width();
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.value() - background.value()) > 60) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    ASSERT_GE(rightmost, 0) << "nothing drawn";
    // In right-to-left layout the drawn text starts past the middle and reaches within 8 pixels of
    // the right edge.
    EXPECT_GT(leftmost, image.width() / 2);
    EXPECT_GT(rightmost, image.width() - 8);
}

// Regression: at the pane's default width two long display names pushed the
// date, the one thing that tells a monitor's profiles apart, out of view.
TEST_F(ProfilesSettingsViewTest, AHeadlineShortensItsDisplaysAndKeepsItsDate) {
    openStore();
    const RowId id = addProfile("fp", "");
    store->saveDisplayConfig(id, {"1-1", "DELL U2720Q", Size{3840, 2160}, Point{0, 0}, 0});
    store->saveDisplayConfig(id, {"2-1", "LG HDR 4K", Size{3840, 2160}, Point{3840, 0}, 0});
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    // This is the width the pane gets in a 640-pixel settings window once the sidebar is taken
    // away.
    view.resize(640 - SettingsRootView::kSidebarWidth, 300);
    view.show();
    QCoreApplication::processEvents();
    const auto* label = row(view, id)->findChild<ElidingLabel*>("headline");
    const QString full = withoutBidiControls(label->text());
    // The date part is everything from the last " · " separator onward. Its length above 3 proves
    // a date follows the separator.
    const QString dateEnd = full.mid(full.lastIndexOf(QStringLiteral(" · ")));
    ASSERT_GT(dateEnd.size(), 3);
    const QString shown = withoutBidiControls(label->shownText());
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The shortened text contains an ellipsis yet still ends with the whole date, so the cut falls
    // in the display names.
    EXPECT_TRUE(shown.endsWith(dateEnd)) << shown.toStdString();
}

// Regression: in Persian "DELL U2720Q (2560×1600)" showed its closing
// parenthesis on the far side, and a Latin headline shortened at its end got
// its "…" at the start.
TEST_F(ProfilesSettingsViewTest, InPersianLatinDisplayNamesKeepTheirOrderAndTheirCut) {
    openStore();
    const RowId id = addProfile("fp", "");
    store->saveDisplayConfig(id, {"1-1", "DELL U2720Q", Size{2560, 1600}, Point{0, 0}, 0});
    store->saveDisplayConfig(id, {"2-1", "LG HDR 4K", Size{3840, 2160}, Point{2560, 0}, 0});
    // After switching to Persian, sizes are written in Persian digits, which is why the expected
    // display texts below use them.
    state.setLanguageOverride(AppLanguage::fa);
    QCoreApplication::processEvents();
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    view.setLayoutDirection(Qt::RightToLeft);
    const QString headline = row(view, id)->findChild<QLabel*>("headline")->text();
    for (const QString& display :
         {QStringLiteral("DELL U2720Q (۲۵۶۰×۱۶۰۰)"), QStringLiteral("LG HDR 4K (۳۸۴۰×۲۱۶۰)")}) {
        const qsizetype at = headline.indexOf(display);
        ASSERT_GE(at, 0) << display.toStdString();
        // Checks that the first and last characters of each display text are laid out left to
        // right inside a right-to-left paragraph.
        EXPECT_TRUE(readsLeftToRight(headline, at, at + display.size() - 1, Qt::RightToLeft))
            << display.toStdString();
    }

    const RowId named = addProfile("fp-named", "Living room with the DELL U2720Q monitor");
    view.reload();
    desktop.runUntilIdle();
    view.resize(260, 300);
    view.show();
    QCoreApplication::processEvents();
    const auto* label = row(view, named)->findChild<ElidingLabel*>("headline");
    const QString shown = label->shownText();
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    // The ellipsis must be at index 2 or later, so the two characters before it exist. Those
    // characters and the ellipsis must read left to right.
    ASSERT_GT(ellipsis, 1) << shown.toStdString();
    EXPECT_TRUE(readsLeftToRight(shown, ellipsis - 2, ellipsis, Qt::RightToLeft, label->font()))
        << shown.toStdString();
}

// Regression: in Persian the counts and sizes stood in Western digits beside
// a date in Persian ones.
TEST_F(ProfilesSettingsViewTest, InPersianCountsAndSizesAreWrittenInPersianDigits) {
    openStore();
    const RowId id = addProfile("fp", "", std::chrono::hours(3), march5);
    addDisplay(id, "1-1", "", 1920, 1080);
    addWindow(id, "XTerm", 0, std::nullopt, 800);
    addWindow(id, "XTerm", 1);
    addWindow(id, "ExampleEditor", 0);
    state.setLanguageOverride(AppLanguage::fa);
    QCoreApplication::processEvents();
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    rowButton(view, id, "windowsDisclosure")->click();
    desktop.runUntilIdle();

    const QString headline = row(view, id)->findChild<QLabel*>("headline")->text();
    const QString summary = summaryText(view, id);
    // The displays stay isolated from the date beside them.
    EXPECT_TRUE(headline.startsWith(UiText::isolated("۱۹۲۰×۱۰۸۰"))) << headline.toStdString();
    // The app count and window count follow their colons as Persian digits 2 and 3.
    EXPECT_TRUE(summary.contains(": ۲") && summary.contains(": ۳")) << summary.toStdString();
    const QList<QLabel*> sizes = row(view, id)->findChildren<QLabel*>("windowSize");
    ASSERT_EQ(sizes.size(), 3);
    for (const QString& text :
         QStringList{headline, summary} +
             QStringList{sizes[0]->text(), sizes[1]->text(), sizes[2]->text()}) {
        // The headline, the summary and every window size must be free of Western digits.
        EXPECT_FALSE(hasWesternDigit(text)) << text.toStdString();
    }
    // Every window here is 800 wide, so the third size reads 800×600 in Persian digits.
    EXPECT_EQ(sizes[2]->text(), "۸۰۰×۶۰۰");
}

TEST_F(ProfilesSettingsViewTest, ConfirmationShowsAMarkupLikeNameAsItStands) {
    openStore();
    const RowId id = addProfile("fp", "<b>Desk</b> <a href=\"file:///etc\">here</a>");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    rowButton(view, id, "deleteButton")->click();
    QLabel* message = nullptr;
    for (QLabel* label : view.deleteConfirmation()->findChildren<QLabel*>()) {
        if (label->text().contains(UiText::text("settings.profiles.delete.confirmMessage"))) {
            message = label;
        }
    }
    ASSERT_NE(message, nullptr);
    // Making the label selectable lets setSelection read back the text as displayed.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // What the user sees (and copies) is the name with its angle brackets.
    // (The name is isolated: an isolate control comes first.)
    message->setSelection(0, 12);
    EXPECT_EQ(withoutBidiControls(message->selectedText()), "<b>Desk</b>");
}

TEST_F(ProfilesSettingsViewTest, FailedDeletionIsLoggedAndKeepsTheProfile) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    // The trigger aborts every delete on profiles, so the store's deletion fails.
    RawDatabase(storePath).exec(
        "CREATE TRIGGER keep BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'kept'); END");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    deleteThroughConfirmation(view, id);
    desktop.runUntilIdle();

    EXPECT_TRUE(store->profile("fp"));
    // The failed deletion leaves the row on screen and reports nothing to the runtime.
    EXPECT_NE(row(view, id), nullptr);
    EXPECT_EQ(profileDeletedCalls, 0);
    const std::vector<std::string> lines = desktop.log().messages("app");
    ASSERT_EQ(lines.size(), 1u);
    // The failure is logged once under the app category, beginning with the profile id.
    EXPECT_TRUE(lines[0].starts_with("Failed to delete profile " + std::to_string(id) + ": "));
}

// Regression: opening the tab, renaming and deleting waited on the main
// thread while another program (sqlite3, a backup, a sync client) held the
// store, freezing the tray and the settings for the busy timeout.
TEST_F(ProfilesSettingsViewTest, WhileAnotherProgramLocksTheStoreTheTabAnswersAndLandsLater) {
    openStore();
    const RowId kept = addProfile("fp-kept", "Desk");
    const RowId gone = addProfile("fp-gone", "Old monitor");
    RawDatabase other(storePath);
    // Fires a zero-delay timer and processes events. It returns true only if the main thread kept
    // handling events instead of blocking on the store.
    const auto mainThreadGoesOn = [] {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        QCoreApplication::processEvents();
        return fired;
    };

    // An exclusive transaction on another connection blocks the store's reads and writes until
    // COMMIT.
    other.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    ProfilesSettingsView view(state);
    view.show();
    EXPECT_TRUE(mainThreadGoesOn());
    // The read is still pending in the background, and the pane reports that it is waiting.
    EXPECT_TRUE(view.isWaitingForStore());
    // Nothing read yet: no claim that there are no profiles.
    EXPECT_FALSE(showsEmptyState(view));
    other.exec("COMMIT");
    desktop.runUntilIdle();
    ASSERT_EQ(idsOf(view), (std::vector<RowId>{kept, gone}));

    other.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    view.beginRename(kept);
    view.setRenameText("Office");
    // Both the rename commit and the delete are queued behind the lock.
    emit renameField(view, kept)->returnPressed();
    deleteThroughConfirmation(view, gone);
    EXPECT_TRUE(mainThreadGoesOn());
    // The edit stays, read-only, and the row to delete stays, until the
    // store answers.
    EXPECT_EQ(view.renameBeingSaved(), kept);
    EXPECT_TRUE(renameField(view, kept)->isVisibleTo(&view));
    EXPECT_TRUE(renameField(view, kept)->isReadOnly());
    EXPECT_NE(row(view, gone), nullptr);
    EXPECT_EQ(profileDeletedCalls, 0);
    other.exec("COMMIT");
    desktop.runUntilIdle();

    EXPECT_EQ(store->profile("fp-kept")->name, "Office");
    EXPECT_FALSE(store->profile("fp-gone"));
    EXPECT_FALSE(view.renamingProfileId());
    // After COMMIT both queued writes land: the new name shows, the row goes, and the runtime
    // hears of the deletion once.
    EXPECT_EQ(headlineText(view, kept), "Office");
    EXPECT_EQ(row(view, gone), nullptr);
    EXPECT_EQ(profileDeletedCalls, 1);
}

// A write that fails changes nothing, and the row says so: it shows the
// profile as the store holds it, never what was asked for.
TEST_F(ProfilesSettingsViewTest, AFailedRenameOrPinShowsTheStoredProfile) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    // The trigger aborts every update on profiles, so both the rename and the pin write fail.
    RawDatabase(storePath).exec(
        "CREATE TRIGGER keep BEFORE UPDATE ON profiles BEGIN SELECT RAISE(ABORT, 'kept'); END");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();

    view.beginRename(id);
    view.setRenameText("Office");
    view.commitRename(id);
    desktop.runUntilIdle();
    EXPECT_FALSE(view.renamingProfileId());
    EXPECT_FALSE(view.renameBeingSaved());
    // The failed rename closes the editor, and the headline keeps the stored name.
    EXPECT_EQ(headlineText(view, id), "Desk");

    QToolButton* pin = rowButton(view, id, "pinButton");
    pin->click();
    // The pin button stays unchecked both right after the click and after the write fails.
    EXPECT_FALSE(pin->isChecked());
    desktop.runUntilIdle();
    EXPECT_FALSE(pin->isChecked());
    EXPECT_FALSE(store->profile("fp")->pinned);
}

TEST_F(ProfilesSettingsViewTest, ADeletionLockedOutPastTheBusyTimeoutIsLoggedAndKeepsTheRow) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    RawDatabase other(storePath);
    other.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    // The delete waits on the exclusive lock until the busy timeout, then fails with a locked
    // error.
    deleteThroughConfirmation(view, id);
    // The store queue waits out the busy timeout.
    desktop.runUntilIdle();
    other.exec("ROLLBACK");

    EXPECT_TRUE(store->profile("fp"));
    EXPECT_EQ(headlineText(view, id), "Desk");
    EXPECT_EQ(profileDeletedCalls, 0);
    const std::vector<std::string> lines = desktop.log().messages("app");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Failed to delete profile " + std::to_string(id) + ": "));
    // The logged failure names the profile and includes "locked".
    EXPECT_NE(lines[0].find("locked"), std::string::npos) << lines[0];
}

TEST_F(ProfilesSettingsViewTest, AnAnswerForAPaneThatHasGoneStillTellsTheRuntime) {
    openStore();
    const RowId id = addProfile("fp", "Desk");
    auto view = std::make_unique<ProfilesSettingsView>(state);
    desktop.runUntilIdle();
    deleteThroughConfirmation(*view, id);
    // The view is destroyed before the queued delete runs. The deletion still happens and is still
    // reported to the runtime.
    view.reset();
    desktop.runUntilIdle();
    EXPECT_FALSE(store->profile("fp"));
    EXPECT_EQ(profileDeletedCalls, 1);
}

TEST_F(ProfilesSettingsViewTest, RetentionChoicePrunesAtOnceAndReestablishesTheCurrentProfile) {
    openStore();
    // Unused for ten days, which is older than a week.
    addProfile("fp-stale", "Stale", std::chrono::hours(24 * 10));
    const RowId pinned = addProfile("fp-pinned", "Pinned", std::chrono::hours(24 * 10));
    store->setPinned(pinned, true);
    addProfile("fp-fresh", "Fresh", std::chrono::hours(1));
    ProfilesSettingsView view(state);
    desktop.runUntilIdle();
    ASSERT_EQ(view.profiles().size(), 3u);

    // Choosing never prunes nothing, so no deletion is reported.
    view.chooseRetention(RetentionPeriod::never);
    desktop.runUntilIdle();
    EXPECT_EQ(view.profiles().size(), 3u);
    EXPECT_EQ(profileDeletedCalls, 0);

    // Week prunes the stale profile. The pinned one of the same age stays, and so does the fresh
    // one, which leaves 2.
    view.chooseRetention(RetentionPeriod::week);
    desktop.runUntilIdle();
    EXPECT_EQ(state.retentionPeriod(), RetentionPeriod::week);
    EXPECT_FALSE(store->profile("fp-stale"));
    EXPECT_EQ(view.profiles().size(), 2u);
    EXPECT_EQ(profileDeletedCalls, 1);

    // Nothing left to prune: nothing to re-establish.
    view.chooseRetention(RetentionPeriod::week);
    desktop.runUntilIdle();
    EXPECT_EQ(profileDeletedCalls, 1);
}

}  // namespace
}  // namespace tessarine
