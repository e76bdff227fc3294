// Owns the settings window: built once at launch around the shared AppState,
// hidden until the delegate opens it on the tab it chooses.
#pragma once

#include <memory>

class QWidget;

namespace tessarine {

class AppState;
class SettingsRootView;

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

    // Shows the window, raises it and gives it the keyboard focus.
    void showWindow();

  private:
    AppState& appState_;
    std::unique_ptr<QWidget> window_;
    SettingsRootView* rootView_;
};

}  // namespace tessarine
