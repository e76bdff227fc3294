// Sidebar and detail of the settings window, and the mirroring of the whole
// window for right-to-left interface languages.
#include "TessarineApp/Settings/SettingsRootView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Settings/GeneralSettingsView.h"
#include "TessarineApp/Settings/LimitationsView.h"
#include "TessarineApp/Settings/ProfilesSettingsView.h"
#include "TessarineApp/Settings/StatusSettingsView.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

QString tabTitle(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return UiText::text("settings.tab.general");
        case SettingsTab::profiles:
            return UiText::text("settings.tab.profiles");
        case SettingsTab::status:
            return UiText::text("settings.tab.status");
        case SettingsTab::limitations:
            return UiText::text("settings.tab.limitations");
    }
    return {};
}

// The desktop theme's symbol where it has one, else the widget style's.
QIcon tabIcon(SettingsTab tab) {
    QStyle* style = QApplication::style();
    switch (tab) {
        case SettingsTab::general:
            return QIcon::fromTheme(QStringLiteral("preferences-system"),
                                    style->standardIcon(QStyle::SP_ComputerIcon));
        case SettingsTab::profiles:
            return QIcon::fromTheme(QStringLiteral("view-list-details"),
                                    style->standardIcon(QStyle::SP_FileDialogListView));
        case SettingsTab::status:
            return QIcon::fromTheme(QStringLiteral("dialog-information"),
                                    style->standardIcon(QStyle::SP_MessageBoxInformation));
        case SettingsTab::limitations:
            return QIcon::fromTheme(QStringLiteral("dialog-warning"),
                                    style->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    return {};
}

}  // namespace

SettingsRootView::SettingsRootView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), sidebar_(new QListWidget), detail_(new QVBoxLayout) {
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setSpacing(2);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const SettingsTab tab : SettingsTabs::allCases) {
        QListWidgetItem* item = new QListWidgetItem(tabIcon(tab), tabTitle(tab), sidebar_);
        item->setData(Qt::UserRole, static_cast<int>(tab));
    }
    layout->addWidget(sidebar_);
    detail_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(detail_, 1);

    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = sidebar_->selectedItems();
        if (selected.isEmpty()) {
            state_.setSelectedTab(std::nullopt);
        } else {
            state_.setSelectedTab(
                static_cast<SettingsTab>(selected.front()->data(Qt::UserRole).toInt()));
        }
    });
    connect(&state_, &AppState::selectedTabChanged, this, &SettingsRootView::showSelectedTab);
    // The catalog takes a new language only after the change is announced.
    connect(&state_, &AppState::languageOverrideChanged, this, &SettingsRootView::retitle,
            Qt::QueuedConnection);
    retitle();
    showSelectedTab();
}

QSize SettingsRootView::minimumSizeHint() const {
    // At least what the shown pane needs in the current language (a fixed
    // minimum cut the Russian retention label), and never below 560 x 380.
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 380));
}

void SettingsRootView::retitle() {
    setLayoutDirection(UiText::layoutDirection());
    for (int row = 0; row < sidebar_->count(); ++row) {
        QListWidgetItem* item = sidebar_->item(row);
        item->setText(tabTitle(static_cast<SettingsTab>(item->data(Qt::UserRole).toInt())));
    }
    // Wider than usual where a title needs it (a language's longer words,
    // large fonts), else titles are cut.
    sidebar_->setFixedWidth(std::max(
        kSidebarWidth,
        sidebar_->sizeHintForColumn(0) + 2 * sidebar_->spacing() + 2 * sidebar_->frameWidth()));
    sidebar_->setAccessibleName(UiText::text("settings.sidebar.accessibleName"));
}

void SettingsRootView::showSelectedTab() {
    const std::optional<SettingsTab> selected = state_.selectedTab();
    {
        const QSignalBlocker blocker(sidebar_);
        sidebar_->clearSelection();
        if (selected) {
            for (int row = 0; row < sidebar_->count(); ++row) {
                if (sidebar_->item(row)->data(Qt::UserRole).toInt() ==
                    static_cast<int>(*selected)) {
                    sidebar_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                }
            }
        }
    }
    const SettingsTab tab = selected.value_or(SettingsTab::general);
    if (pane_ != nullptr && tab == shownTab_) {
        return;
    }
    // Nothing inside a pane selects a tab, so the old pane is never deleted
    // while one of its own signals is running.
    delete pane_;
    switch (tab) {
        case SettingsTab::general:
            pane_ = new GeneralSettingsView(state_);
            break;
        case SettingsTab::profiles:
            pane_ = new ProfilesSettingsView(state_);
            break;
        case SettingsTab::status:
            pane_ = new StatusSettingsView(state_);
            break;
        case SettingsTab::limitations:
            pane_ = new LimitationsView;
            break;
    }
    shownTab_ = tab;
    detail_->addWidget(pane_);
}

}  // namespace tessarine
