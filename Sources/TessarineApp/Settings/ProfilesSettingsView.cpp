// The Profiles pane. Rows are kept per profile id and drawn again only when
// what they show changed, so a row's own button is never deleted while it
// reports its click and an open rename field keeps its text and focus; only
// rows of profiles that have gone are removed (later, from the event loop),
// and rows move in the list only when the order changed.
#include "TessarineApp/Settings/ProfilesSettingsView.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "TessarineApp/Catalog/AppCatalog.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/DateText.h"
#include "TessarineApp/Settings/ElidingLabel.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/ProfileListData.h"
#include "TessarineApp/Settings/RowButton.h"
#include "TessarineApp/Settings/RowIcons.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

namespace {

constexpr auto kRefreshInterval = std::chrono::seconds(2);
// About a tall window's worth of rows: the rows the pane builds at once.
constexpr std::size_t kRowsPerPage = 40;
const QString kTimes = QStringLiteral("×");
const QString kDot = QStringLiteral(" · ");

// A rename field that reports Escape (which a line edit ignores).
class RenameField : public QLineEdit {
  public:
    std::function<void()> onEscape;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

QToolButton* rowButton(const char* name) {
    QToolButton* button = new RowButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(16, 16));
    return button;
}

}  // namespace

// Everything a row shows except the relative time of its last use: a row is
// drawn again only when these change.
struct ProfilesSettingsView::RowInputs {
    ProfileSummary overview;
    std::vector<DisplayConfig> displays;
    bool expanded = false;
    // Only while expanded.
    std::vector<WindowState> windows;
    bool renaming = false;
    bool savingName = false;
    std::uint64_t textGeneration = 0;
    bool operator==(const RowInputs&) const = default;
};

struct ProfilesSettingsView::Row {
    // What the row shows now; absent until first drawn.
    std::optional<RowInputs> shown;
    // The summary line's relative time may read differently from then on.
    Date summaryDueAt{};
    QWidget* widget = nullptr;
    ElidingLabel* headline = nullptr;
    RenameField* renameField = nullptr;
    ElidingLabel* summary = nullptr;
    QToolButton* rename = nullptr;
    QToolButton* pin = nullptr;
    QToolButton* remove = nullptr;
    QToolButton* disclosure = nullptr;
    QWidget* windows = nullptr;
};

ProfilesSettingsView::ProfilesSettingsView(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      retentionLabel_(new QLabel),
      retentionPicker_(new QComboBox),
      content_(new QStackedWidget),
      emptyTitle_(new QLabel),
      emptyDescription_(new QLabel),
      list_(new QWidget),
      listLayout_(new QVBoxLayout(list_)) {
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = new QWidget;
    QHBoxLayout* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 8);
    headerLayout->addWidget(retentionLabel_);
    headerLayout->addStretch(1);
    // On Linux a screen reader names a picker by the label it is labelled by.
    retentionLabel_->setBuddy(retentionPicker_);
    retentionPicker_->setObjectName(QStringLiteral("retentionPicker"));
    retentionPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const RetentionPeriod period : RetentionPeriod::allCases()) {
        retentionPicker_->addItem(QString(), static_cast<int>(period.value()));
    }
    headerLayout->addWidget(retentionPicker_);
    layout->addWidget(header);
    QFrame* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    QWidget* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyState"));
    QVBoxLayout* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    QLabel* symbol = new QLabel;
    symbol->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(32, 32));
    symbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(symbol);
    QFont headlineFont = emptyTitle_->font();
    headlineFont.setBold(true);
    emptyTitle_->setFont(headlineFont);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    emptyLayout->addWidget(emptyTitle_);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyDescription_->setWordWrap(true);
    emptyDescription_->setObjectName(QStringLiteral("emptyDescription"));
    FormRows::makeSecondary(emptyDescription_);
    emptyLayout->addWidget(emptyDescription_);
    emptyLayout->addStretch(1);
    emptyLayout->setContentsMargins(32, 16, 32, 16);
    content_->addWidget(empty);

    QScrollArea* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the picker straight to the first row: the list itself
    // draws no focus, and a row's button scrolls into view when it takes it.
    scroll->setFocusPolicy(Qt::NoFocus);
    listLayout_->setContentsMargins(16, 8, 16, 8);
    listLayout_->setSpacing(0);
    listLayout_->addStretch(1);
    scroll->setWidget(list_);
    content_->addWidget(scroll);
    layout->addWidget(content_, 1);

    // Queued: a page is built after the scroll or the layout pass that asked
    // for it, not inside it.
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ProfilesSettingsView::buildMoreIfNearTheEnd,
            Qt::QueuedConnection);
    connect(bar, &QScrollBar::rangeChanged, this, &ProfilesSettingsView::buildMoreIfNearTheEnd,
            Qt::QueuedConnection);

    connect(retentionPicker_, &QComboBox::activated, this, [this](int index) {
        chooseRetention(
            static_cast<RetentionPeriod::Value>(retentionPicker_->itemData(index).toInt()));
    });
    connect(&state_, &AppState::stateChanged, this, &ProfilesSettingsView::render);
    // The catalog takes a new language only after the change is announced:
    // draw the texts again once it has.
    connect(
        &state_, &AppState::languageOverrideChanged, this,
        [this] {
            ++textGeneration_;
            render();
        },
        Qt::QueuedConnection);

    render();
    reload();
}

void ProfilesSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor loaded for the first appearance.
    if (shownBefore_) {
        reload();
    }
    shownBefore_ = true;
    // Runs only while the pane is on screen: a closed window wakes nothing.
    if (!refreshTick_) {
        refreshTick_ = AppEnvironment::platform().dispatch.scheduledTimer(
            kRefreshInterval, true, [this](RunLoopTimer&) { refresh(); });
    }
}

void ProfilesSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (refreshTick_) {
        refreshTick_->invalidate();
        refreshTick_.reset();
    }
    // The window closed (not another application's window covering it):
    // what the pane holds for thousands of profiles goes until it is shown.
    if (!event->spontaneous()) {
        release();
    }
}

void ProfilesSettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        ++textGeneration_;
        render();
    }
}

ProfilesSettingsView::~ProfilesSettingsView() {
    if (refreshTick_) {
        refreshTick_->invalidate();
    }
}

void ProfilesSettingsView::reload() {
    load();
}

void ProfilesSettingsView::load(StoreChange change, ChangeLanded landed) {
    const std::uint64_t generation = ++loadGeneration_;
    SQLiteStore* store = state_.store();
    if (store == nullptr) {
        apply(ProfileListData{});
        if (landed) {
            landed(*this, true);
        }
        return;
    }
    const std::shared_ptr<DispatchQueue> main = AppEnvironment::platform().dispatch.mainQueue();
    const QPointer<ProfilesSettingsView> self(this);
    // The runtime hears of removed profiles also when the pane has gone.
    const QPointer<AppState> state(&state_);
    ++waitingForStore_;
    // The store queue: the delegate waits for it before the store goes.
    state_.storeQueue()->async([store, main, change = std::move(change), landed = std::move(landed),
                                windowsOf = expandedProfileIds_, generation, self, state] {
        bool failed = false;
        bool removed = false;
        if (change) {
            try {
                removed = change(*store);
            } catch (const std::exception&) {
                failed = true;
            }
        }
        // A change that failed changed nothing: the pane keeps showing what
        // it read last (a store locked past the busy timeout would fail the
        // read as well, and an empty list would look like a deletion).
        auto data = std::make_shared<std::optional<ProfileListData>>();
        if (!failed) {
            *data = readProfileList(*store, windowsOf);
        }
        main->async([data, landed, failed, removed, generation, self, state] {
            if (removed && state) {
                state->profileDeleted();
            }
            if (!self) {
                return;
            }
            --self->waitingForStore_;
            // A later load reads later: only its answer is shown.
            if (*data && generation == self->loadGeneration_) {
                self->apply(std::move(**data));
            }
            if (landed) {
                landed(*self, failed);
            }
        });
    });
}

void ProfilesSettingsView::refresh() {
    // Skipped, not postponed, while a name is being edited, while the
    // settings window is closed and while the last read is still running (a
    // locked store holds it for its busy timeout).
    if (renamingProfileId_ || !isVisible() || refreshing_) {
        return;
    }
    SQLiteStore* store = state_.store();
    if (store == nullptr) {
        reload();
        return;
    }
    const std::shared_ptr<DispatchQueue> main = AppEnvironment::platform().dispatch.mainQueue();
    const std::optional<SQLiteStore::ChangeStamp> loadedStamp = loadedStamp_;
    const bool windowsKnown = std::includes(loadedWindowsOf_.begin(), loadedWindowsOf_.end(),
                                            expandedProfileIds_.begin(), expandedProfileIds_.end());
    const std::set<RowId> windowsOf = expandedProfileIds_;
    const std::uint64_t generation = loadGeneration_;
    const QPointer<ProfilesSettingsView> self(this);
    refreshing_ = true;
    // The store queue: the delegate waits for it before the store goes.
    state_.storeQueue()->async(
        [store, main, loadedStamp, windowsKnown, windowsOf, generation, self] {
            auto data = std::make_shared<std::optional<ProfileListData>>();
            std::optional<SQLiteStore::ChangeStamp> stamp;
            try {
                stamp = store->changeStamp();
            } catch (const std::exception&) {
                // Read everything.
            }
            // Nothing written since the last read, and no window list opened
            // since: nothing to read.
            if (!stamp || stamp != loadedStamp || !windowsKnown) {
                *data = readProfileList(*store, windowsOf);
            }
            main->async([data, generation, self] {
                if (!self) {
                    return;
                }
                self->refreshing_ = false;
                // A reload meanwhile read later; a rename begun meanwhile holds
                // the list still; a closed pane shows nothing.
                if (*data && generation == self->loadGeneration_ && !self->renamingProfileId_ &&
                    self->isVisible()) {
                    self->apply(std::move(**data));
                    return;
                }
                self->refreshSummaries();
            });
        });
}

