// Owns the settings window: built once at launch around the shared AppState,
// hidden until the delegate opens it on the tab it chooses.
#pragma once

#include <memory>
#include <vector>

class QWidget;

namespace tessarine {

class AppState;
class SettingsRootView;
struct StatusMenuEntry;

// Main thread only. Created once by the delegate and kept for the life of the
// process; `appState` must outlive it. The constructor does not show the window.
class SettingsWindowController {
  public:
    explicit SettingsWindowController(AppState& appState);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    AppState& appState() const { return appState_; }
    QWidget* window() const { return window_.get(); }
    // The window's content (owned by the window).
    SettingsRootView* rootView() const { return rootView_; }

    // Shows the window (restored if minimized), raises it and gives it the
    // keyboard focus.
    void showWindow();

    // A row of buttons along the window's bottom edge, one per entry (title,
    // Ctrl + key equivalent, action), replacing any earlier row; none hides
    // the row. Where no tray can show the status menu, its entries live here.
    void setMenuEntries(const std::vector<StatusMenuEntry>& entries);
    // The bottom row (hidden while it has no entries).
    QWidget* menuRow() const { return menuRow_; }

  private:
    AppState& appState_;
    std::unique_ptr<QWidget> window_;
    SettingsRootView* rootView_;
    // Owned by the window.
    QWidget* menuRow_;
};

}  // namespace tessarine
