// A walk through every window a user meets: the settings window on each of
// its tabs, then the log window, in each interface language, with every part
// of a pane that opens on demand open.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Platform/Sim/SimDesktop.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Localization/AppLanguage.h"
#include "TessarineApp/Settings/SettingsTab.h"

class QWidget;

namespace tessarine {

// Where the walk stands: the window shown, in which language, on which
// settings tab (none for the log window).
struct WindowStop {
    QWidget& window;
    QWidget* pane = nullptr;  // the settings tab's pane; null for the log window
    AppLanguage language;
    std::optional<SettingsTab> tab;

    // "fa general", "ru log window": where a failure was seen.
    std::string name() const;
};

struct WindowTour {
    // The four catalog languages.
    static std::vector<AppLanguage> catalogLanguages();

    std::vector<AppLanguage> languages = catalogLanguages();
    // After each change of language, before the windows of that language open.
    std::function<void()> languageChanged;
    std::function<void(const WindowStop&)> visit;

    void run(AppState& state, SimDesktop& desktop) const;
};

// Lets the queued work of a change (a new language, a tab, a click) happen,
// the layouts' included.
void settleEvents();

}  // namespace tessarine