void ProfilesSettingsView::apply(ProfileListData data) {
    loaded_ = true;
    profiles_ = std::move(data.profiles);
    builtCount_ = std::max(builtCount_, kRowsPerPage);
    displaysByProfileId_ = std::move(data.displays);
    windowsByProfileId_ = std::move(data.windows);
    loadedStamp_ = data.stamp;
    loadedWindowsOf_ = std::move(data.windowsOf);
    // A name being edited for a profile that has gone (deleted or pruned
    // meanwhile) can no longer be committed or abandoned: its field went with
    // its row. End the editing, or the periodic reload would stay paused.
    if (renamingProfileId_ && summary(*renamingProfileId_) == nullptr) {
        renamingProfileId_.reset();
    }
    render();
    // A list shown to its end shows the profiles that came after it too.
    buildMoreIfNearTheEnd();
}

void ProfilesSettingsView::release() {
    ++loadGeneration_;
    for (auto& [id, row] : rows_) {
        listLayout_->removeWidget(row->widget);
        delete row->widget;
    }
    rows_.clear();
    builtCount_ = 0;
    renamingProfileId_.reset();
    loaded_ = false;
    profiles_ = {};
    displaysByProfileId_ = {};
    windowsByProfileId_ = {};
    loadedStamp_.reset();
    loadedWindowsOf_.clear();
#if defined(__GLIBC__)
    // The rows of thousands of profiles leave their memory scattered over
    // the heap, where the allocator keeps it: hand it back to the system.
    malloc_trim(0);
#endif
}

QString ProfilesSettingsView::headline(const Profile& profile) const {
    const QString name = UiText::fromUtf8(profile.name).trimmed();
    if (!name.isEmpty() && name != UiText::fromUtf8(profile.fingerprint)) {
        return name;
    }
    const QString date = DateText::dayAndMonth(profile.createdAt, UiText::currentLanguage());
    const auto displays = displaysByProfileId_.find(profile.id);
    if (displays == displaysByProfileId_.end() || displays->second.empty()) {
        return date;
    }
    QStringList parts;
    for (const DisplayConfig& display : displays->second) {
        const QString size = UiText::number(display.resolutionWidth) + kTimes +
                             UiText::number(display.resolutionHeight);
        // Each display and the date read in their own direction: in Persian
        // the parentheses of a Latin name would otherwise mirror, and the
        // date's digits join the sizes.
        parts.append(UiText::isolated(display.name.empty()
                                          ? size
                                          : UiText::fromUtf8(display.name) + QStringLiteral(" (") +
                                                size + u')'));
    }
    return parts.join(QStringLiteral(" + ")) + headlineEnd(profile);
}

QString ProfilesSettingsView::headlineEnd(const Profile& profile) const {
    const QString name = UiText::fromUtf8(profile.name).trimmed();
    const auto displays = displaysByProfileId_.find(profile.id);
    if ((!name.isEmpty() && name != UiText::fromUtf8(profile.fingerprint)) ||
        displays == displaysByProfileId_.end() || displays->second.empty()) {
        return {};
    }
    return kDot +
           UiText::isolated(DateText::dayAndMonth(profile.createdAt, UiText::currentLanguage()));
}

QString ProfilesSettingsView::subtitle(const Profile& profile, std::size_t windowCount,
                                       std::size_t appCount) const {
    return UiText::text("settings.profiles.summary.apps") + QStringLiteral(": ") +
           UiText::number(static_cast<long long>(appCount)) + kDot +
           UiText::text("settings.profiles.summary.windows") + QStringLiteral(": ") +
           UiText::number(static_cast<long long>(windowCount)) + kDot +
           UiText::text("settings.profiles.summary.lastUsed") + u' ' +
           DateText::relative(profile.lastUsedAt, AppEnvironment::platform().clock.dateNow(),
                              UiText::currentLanguage(), DateText::RelativeStyle::shortUnits);
}

