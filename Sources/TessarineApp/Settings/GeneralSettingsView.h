// The General pane: who the application is, launch at login, the taskbar
// entry, the interface language and the version.
#pragma once

#include <optional>
#include <string>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tessarine {

class AppState;

// Main thread. Keeps no state of its own: every control shows `state` (which
// must outlive it) and is redrawn on each published change.
class GeneralSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit GeneralSettingsView(AppState& state, QWidget* parent = nullptr);

    // "1.4 (27)"; the build is left out when absent, empty or "0"; a missing
    // short version reads "-".
    static QString versionText(const std::optional<std::string>& shortVersion,
                               const std::optional<std::string>& build);

    // The launch-at-login switch's action: registers or unregisters, then
    // shows what the login service reports. A failure is logged and leaves
    // the state as it was.
    void setLaunchAtLogin(bool enabled);

  private:
    void render();

    AppState& state_;
    QLabel* tagline_;
    QLabel* launchAtLoginLabel_;
    QCheckBox* launchAtLogin_;
    QLabel* showInDockLabel_;
    QCheckBox* showInDock_;
    QLabel* languageLabel_;
    QComboBox* language_;
    QLabel* versionLabel_;
    QLabel* version_;
};

}  // namespace tessarine
