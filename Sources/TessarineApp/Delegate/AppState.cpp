// Published fields announce every assignment; the three persisted settings
// write themselves through after their announcement.
#include "TessarineApp/Delegate/AppState.h"

#include <utility>

#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/System/DockPresence.h"
#include "TessarineApp/System/RetentionSettings.h"

namespace tessarine {

// Either callback may be empty, in which case showLogs and profileDeleted do nothing. The three
// persisted fields start from their stores; the rest start from the defaults declared in the
// header.
AppState::AppState(bool launchAtLoginEnabled, Callback showLogs, Callback profileDeleted,
                   QObject* parent)
    : QObject(parent),
      launchAtLoginEnabled_(launchAtLoginEnabled),
      languageOverride_(Localized::languageOverride()),
      showInDock_(DockPresence::showInDock()),
      retentionPeriod_(RetentionSettings::stored()),
      showLogs_(std::move(showLogs)),
      profileDeleted_(std::move(profileDeleted)) {}

void AppState::setSelectedTab(std::optional<SettingsTab> tab) {
    publish(selectedTab_, tab, &AppState::selectedTabChanged);
}

void AppState::setAccessibilityTrusted(bool trusted) {
    publish(accessibilityTrusted_, trusted, &AppState::accessibilityTrustedChanged);
}

void AppState::setTrustShortfall(AXTrustShortfall shortfall) {
    publish(trustShortfall_, shortfall, &AppState::trustShortfallChanged);
}

void AppState::setTrackedWindowCount(std::int64_t count) {
    publish(trackedWindowCount_, count, &AppState::trackedWindowCountChanged);
}

// The result is moved into publish and from there into the field, so the caller's optional is left
// moved-from rather than copied.
void AppState::setLastApplyResult(std::optional<ApplyResult> result) {
    publish(lastApplyResult_, std::move(result), &AppState::lastApplyResultChanged);
}

void AppState::setSpaceBindingAvailable(bool available) {
    publish(spaceBindingAvailable_, available, &AppState::spaceBindingAvailableChanged);
}

// Unlike the three settings below, this only publishes: nothing here persists the choice, and its
// first value comes from the constructor argument.
void AppState::setLaunchAtLoginEnabled(bool enabled) {
    publish(launchAtLoginEnabled_, enabled, &AppState::launchAtLoginEnabledChanged);
}

void AppState::setLoginItemMessage(std::optional<std::string> message) {
    publish(loginItemMessage_, std::move(message), &AppState::loginItemMessageChanged);
}

void AppState::setCriticalFailureMessage(std::optional<std::string> message) {
    publish(criticalFailureMessage_, std::move(message), &AppState::criticalFailureMessageChanged);
}

void AppState::setCaptureHealthMessage(std::optional<std::string> message) {
    publish(captureHealthMessage_, std::move(message), &AppState::captureHealthMessageChanged);
}

void AppState::setCaptureFailureMessage(std::optional<std::string> message) {
    publish(captureFailureMessage_, std::move(message), &AppState::captureFailureMessageChanged);
}

void AppState::setLastHealthyCaptureAt(std::optional<Date> date) {
    publish(lastHealthyCaptureAt_, date, &AppState::lastHealthyCaptureAtChanged);
}

void AppState::setLanguageOverride(AppLanguage language) {
    publish(languageOverride_, language, &AppState::languageOverrideChanged);
    // Read back from the field: a slot of the signals above may have assigned again.
    Localized::setLanguageOverride(languageOverride_);
    // The override is written through before this callback runs, so a menu rebuilt from it sees
    // the new language. Until the delegate sets the callback, nothing is called.
    if (languageChanged_) {
        languageChanged_();
    }
}

void AppState::setShowInDock(bool show) {
    publish(showInDock_, show, &AppState::showInDockChanged);
    // As with the language, the value read back from the field is what gets persisted, so a slot
    // that reassigned during the signals decides what is stored.
    DockPresence::setShowInDock(showInDock_);
}

void AppState::setRetentionPeriod(RetentionPeriod period) {
    publish(retentionPeriod_, period, &AppState::retentionPeriodChanged);
    // Same order: the signals run first, then the stored period is written from the field.
    RetentionSettings::setStored(retentionPeriod_);
}

// This only forwards to the delegate's callback; when that callback is empty, the Status tab's
// button does nothing.
void AppState::showLogs() const {
    if (showLogs_) {
        showLogs_();
    }
}

void AppState::profileDeleted() const {
    if (profileDeleted_) {
        profileDeleted_();
    }
}

}  // namespace tessarine