std::vector<WindowState> ProfilesSettingsView::sortedWindows(std::vector<WindowState> windows) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(windows.begin(), windows.end(),
                     [&collator](const WindowState& a, const WindowState& b) {
                         const int order = collator.compare(AppCatalog::displayName(a.bundleId),
                                                            AppCatalog::displayName(b.bundleId));
                         if (order != 0) {
                             return order < 0;
                         }
                         return a.windowIndex < b.windowIndex;
                     });
    return windows;
}

QString ProfilesSettingsView::retentionName(RetentionPeriod period) {
    switch (period.value()) {
        case RetentionPeriod::week:
            return UiText::text("settings.profiles.retention.week");
        case RetentionPeriod::twoWeeks:
            return UiText::text("settings.profiles.retention.twoWeeks");
        case RetentionPeriod::month:
            return UiText::text("settings.profiles.retention.month");
        case RetentionPeriod::threeMonths:
            return UiText::text("settings.profiles.retention.threeMonths");
        case RetentionPeriod::never:
            return UiText::text("settings.profiles.retention.never");
    }
    return {};
}

QString ProfilesSettingsView::sizeText(double value) {
    // Capture stores finite sizes; anything else is shown, not converted.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) {
        return QStringLiteral("-");
    }
    return UiText::number(static_cast<long long>(std::trunc(value)));
}

const ProfileSummary* ProfilesSettingsView::summary(RowId profileId) const {
    for (const ProfileSummary& summary : profiles_) {
        if (summary.profile.id == profileId) {
            return &summary;
        }
    }
    return nullptr;
}

void ProfilesSettingsView::beginRename(RowId profileId) {
    const ProfileSummary* found = summary(profileId);
    if (found == nullptr) {
        return;
    }
    // Moving the editing to another row drops the first edit unsaved; a name
    // still being written lands without ending this edit.
    renameBeingSaved_.reset();
    renameText_ = UiText::fromUtf8(found->profile.name);
    renamingProfileId_ = profileId;
    render();
    Row& row = rowFor(profileId);
    row.renameField->setText(renameText_);
    row.renameField->setFocus();
    row.renameField->selectAll();
}

void ProfilesSettingsView::setRenameText(const QString& text) {
    renameText_ = text;
    if (renamingProfileId_) {
        if (auto row = rows_.find(*renamingProfileId_); row != rows_.end()) {
            row->second->renameField->setText(text);
        }
    }
}

void ProfilesSettingsView::commitRename(RowId profileId) {
    if (state_.store() == nullptr) {
        renamingProfileId_.reset();
        render();
        return;
    }
    if (renameBeingSaved_ == profileId) {
        return;
    }
    // The field stays, read-only, until the store has answered: the row then
    // shows the stored name, the old one if the write failed.
    renameBeingSaved_ = profileId;
    render();
    const std::string name = renameText_.trimmed().toStdString();
    load(
        [profileId, name](SQLiteStore& store) {
            store.renameProfile(profileId, name);
            return false;
        },
        [profileId](ProfilesSettingsView& view, bool) {
            if (view.renameBeingSaved_ != profileId) {
                return;
            }
            view.renameBeingSaved_.reset();
            const auto row = view.rows_.find(profileId);
            const bool hadFocus = view.renamingProfileId_ == profileId && row != view.rows_.end() &&
                                  row->second->renameField->hasFocus();
            if (view.renamingProfileId_ == profileId) {
                view.renamingProfileId_.reset();
            }
            view.render();
            // The keyboard stays on the row, at the button that began the edit.
            if (hadFocus) {
                row->second->rename->setFocus(Qt::OtherFocusReason);
            }
        });
}

void ProfilesSettingsView::cancelRename() {
    renamingProfileId_.reset();
    render();
}

void ProfilesSettingsView::togglePin(RowId profileId) {
    const ProfileSummary* found = summary(profileId);
    if (found == nullptr) {
        return;
    }
    // The button shows what the store holds until the store has answered
    // (pressing it checked it already).
    if (const auto row = rows_.find(profileId); row != rows_.end()) {
        row->second->pin->setChecked(found->profile.pinned);
    }
    if (state_.store() == nullptr) {
        return;
    }
    PinRequest& request = pinsBeingSaved_[profileId];
    request.pinned = !(request.outstanding > 0 ? request.pinned : found->profile.pinned);
    ++request.outstanding;
    const bool pinned = request.pinned;
    load(
        [profileId, pinned](SQLiteStore& store) {
            store.setPinned(profileId, pinned);
            return false;
        },
        [profileId](ProfilesSettingsView& view, bool) {
            const auto request = view.pinsBeingSaved_.find(profileId);
            if (request != view.pinsBeingSaved_.end() && --request->second.outstanding == 0) {
                view.pinsBeingSaved_.erase(request);
            }
        });
}

