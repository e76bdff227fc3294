// A simulated desktop with one real display, a profile store seeded behind
// the delegate's back and a delegate launched on it, for end-to-end tests of
// start-up and restore orchestration in virtual time.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/StoreTestSupport.h"
#include "Support/QtTestApplication.h"
#include "Support/SimDesktopFixture.h"
#include "TessarineApp/Delegate/AppDelegate.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Delegate/StatusItem.h"
#include "TessarineApp/Displays/LiveDisplayInfoProvider.h"
#include "TessarineCore/Fingerprint/MonitorFingerprint.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

class AppDelegateFixture : public SimDesktopFixture {
  protected:
    AppDelegateFixture() {
        testing::qtTestApplication();
        desktop.setDisplays({studioDisplay()}, false);
    }
    ~AppDelegateFixture() override {
        delegate.reset();
        desktop.runUntilIdle();
    }

    static SimDisplay studioDisplay() {
        SimDisplay display = SimDisplay::make(1, Rect{0, 0, 2560, 1440}, 1552, 40994, 7);
        display.name = "Studio";
        display.spaces = {11, 12};
        return display;
    }
    static SimDisplay sideDisplay(double originX) {
        SimDisplay display = SimDisplay::make(2, Rect{originX, 0, 1920, 1080}, 4268, 1);
        display.name = "Side";
        display.spaces = {21};
        return display;
    }

    std::string currentFingerprint() {
        return MonitorFingerprint::compute(
            LiveDisplayInfoProvider::currentDisplays(platform.displays));
    }
    std::filesystem::path storePath() { return desktop.dataFolder() / "Tessarine" / "profiles.db"; }

    // What a restore of `fingerprint` earlier in this session, with nothing
    // happening to the displays since, leaves in the user defaults: a launch
    // now finds the displays unchanged.
    void rememberLastRestore(const std::string& fingerprint) {
        const DisplayConfigurationStamp stamp = platform.displays.configurationStamp();
        platform.userDefaults.setString(AppDelegate::kLastAppliedFingerprintKey, fingerprint);
        platform.userDefaults.setString(AppDelegate::kLastAppliedDisplaySessionKey, stamp.session);
        platform.userDefaults.setString(AppDelegate::kLastAppliedDisplayConfigurationKey,
                                        stamp.configuration);
    }

    struct SavedWindow {
        std::string bundleId;
        std::int64_t windowIndex = 0;
        Rect frame;
    };
    // Records a profile with its windows in the store file, as an earlier run
    // would have left it.
    void seedProfile(const std::string& fingerprint, const std::vector<SavedWindow>& windows) {
        std::filesystem::create_directories(storePath().parent_path());
        SQLiteStore store(storePath().string());
        const Profile profile = store.upsertProfile(fingerprint, "");
        for (const SavedWindow& window : windows) {
            WindowStateInput input;
            input.bundleId = window.bundleId;
            input.windowIndex = window.windowIndex;
            input.frame = window.frame;
            store.saveWindowState(profile.id, input);
        }
    }
    // Sets when a stored profile was last used (seconds since 1970).
    void ageProfile(const std::string& fingerprint, double lastUsedAt) {
        testing::RawDatabase raw(storePath().string());
        raw.exec("UPDATE profiles SET last_used_at = " + std::to_string(lastUsedAt) +
                 " WHERE fingerprint = '" + fingerprint + "'");
    }

    // An application with one standard window, present before launch (no
    // notification, so capture records nothing for it).
    SimWindowId addAppWithWindow(std::int32_t pid, const std::string& bundleId, Rect frame) {
        addApp(pid, bundleId);
        return addWindow(pid, frame);
    }

    // `trayProbe` stands for the desktop's answer whether a system tray is
    // there (by default it always is).
    void launch(std::function<bool()> trayProbe = nullptr) {
        delegate = std::make_unique<AppDelegate>(platform);
        if (trayProbe) {
            delegate->setTrayProbe(std::move(trayProbe));
        }
        delegate->applicationDidFinishLaunching();
        desktop.runUntilIdle();
    }

    std::vector<std::string> lines(std::string_view category) {
        return desktop.log().messages(category);
    }
    std::size_t countLines(std::string_view category, std::string_view prefix) {
        const auto all = lines(category);
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
    bool hasLine(std::string_view category, std::string_view line) {
        const auto all = lines(category);
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    AppState& state() { return *delegate->appState(); }
    const std::string& statusTitle() { return delegate->statusItem()->title(); }

    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace tessarine
