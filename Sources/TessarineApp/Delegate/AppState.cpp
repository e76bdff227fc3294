// Published fields announce every assignment; the three persisted settings
// write themselves through after their announcement.
#include "TessarineApp/Delegate/AppState.h"

#include <utility>

#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/System/DockPresence.h"
#include "TessarineApp/System/RetentionSettings.h"

namespace tessarine {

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
    selectedTab_ = tab;
    emit selectedTabChanged();
    emit stateChanged();
}

void AppState::setAccessibilityTrusted(bool trusted) {
    accessibilityTrusted_ = trusted;
    emit accessibilityTrustedChanged();
    emit stateChanged();
}

void AppState::setTrackedWindowCount(std::int64_t count) {
    trackedWindowCount_ = count;
    emit trackedWindowCountChanged();
    emit stateChanged();
}

void AppState::setLastApplyResult(std::optional<ApplyResult> result) {
    lastApplyResult_ = std::move(result);
    emit lastApplyResultChanged();
    emit stateChanged();
}

void AppState::setSpaceBindingAvailable(bool available) {
    spaceBindingAvailable_ = available;
    emit spaceBindingAvailableChanged();
    emit stateChanged();
}

void AppState::setLaunchAtLoginEnabled(bool enabled) {
    launchAtLoginEnabled_ = enabled;
    emit launchAtLoginEnabledChanged();
    emit stateChanged();
}

void AppState::setLoginItemMessage(std::optional<std::string> message) {
    loginItemMessage_ = std::move(message);
    emit loginItemMessageChanged();
    emit stateChanged();
}

void AppState::setCriticalFailureMessage(std::optional<std::string> message) {
    criticalFailureMessage_ = std::move(message);
    emit criticalFailureMessageChanged();
    emit stateChanged();
}

void AppState::setCaptureHealthMessage(std::optional<std::string> message) {
    captureHealthMessage_ = std::move(message);
    emit captureHealthMessageChanged();
    emit stateChanged();
}

void AppState::setLastHealthyCaptureAt(std::optional<Date> date) {
    lastHealthyCaptureAt_ = date;
    emit lastHealthyCaptureAtChanged();
    emit stateChanged();
}

void AppState::setLanguageOverride(AppLanguage language) {
    languageOverride_ = language;
    emit languageOverrideChanged();
    emit stateChanged();
    // Read back from the field: a slot of the signals above may have assigned again.
    Localized::setLanguageOverride(languageOverride_);
    if (languageChanged_) {
        languageChanged_();
    }
}

void AppState::setShowInDock(bool show) {
    showInDock_ = show;
    emit showInDockChanged();
    emit stateChanged();
    DockPresence::setShowInDock(showInDock_);
}

void AppState::setRetentionPeriod(RetentionPeriod period) {
    retentionPeriod_ = period;
    emit retentionPeriodChanged();
    emit stateChanged();
    RetentionSettings::setStored(retentionPeriod_);
}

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
