// The Profiles pane: the stored profiles with their titles, counts and last
// use; renaming, pinning and deleting them; their stored windows; and how
// long unused profiles are kept, a new choice pruning at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Rules/RetentionPeriod.h"
#include "TessarineCore/Store/SQLiteStore.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tessarine {

class AppState;
class RunLoopTimer;
struct ProfileListData;

// Main thread. Reads and changes the store of `state` (which must outlive
// the pane); refreshes every 2.0 s while it is on screen and no name is being
// edited (on the platform's main run loop, so virtual time drives it in
// tests), reloads whenever its window comes back on screen, and keeps nothing
// but the copy it last loaded. Built afresh each time its tab is chosen.
//
// The main thread never waits for the store: another program holding a lock
// on it would hold the whole interface for the busy timeout. Every read and
// every write (rename, pin, delete, prune) runs on the state's store queue,
// and the answer comes back to the main queue, where it is dropped if the
// pane has gone. A write is followed in the same block by a read of the
// list, so the pane then shows what the store holds; a write that failed
// changed nothing, and the pane goes on showing the profile as it was (a
// failed deletion is also logged). The runtime hears of removed profiles
// even when the pane has gone.
//
// What a refresh costs follows what changed, not how much is stored: the
// store is read (a fixed number of queries) not at all when nothing was
// written since the last read, and only the rows whose profile changed are
// drawn again; the timer runs only while the pane is on screen. Rows are
// built a page at a time, as the list is scrolled or the keyboard moves down
// it. Rows and data go when the window closes.
class ProfilesSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit ProfilesSettingsView(AppState& state, QWidget* parent = nullptr);
    ~ProfilesSettingsView() override;

    // Reads the profiles, displays and open window lists on the store queue
    // and replaces the loaded ones with them when the answer comes; a failing
    // read empties only what it would have filled.
    void reload();

    // The row's title: the trimmed user name, unless it is empty or the
    // fingerprint; then the stored displays and the creation date.
    QString headline(const Profile& profile) const;
    // " · date" that ends a headline made of the displays, else empty.
    QString headlineEnd(const Profile& profile) const;
    QString subtitle(const Profile& profile, std::size_t windowCount, std::size_t appCount) const;
    // By application name (the user's locale, letter case ignored), then by
    // window index; stable.
    static std::vector<WindowState> sortedWindows(std::vector<WindowState> windows);
    static QString retentionName(RetentionPeriod period);
    // A stored width or height as whole points ("799" for 799.9).
    static QString sizeText(double value);

    // The row actions.
    void beginRename(RowId profileId);
    void setRenameText(const QString& text);
    void commitRename(RowId profileId);
    void cancelRename();
    void togglePin(RowId profileId);
    // Opens the confirmation; deletion happens only when it is accepted.
    void requestDelete(RowId profileId);
    void toggleWindows(RowId profileId);
    // The retention picker's action: stores the period, prunes and reloads.
    void chooseRetention(RetentionPeriod period);

    // What the timer runs every 2.0 s: reads off the main thread unless
    // nothing was written since the last read, then applies what it read.
    void refresh();
    // A refresh's read has not come back yet.
    bool isRefreshing() const { return refreshing_; }
    // A reload or a change asked of the store has not come back yet.
    bool isWaitingForStore() const { return waitingForStore_ > 0; }
    // The profile whose new name is being written; its field stays, read-only.
    std::optional<RowId> renameBeingSaved() const { return renameBeingSaved_; }

    const std::vector<ProfileSummary>& profiles() const { return profiles_; }
    std::optional<RowId> renamingProfileId() const { return renamingProfileId_; }
    // The open confirmation, null when none.
    QMessageBox* deleteConfirmation() const { return confirmation_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Row;
    struct RowInputs;

    // A change of the store the user asked for; returns whether it removed
    // profiles (the runtime then re-establishes the profile capture writes
    // into). Runs on the store queue and may throw.
    using StoreChange = std::function<bool(SQLiteStore&)>;
    // What the pane does once its change came back (after the list read
    // after it is shown), told whether the change failed.
    using ChangeLanded = std::function<void(ProfilesSettingsView&, bool failed)>;
    // Runs `change` (when given) and then, unless it failed, a read of the
    // list on the store queue; on the main thread the read is shown unless a
    // later load was asked for meanwhile, then `landed` runs.
    void load(StoreChange change = {}, ChangeLanded landed = {});
    void apply(ProfileListData data);
    // The window closed: every row and the loaded copy go.
    void release();
    void pruneNow();
    void deleteProfile(const ProfileSummary& overview);
    const ProfileSummary* summary(RowId profileId) const;
    void render();
    Row& rowFor(RowId profileId);
    RowInputs inputsFor(const ProfileSummary& overview) const;
    void renderRow(Row& row, const ProfileSummary& overview);
    // The summary lines whose relative time now reads differently.
    void refreshSummaries();
    // Gives the keyboard to the control named `controlName` of the row now
    // at `position` (the last row when the list got shorter), or to the
    // retention picker when no row is left.
    void passFocusFromRemovedRow(int position, const QString& controlName);
    // Puts the rows in the order of `profiles_`, moving as few as possible.
    void placeRows();
    // Builds the next rows when the list is scrolled near the end of the
    // rows built so far.
    void buildMoreIfNearTheEnd();

    AppState& state_;
    std::vector<ProfileSummary> profiles_;
    std::optional<ProfileSummary> profileToDelete_;
    std::map<RowId, std::vector<DisplayConfig>> displaysByProfileId_;
    // Of the open window lists only.
    std::map<RowId, std::vector<WindowState>> windowsByProfileId_;
    std::set<RowId> expandedProfileIds_;
    std::optional<RowId> renamingProfileId_;
    QString renameText_;
    std::optional<RowId> renameBeingSaved_;
    // The pin state last asked for, per profile, while its writes are on
    // their way: a second press asks for the opposite of the first.
    struct PinRequest {
        bool pinned = false;
        int outstanding = 0;
    };
    std::map<RowId, PinRequest> pinsBeingSaved_;
    std::shared_ptr<RunLoopTimer> refreshTick_;
    bool shownBefore_ = false;
    // What the last read saw: the store's change stamp and the profiles
    // whose windows it read.
    std::optional<SQLiteStore::ChangeStamp> loadedStamp_;
    std::set<RowId> loadedWindowsOf_;
    // A refresh reads off the main thread; a reload meanwhile makes its
    // result stale.
    bool refreshing_ = false;
    int waitingForStore_ = 0;
    // A first answer has come since the pane was built or shown again: until
    // then it shows no list and no empty state.
    bool loaded_ = false;
    std::uint64_t loadGeneration_ = 0;
    // Bumped when every row's texts must be drawn again (language, direction).
    std::uint64_t textGeneration_ = 0;

    QLabel* retentionLabel_;
    QComboBox* retentionPicker_;
    QStackedWidget* content_;
    QLabel* emptyTitle_;
    QLabel* emptyDescription_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::map<RowId, std::unique_ptr<Row>> rows_;
    // Rows exist for the first this many profiles only: a page at first,
    // then a page more each time the list nears its end.
    std::size_t builtCount_ = 0;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace tessarine
