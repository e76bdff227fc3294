#include "WindowTour.h"

#include <QCoreApplication>
#include <QToolButton>
#include <QWidget>

#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/Settings/SettingsRootView.h"

namespace tessarine {

std::string WindowStop::name() const {
    return std::string(language.rawValue()) + ' ' +
           (tab ? std::string(SettingsTabs::rawValue(*tab)) : std::string("log window"));
}

void settleEvents() {
    // A text that grows reaches the window through a chain of posted layout
    // requests, one level of layouts a round.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
    }
}

// Out of line: GCC 12 inlines the list into every default-constructed tour
// and then takes its constant array for uninitialized (-Wmaybe-uninitialized).
std::vector<AppLanguage> WindowTour::catalogLanguages() {
    return {AppLanguage::en, AppLanguage::ru, AppLanguage::es, AppLanguage::fa};
}

void WindowTour::run(AppState& state, SimDesktop& desktop) const {
    for (const AppLanguage language : languages) {
        state.setLanguageOverride(language);
        settleEvents();
        if (languageChanged) {
            languageChanged();
        }
        SettingsWindowController settings(state);
        settings.showWindow();
        for (const SettingsTab tab : SettingsTabs::allCases) {
            state.setSelectedTab(tab);
            // The Profiles tab reads its list on the store queue.
            desktop.runUntilIdle();
            settleEvents();
            QWidget* pane = settings.rootView()->pane();
            // The window lists of the profiles, the failed windows.
            for (QToolButton* disclosure : pane->findChildren<QToolButton*>()) {
                if (disclosure->objectName().endsWith(QStringLiteral("Disclosure"))) {
                    disclosure->click();
                }
            }
            desktop.runUntilIdle();
            settleEvents();
            visit({*settings.window(), pane, language, tab});
        }
        settings.window()->hide();

        LogWindowController log;
        log.showWindow();
        desktop.runUntilIdle();
        settleEvents();
        visit({*log.window(), nullptr, language, std::nullopt});
        log.window()->hide();
    }
}

}  // namespace tessarine
