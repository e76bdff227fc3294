// The Profiles tab on the application's real queues (QtDispatch: the store
// queue on a thread of its own, the main queue on Qt's event loop), the rest
// of the desktop simulated: while another connection holds the store locked,
// opening the tab, renaming and deleting leave the main thread free, and
// what they asked for lands once the lock goes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include "Core/StoreTestSupport.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/X11/QtDispatch.h"
#include "Platform/X11/SystemClock.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineCore/Store/SQLiteStore.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

using tessarine::testing::RawDatabase;

class ProfilesTabOnThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApplication();
        dispatch = std::make_unique<QtDispatch>();
        const Platform simulated = desktop.platform();
        platform.emplace(Platform{simulated.accessibility, simulated.skyLight, simulated.displays,
                                  simulated.windowList, simulated.workspace, *dispatch, clock,
                                  simulated.userDefaults, simulated.log, simulated.loginService,
                                  simulated.notifications, simulated.resources});
        AppEnvironment::install(*platform);
        storePath = folder.file("profiles.db");
        store = std::make_unique<SQLiteStore>(storePath);
        state = std::make_unique<AppState>(
            false, [] {}, [this] { ++profileDeletedCalls; });
        storeQueue = dispatch->makeSerialQueue("test.store", QualityOfService::userInitiated);
        state->setStore(store.get(), storeQueue);
    }

    void TearDown() override {
        // What the store queue still runs ends before the store goes.
        storeQueue->sync([] {});
        dispatch->shutDown();
        state.reset();
        store.reset();
        AppEnvironment::uninstall();
    }

    // Whether the main thread runs a timer that is due now: it does only
    // while nothing holds it.
    static bool mainThreadRunsATimer() {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        return pumpUntil([&fired] { return fired; });
    }

    static QWidget* row(const ProfilesSettingsView& view, RowId id) {
        for (QWidget* row : view.findChildren<QWidget*>("profileRow")) {
            if (row->property("profileId").toLongLong() == id) {
                return row;
            }
        }
        return nullptr;
    }

    SimDesktop desktop;
    SystemClock clock;
    std::unique_ptr<QtDispatch> dispatch;
    std::optional<Platform> platform;
    testing::TemporaryFolder folder;
    std::string storePath;
    std::unique_ptr<SQLiteStore> store;
    std::shared_ptr<DispatchQueue> storeQueue;
    std::unique_ptr<AppState> state;
    int profileDeletedCalls = 0;
};

TEST_F(ProfilesTabOnThreadsTest, TheMainThreadGoesOnWhileTheStoreIsLockedAndTheChangesLandAfter) {
    const RowId kept = store->upsertProfile("fp-kept", "Desk").id;
    const RowId gone = store->upsertProfile("fp-gone", "Old monitor").id;
    RawDatabase other(storePath);

    other.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    ProfilesSettingsView view(*state);
    view.show();
    ASSERT_TRUE(mainThreadRunsATimer());
    EXPECT_TRUE(view.isWaitingForStore());
    other.exec("COMMIT");
    ASSERT_TRUE(pumpUntil([&] { return !view.isWaitingForStore(); }));
    ASSERT_EQ(view.profiles().size(), 2u);

    other.exec("BEGIN EXCLUSIVE; UPDATE profiles SET name = name");
    view.beginRename(kept);
    view.setRenameText("Office");
    view.commitRename(kept);
    row(view, gone)->findChild<QToolButton*>("deleteButton")->click();
    view.deleteConfirmation()->findChild<QPushButton*>("confirmDelete")->click();
    ASSERT_TRUE(mainThreadRunsATimer());
    EXPECT_TRUE(view.isWaitingForStore());
    EXPECT_EQ(view.renameBeingSaved(), kept);
    EXPECT_NE(row(view, gone), nullptr);
    other.exec("COMMIT");
    ASSERT_TRUE(pumpUntil([&] { return !view.isWaitingForStore(); }));

    EXPECT_EQ(store->profile("fp-kept")->name, "Office");
    EXPECT_FALSE(store->profile("fp-gone"));
    EXPECT_EQ(row(view, kept)->findChild<QLabel*>("headline")->text(), "Office");
    EXPECT_EQ(row(view, gone), nullptr);
    EXPECT_FALSE(view.renamingProfileId());
    EXPECT_EQ(profileDeletedCalls, 1);
}

}  // namespace
}  // namespace tessarine::test
