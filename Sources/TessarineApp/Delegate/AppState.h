// The one observable object through which the runtime and the settings window
// meet: what the user should see (trust, the last restore, Spaces, problem
// messages), the settings the panes edit in place, the profile store for the
// Profiles pane and the callbacks through which the panes reach the delegate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>

#include "Platform/Accessibility.h"
#include "TessarineApp/Localization/AppLanguage.h"
#include "TessarineApp/Settings/SettingsTab.h"
#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Restore/ApplyResult.h"
#include "TessarineCore/Rules/RetentionPeriod.h"

namespace tessarine {

class DispatchQueue;
class SQLiteStore;

// Main thread only, no lock: work done on other queues hops to the main queue
// before it writes here. Created once by the delegate when launching finishes
// and kept for the life of the process.
//
// Every published field announces every assignment through its own
// `xChanged()` signal and then `stateChanged()`, also when the new value
// equals the old one; the value is already stored when the signals run. The
// three persisted settings (`languageOverride`, `showInDock`,
// `retentionPeriod`) write themselves through after their signals.
class AppState final : public QObject {
    Q_OBJECT

  public:
    using Callback = std::function<void()>;

    // Reads the language override, "general.showInDock" and the stored
    // retention period once, here; none is read again by this object. Needs
    // the platform installed in AppEnvironment.
    AppState(bool launchAtLoginEnabled, Callback showLogs, Callback profileDeleted,
             QObject* parent = nullptr);

    // Published fields.
    std::optional<SettingsTab> selectedTab() const { return selectedTab_; }
    void setSelectedTab(std::optional<SettingsTab> tab);

    // Only ever set from false to true, by the launch and the trust poll.
    bool isAccessibilityTrusted() const { return accessibilityTrusted_; }
    void setAccessibilityTrusted(bool trusted);

    // While not trusted: the part of the window manager's protocol that is
    // missing, for the Status tab to explain; none once trusted.
    AXTrustShortfall trustShortfall() const { return trustShortfall_; }
    void setTrustShortfall(AXTrustShortfall shortfall);

    std::int64_t trackedWindowCount() const { return trackedWindowCount_; }
    void setTrackedWindowCount(std::int64_t count);

    const std::optional<ApplyResult>& lastApplyResult() const { return lastApplyResult_; }
    void setLastApplyResult(std::optional<ApplyResult> result);

    bool isSpaceBindingAvailable() const { return spaceBindingAvailable_; }
    void setSpaceBindingAvailable(bool available);

    bool isLaunchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    void setLaunchAtLoginEnabled(bool enabled);

    // Messages are texts already looked up in the catalog; their presence,
    // not their text, is what marks a problem.
    const std::optional<std::string>& loginItemMessage() const { return loginItemMessage_; }
    void setLoginItemMessage(std::optional<std::string> message);

    const std::optional<std::string>& criticalFailureMessage() const {
        return criticalFailureMessage_;
    }
    void setCriticalFailureMessage(std::optional<std::string> message);

    const std::optional<std::string>& captureHealthMessage() const { return captureHealthMessage_; }
    void setCaptureHealthMessage(std::optional<std::string> message);

    // Present while capture cannot save what it captured (the store is
    // locked, full or not writable); the moves wait and are saved once it can.
    const std::optional<std::string>& captureFailureMessage() const {
        return captureFailureMessage_;
    }
    void setCaptureFailureMessage(std::optional<std::string> message);

    std::optional<Date> lastHealthyCaptureAt() const { return lastHealthyCaptureAt_; }
    void setLastHealthyCaptureAt(std::optional<Date> date);

    // Persisted: each assignment (also of the current value) writes the
    // choice through the localization layer, then calls `languageChanged`.
    AppLanguage languageOverride() const { return languageOverride_; }
    void setLanguageOverride(AppLanguage language);

    // Persisted: each assignment persists "general.showInDock", applies the
    // activation policy and activates the application.
    bool showInDock() const { return showInDock_; }
    void setShowInDock(bool show);

    // Persisted: each assignment stores "profiles.retentionPeriod".
    RetentionPeriod retentionPeriod() const { return retentionPeriod_; }
    void setRetentionPeriod(RetentionPeriod period);

    // Not published.

    // Called after every assignment of `languageOverride`; set once by the
    // delegate to rebuild the status item's menu.
    void setLanguageChanged(Callback callback) { languageChanged_ = std::move(callback); }

    // The profile store, not owned (the delegate owns it for the life of the
    // process); null before set-up and when the store failed to open.
    SQLiteStore* store() const { return store_; }
    // The serial queue on which the store is read and written off the main
    // thread (the delegate's store queue): its owner waits for it before the
    // store goes. Null exactly when the store is.
    const std::shared_ptr<DispatchQueue>& storeQueue() const { return storeQueue_; }
    void setStore(SQLiteStore* store, std::shared_ptr<DispatchQueue> queue) {
        store_ = store;
        storeQueue_ = store != nullptr ? std::move(queue) : nullptr;
    }

    // Asks the delegate to show the log window (the Status tab's button).
    void showLogs() const;
    // Tells the delegate that the Profiles tab deleted a profile.
    void profileDeleted() const;

  signals:
    void selectedTabChanged();
    void accessibilityTrustedChanged();
    void trustShortfallChanged();
    void trackedWindowCountChanged();
    void lastApplyResultChanged();
    void spaceBindingAvailableChanged();
    void launchAtLoginEnabledChanged();
    void loginItemMessageChanged();
    void criticalFailureMessageChanged();
    void captureHealthMessageChanged();
    void captureFailureMessageChanged();
    void lastHealthyCaptureAtChanged();
    void languageOverrideChanged();
    void showInDockChanged();
    void retentionPeriodChanged();
    // After any published field's own signal: for views that redraw on any change.
    void stateChanged();

  private:
    // Assigns a published field, then announces it: its own signal first, then
    // stateChanged().
    template <typename T>
    void publish(T& field, T value, void (AppState::*changed)()) {
        field = std::move(value);
        emit(this->*changed)();
        emit stateChanged();
    }

    std::optional<SettingsTab> selectedTab_;
    bool accessibilityTrusted_ = false;
    AXTrustShortfall trustShortfall_ = AXTrustShortfall::none;
    std::int64_t trackedWindowCount_ = 0;
    std::optional<ApplyResult> lastApplyResult_;
    bool spaceBindingAvailable_ = false;
    bool launchAtLoginEnabled_ = false;
    std::optional<std::string> loginItemMessage_;
    std::optional<std::string> criticalFailureMessage_;
    std::optional<std::string> captureHealthMessage_;
    std::optional<std::string> captureFailureMessage_;
    std::optional<Date> lastHealthyCaptureAt_;
    AppLanguage languageOverride_;
    Callback languageChanged_;
    bool showInDock_ = false;
    RetentionPeriod retentionPeriod_;
    SQLiteStore* store_ = nullptr;
    std::shared_ptr<DispatchQueue> storeQueue_;
    Callback showLogs_;
    Callback profileDeleted_;
};

}  // namespace tessarine