void ProfilesSettingsView::requestDelete(RowId profileId) {
    const ProfileSummary* found = summary(profileId);
    if (found == nullptr) {
        return;
    }
    // An earlier confirmation is dismissed first: its dismissal clears the
    // profile it was asking about, not this one.
    if (confirmation_) {
        confirmation_->close();
    }
    profileToDelete_ = *found;
    QMessageBox* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("deleteConfirmation"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(UiText::text("settings.profiles.delete.confirmTitle"));
    alert->setText(UiText::text("settings.profiles.delete.confirmTitle"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(UiText::isolated(headline(found->profile)) + u'\n' +
                              UiText::text("settings.profiles.delete.confirmMessage"));
    // The headline holds a name the user typed or one a monitor reports: it is
    // shown as it stands, never read as markup (nor as a link to follow).
    if (QLabel* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        message->setTextFormat(Qt::PlainText);
    }
    QPushButton* cancel =
        alert->addButton(UiText::text("settings.action.cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    QPushButton* remove =
        alert->addButton(UiText::text("settings.action.delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    // The deletion cannot be undone: Return and Escape both keep the profile.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    connect(alert, &QMessageBox::finished, this, [this, alert, remove, focusBefore] {
        const std::optional<ProfileSummary> target = std::move(profileToDelete_);
        profileToDelete_.reset();
        if (target && alert->clickedButton() == remove) {
            deleteProfile(*target);
        }
        // Closing the dialog leaves the choice of the next active window to
        // the window manager, which may pick another program's (xfwm4 does
        // while the settings window has no taskbar entry): the keyboard goes
        // back to this window, to the control that opened the dialog when it
        // is still there.
        if (isVisible()) {
            window()->activateWindow();
            if (focusBefore && focusBefore->isVisible()) {
                focusBefore->setFocus(Qt::OtherFocusReason);
            }
        }
    });
    confirmation_ = alert;
    alert->open();
}

void ProfilesSettingsView::deleteProfile(const ProfileSummary& target) {
    if (state_.store() == nullptr) {
        return;
    }
    // The row stays until the store has answered; it goes only when the
    // profile has gone from the store.
    load([id = target.profile.id](SQLiteStore& store) {
        try {
            store.deleteProfile(id);
        } catch (const std::exception& error) {
            TessarineLog::app().error("Failed to delete profile %{public}lld: %{public}s",
                                      {id, error.what()});
            throw;
        }
        return true;
    });
}

void ProfilesSettingsView::toggleWindows(RowId profileId) {
    if (expandedProfileIds_.erase(profileId)) {
        windowsByProfileId_.erase(profileId);
        render();
        return;
    }
    expandedProfileIds_.insert(profileId);
    // The list opens empty and fills when its windows have been read.
    windowsByProfileId_.erase(profileId);
    render();
    reload();
}

void ProfilesSettingsView::chooseRetention(RetentionPeriod period) {
    state_.setRetentionPeriod(period);
    pruneNow();
}

void ProfilesSettingsView::pruneNow() {
    const std::optional<Date> cutoff =
        state_.store() != nullptr ? state_.retentionPeriod().cutoff(
                                        AppEnvironment::platform().clock.dateNow(), std::nullopt)
                                  : std::nullopt;
    if (!cutoff) {
        reload();
        return;
    }
    // The prune may have removed the profile capture is writing into; the
    // runtime then re-establishes the current profile, as after a deletion,
    // so later window rows are not written under a profile that is gone. A
    // failed prune is not told.
    load([cutoff = *cutoff](SQLiteStore& store) { return store.pruneProfiles(cutoff) > 0; });
}

ProfilesSettingsView::Row& ProfilesSettingsView::rowFor(RowId profileId) {
    std::unique_ptr<Row>& slot = rows_[profileId];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Row>();
    Row& row = *slot;
    row.widget = new QWidget;
    row.widget->setObjectName(QStringLiteral("profileRow"));
    row.widget->setProperty("profileId", QVariant::fromValue<qlonglong>(profileId));
    QVBoxLayout* layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(6);

    QHBoxLayout* top = new QHBoxLayout;
    top->setSpacing(8);
    QVBoxLayout* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Titles and summaries shorten with an ellipsis so that the buttons
    // beside them always stay in view; the tooltip holds the whole title.
    row.headline = new ElidingLabel(QString(), Qt::ElideRight);
    row.headline->setObjectName(QStringLiteral("headline"));
    QFont headlineFont = row.headline->font();
    headlineFont.setBold(true);
    row.headline->setFont(headlineFont);
    titles->addWidget(row.headline);
    row.renameField = new RenameField;
    row.renameField->setObjectName(QStringLiteral("renameField"));
    row.renameField->setFont(headlineFont);
    row.renameField->hide();
    titles->addWidget(row.renameField);
    row.summary = new ElidingLabel(QString(), Qt::ElideRight);
    row.summary->setObjectName(QStringLiteral("summary"));
    QFont caption = row.summary->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    row.summary->setFont(caption);
    FormRows::makeSecondary(row.summary);
    titles->addWidget(row.summary);
    top->addLayout(titles, 1);

    row.rename = rowButton("renameButton");
    row.rename->setIcon(RowIcons::rename());
    row.pin = rowButton("pinButton");
    row.pin->setCheckable(true);
    row.remove = rowButton("deleteButton");
    row.remove->setIcon(RowIcons::remove());
    for (QToolButton* button : {row.rename, row.pin, row.remove}) {
        top->addWidget(button, 0, Qt::AlignTop);
    }
    layout->addLayout(top);

    row.disclosure = new RowButton;
    row.disclosure->setObjectName(QStringLiteral("windowsDisclosure"));
    row.disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    QHBoxLayout* disclosureRow = new QHBoxLayout;
    disclosureRow->addWidget(row.disclosure);
    disclosureRow->addStretch(1);
    layout->addLayout(disclosureRow);
    row.windows = new QWidget;
    row.windows->setObjectName(QStringLiteral("windowList"));
    QVBoxLayout* windows = new QVBoxLayout(row.windows);
    windows->setContentsMargins(14, 0, 0, 0);
    windows->setSpacing(4);
    layout->addWidget(row.windows);

    QFrame* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Midlight);
    layout->addWidget(separator);

    connect(row.rename, &QToolButton::clicked, this, [this, profileId] { beginRename(profileId); });
    connect(row.pin, &QToolButton::clicked, this, [this, profileId] { togglePin(profileId); });
    connect(row.remove, &QToolButton::clicked, this,
            [this, profileId] { requestDelete(profileId); });
    connect(row.disclosure, &QToolButton::clicked, this,
            [this, profileId] { toggleWindows(profileId); });
    connect(row.renameField, &QLineEdit::textEdited, this,
            [this](const QString& text) { renameText_ = text; });
    connect(row.renameField, &QLineEdit::returnPressed, this,
            [this, profileId] { commitRename(profileId); });
    row.renameField->onEscape = [this] { cancelRename(); };
    return row;
}

void ProfilesSettingsView::renderRow(Row& row, const ProfileSummary& overview) {
    const Profile& profile = overview.profile;
    const auto found = windowsByProfileId_.find(profile.id);
    const std::vector<WindowState> none;
    const std::vector<WindowState>& windows =
        found != windowsByProfileId_.end() ? found->second : none;
    const bool hasWindows = overview.windowCount > 0;

    const QString title = headline(profile);
    const bool renaming = renamingProfileId_ == profile.id;
    row.headline->setText(title);
    // A narrow pane shortens the display names first: the date tells apart
    // the profiles of one monitor.
    row.headline->setKeptEnd(headlineEnd(profile));
    row.headline->setToolTip(title);
    row.headline->setVisible(!renaming);
    row.renameField->setPlaceholderText(title);
    if (renaming && row.renameField->isHidden()) {
        row.renameField->setText(renameText_);
    }
    row.renameField->setVisible(renaming);
    row.renameField->setReadOnly(renameBeingSaved_ == profile.id);
    const Date now = AppEnvironment::platform().clock.dateNow();
    row.summary->setText(subtitle(profile, static_cast<std::size_t>(overview.windowCount),
                                  static_cast<std::size_t>(overview.applicationCount)));
    row.summaryDueAt = DateText::relativeTextChangesAt(profile.lastUsedAt, now);

    // The buttons show only icons, and every row has the same three: each
    // is named with the profile it acts on.
    row.renameField->setAccessibleName(UiText::format("settings.profiles.rename.fieldName", title));
    row.rename->setToolTip(UiText::text("settings.profiles.rename.help"));
    row.rename->setAccessibleName(UiText::format("settings.profiles.rename.accessibleName", title));
    row.pin->setToolTip(UiText::text("settings.profiles.pin.help"));
    row.pin->setAccessibleName(UiText::format("settings.profiles.pin.accessibleName", title));
    row.pin->setAccessibleDescription(UiText::text("settings.profiles.pin.help"));
    row.remove->setToolTip(UiText::text("settings.profiles.delete.help"));
    row.remove->setAccessibleName(UiText::format("settings.profiles.delete.accessibleName", title));
    row.remove->setAccessibleDescription(UiText::text("settings.profiles.delete.help"));
    row.pin->setIcon(RowIcons::pin(profile.pinned));
    row.pin->setChecked(profile.pinned);
    row.pin->setProperty("pinned", profile.pinned);

    const bool expanded = expandedProfileIds_.count(profile.id) > 0;
    row.disclosure->setVisible(hasWindows);
    row.disclosure->setText(FormRows::chevron(expanded, layoutDirection()) + QStringLiteral("  ") +
                            UiText::text("settings.profiles.windows.disclosure"));
    row.disclosure->setAccessibleName(UiText::text("settings.profiles.windows.disclosure"));
    QLayout* list = row.windows->layout();
    FormRows::clearLayout(list);
    row.windows->setVisible(expanded && !windows.empty());
    if (!expanded) {
        return;
    }
    for (const WindowState& window : sortedWindows(windows)) {
        QWidget* line = FormRows::applicationWindowRow(QStringLiteral("windowRow"), window.bundleId,
                                                       window.titleHint);
        QLabel* size = new QLabel(sizeText(window.width) + kTimes + sizeText(window.height));
        size->setObjectName(QStringLiteral("windowSize"));
        size->setFont(row.summary->font());
        FormRows::makeSecondary(size);
        line->layout()->addWidget(size);
        list->addWidget(line);
    }
}

ProfilesSettingsView::RowInputs ProfilesSettingsView::inputsFor(
    const ProfileSummary& overview) const {
    RowInputs inputs;
    inputs.overview = overview;
    const RowId id = overview.profile.id;
    if (const auto displays = displaysByProfileId_.find(id);
        displays != displaysByProfileId_.end()) {
        inputs.displays = displays->second;
    }
    inputs.expanded = expandedProfileIds_.count(id) > 0;
    if (inputs.expanded) {
        if (const auto windows = windowsByProfileId_.find(id);
            windows != windowsByProfileId_.end()) {
            inputs.windows = windows->second;
        }
    }
    inputs.renaming = renamingProfileId_ == id;
    inputs.savingName = renameBeingSaved_ == id;
    inputs.textGeneration = textGeneration_;
    return inputs;
}

void ProfilesSettingsView::render() {
    retentionLabel_->setText(UiText::text("settings.profiles.retention.label"));
    for (int index = 0; index < retentionPicker_->count(); ++index) {
        retentionPicker_->setItemText(index, retentionName(static_cast<RetentionPeriod::Value>(
                                                 retentionPicker_->itemData(index).toInt())));
    }
    retentionPicker_->setCurrentIndex(
        retentionPicker_->findData(static_cast<int>(state_.retentionPeriod().value())));
    emptyTitle_->setText(UiText::text("settings.profiles.emptyTitle"));
    emptyDescription_->setText(UiText::text("settings.profiles.emptyDescription"));

    builtCount_ = std::min(builtCount_, profiles_.size());
    // The row being renamed keeps its field, wherever its profile moved.
    for (std::size_t index = builtCount_; renamingProfileId_ && index < profiles_.size(); ++index) {
        if (profiles_[index].profile.id == *renamingProfileId_) {
            builtCount_ = index + 1;
        }
    }
    std::set<RowId> present;
    for (std::size_t index = 0; index < builtCount_; ++index) {
        present.insert(profiles_[index].profile.id);
    }
    // A row that goes while it holds the keyboard (its profile deleted)
    // hands it to the row that takes its place, at the same button.
    const QWidget* focus = QApplication::focusWidget();
    std::optional<int> focusedAt;
    QString focusedName;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (present.count(it->first) == 0) {
            if (focus != nullptr && it->second->widget->isAncestorOf(focus)) {
                focusedAt = listLayout_->indexOf(it->second->widget);
                focusedName = focus->objectName();
            }
            // Not deleted here: the row may be in the middle of reporting a click.
            it->second->widget->hide();
            it->second->widget->setObjectName(QStringLiteral("removedProfileRow"));
            listLayout_->removeWidget(it->second->widget);
            it->second->widget->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t index = 0; index < builtCount_; ++index) {
        const ProfileSummary& overview = profiles_[index];
        Row& row = rowFor(overview.profile.id);
        RowInputs inputs = inputsFor(overview);
        if (row.shown != inputs) {
            renderRow(row, overview);
            row.shown = std::move(inputs);
        }
    }
    placeRows();
    if (focusedAt) {
        passFocusFromRemovedRow(*focusedAt, focusedName);
    }
    refreshSummaries();
    // Until the first answer there is nothing to say: no list, no empty state.
    content_->setCurrentIndex(profiles_.empty() && loaded_ ? 0 : 1);
}

void ProfilesSettingsView::passFocusFromRemovedRow(int position, const QString& controlName) {
    // The list ends with a stretch.
    const int rows = listLayout_->count() - 1;
    if (rows <= 0 || position < 0) {
        retentionPicker_->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* row = listLayout_->itemAt(std::min(position, rows - 1))->widget();
    QWidget* control = row->findChild<QWidget*>(controlName);
    if (control == nullptr || !control->isVisibleTo(row)) {
        control = row->findChild<QWidget*>(QStringLiteral("deleteButton"));
    }
    control->setFocus(Qt::OtherFocusReason);
}

void ProfilesSettingsView::refreshSummaries() {
    const Date now = AppEnvironment::platform().clock.dateNow();
    for (std::size_t index = 0; index < builtCount_; ++index) {
        const ProfileSummary& overview = profiles_[index];
        const auto found = rows_.find(overview.profile.id);
        if (found == rows_.end() || now < found->second->summaryDueAt) {
            continue;
        }
        Row& row = *found->second;
        row.summary->setText(subtitle(overview.profile,
                                      static_cast<std::size_t>(overview.windowCount),
                                      static_cast<std::size_t>(overview.applicationCount)));
        row.summaryDueAt = DateText::relativeTextChangesAt(overview.profile.lastUsedAt, now);
    }
}

void ProfilesSettingsView::placeRows() {
    // Where each row stands now (the list ends with a stretch).
    std::unordered_map<const QWidget*, int> position;
    const int placed = listLayout_->count() - 1;
    for (int index = 0; index < placed; ++index) {
        position.emplace(listLayout_->itemAt(index)->widget(), index);
    }
    std::vector<QWidget*> wanted;
    wanted.reserve(builtCount_);
    bool inOrder = static_cast<int>(builtCount_) == placed;
    for (std::size_t index = 0; index < builtCount_; ++index) {
        QWidget* widget = rows_.at(profiles_[index].profile.id)->widget;
        inOrder = inOrder && position.count(widget) > 0 &&
                  position.at(widget) == static_cast<int>(wanted.size());
        wanted.push_back(widget);
    }
    if (inOrder) {
        return;
    }
    // The rows that keep their places are the longest run already in the
    // wanted order; every other row is taken out and put in its place. A
    // pinned profile moving to the top moves one row, not all of them.
    std::vector<int> current;
    std::vector<std::size_t> currentOf;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (const auto found = position.find(wanted[i]); found != position.end()) {
            current.push_back(found->second);
            currentOf.push_back(i);
        }
    }
    // Longest increasing subsequence of `current` (patience sorting).
    std::vector<int> tails;
    std::vector<std::size_t> tailIndex;
    std::vector<std::ptrdiff_t> previous(current.size(), -1);
    for (std::size_t i = 0; i < current.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), current[i]);
        const std::size_t length = static_cast<std::size_t>(at - tails.begin());
        if (length > 0) {
            previous[i] = static_cast<std::ptrdiff_t>(tailIndex[length - 1]);
        }
        if (at == tails.end()) {
            tails.push_back(current[i]);
            tailIndex.push_back(i);
        } else {
            *at = current[i];
            tailIndex[length] = i;
        }
    }
    std::vector<bool> stays(wanted.size(), false);
    for (std::ptrdiff_t i = tailIndex.empty() ? -1 : static_cast<std::ptrdiff_t>(tailIndex.back());
         i >= 0; i = previous[static_cast<std::size_t>(i)]) {
        stays[currentOf[static_cast<std::size_t>(i)]] = true;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!stays[i] && position.count(wanted[i]) > 0) {
            listLayout_->removeWidget(wanted[i]);
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!stays[i]) {
            listLayout_->insertWidget(static_cast<int>(i), wanted[i]);
        }
    }
}

void ProfilesSettingsView::buildMoreIfNearTheEnd() {
    if (builtCount_ >= profiles_.size() || !isVisible()) {
        return;
    }
    const QScrollBar* bar =
        findChild<QScrollArea*>(QStringLiteral("profileList"))->verticalScrollBar();
    // A row that takes the keyboard scrolls into view, so Tab down the list
    // comes here too.
    if (bar->value() >= bar->maximum() - bar->pageStep()) {
        builtCount_ = std::min(profiles_.size(), builtCount_ + kRowsPerPage);
        render();
    }
}

}  // namespace tessarine
