// The settings window's content: a sidebar of the four tabs and the pane of
// the tab chosen in AppState.selectedTab, which code and the user set alike.
#pragma once

#include <optional>

#include <QWidget>

#include "TessarineApp/Settings/SettingsTab.h"

class QListWidget;
class QVBoxLayout;

namespace tessarine {

class AppState;

// Main thread; `state` must outlive the view. Keeps no selection of its own:
// the sidebar shows AppState.selectedTab (no row highlighted while it is
// absent) and writes the user's choice there. Each time the shown tab
// changes, its pane is built afresh.
class SettingsRootView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSidebarWidth = 180;

    explicit SettingsRootView(AppState& state, QWidget* parent = nullptr);

    // The pane on show, and the tab it belongs to (General while no tab is
    // selected).
    QWidget* pane() const { return pane_; }
    SettingsTab shownTab() const { return shownTab_; }
    QListWidget* sidebar() const { return sidebar_; }

    QSize minimumSizeHint() const override;

  private:
    void showSelectedTab();
    void retitle();

    AppState& state_;
    QListWidget* sidebar_;
    QVBoxLayout* detail_;
    QWidget* pane_ = nullptr;
    SettingsTab shownTab_ = SettingsTab::general;
};

}  // namespace tessarine
