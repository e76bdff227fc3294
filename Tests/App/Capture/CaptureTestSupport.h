// A simulated desktop with a real profile store and the accessibility window
// provider, ready to build a capture engine and a watchdog on, plus helpers
// that read what capture wrote and logged.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Sim/SimUnifiedLog.h"
#include "Support/SimDesktopFixture.h"
#include "TessarineApp/Accessibility/AXWindowSystemProvider.h"
#include "TessarineApp/Capture/CaptureEngine.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

// A log line with its level, as the log window would show it.
using LevelledLine = std::pair<OSLogEntryLevel, std::string>;

// The lines of one category of the log, in order.
inline std::vector<LevelledLine> levelledLines(const SimUnifiedLog& log,
                                               std::string_view category) {
    std::vector<LevelledLine> result;
    for (const OSLogEntry& entry : log.entries()) {
        if (entry.category == category) {
            result.emplace_back(static_cast<OSLogEntryLevel>(entry.level), entry.message);
        }
    }
    return result;
}

// A second simulated desktop with its own profile store and window provider,
// for table cases that each need a desktop prepared before capture starts.
// Installs its platform on construction; the test installs its own again when
// done with it. Declare engines and watchdogs after it: they refer to it.
struct LocalCaptureDesktop {
    LocalCaptureDesktop() { AppEnvironment::install(platform); }

    std::shared_ptr<CaptureEngine> makeEngine() {
        return CaptureEngine::create(store, windowSystem, nullptr, platform.accessibility,
                                     platform.workspace, platform.dispatch, platform.clock);
    }

    SimDesktop desktop;
    Platform platform = desktop.platform();
    SQLiteStore store{(desktop.dataFolder() / "profiles.db").string()};
    AXWindowSystemProvider windowSystem{desktop.accessibility(), desktop.workspace()};
};

class CaptureFixture : public SimDesktopFixture {
  protected:
    static constexpr const char* fingerprint = "fingerprint-A";

    CaptureFixture()
        : databasePath((desktop.dataFolder() / "profiles.db").string()),
          store(databasePath),
          windowSystem(desktop.accessibility(), desktop.workspace()) {}

    std::shared_ptr<CaptureEngine> makeEngine(SpaceProviding* spaceProvider = nullptr) {
        return CaptureEngine::create(store, windowSystem, spaceProvider, platform.accessibility,
                                     platform.workspace, platform.dispatch, platform.clock);
    }

    // Makes the engine, starts it for the profile and lets the start settle.
    void startEngine(SpaceProviding* spaceProvider = nullptr) {
        engine = makeEngine(spaceProvider);
        engine->start(fingerprint);
        desktop.runUntilIdle();
    }

    // The stored row of a window of the profile, if any.
    std::optional<WindowState> savedWindow(const std::string& bundleId, std::int64_t index,
                                           const std::string& profileFingerprint = fingerprint) {
        const std::optional<Profile> profile = store.profile(profileFingerprint);
        if (!profile) {
            return std::nullopt;
        }
        return store.windowState(profile->id, bundleId, index);
    }

    std::optional<Rect> savedFrame(const std::string& bundleId, std::int64_t index,
                                   const std::string& profileFingerprint = fingerprint) {
        const auto state = savedWindow(bundleId, index, profileFingerprint);
        return state ? std::optional<Rect>(state->frame()) : std::nullopt;
    }

    std::vector<std::string> lines(const char* category) {
        return desktop.log().messages(category);
    }

    // How many lines of the category start with `prefix`.
    std::size_t countLines(const char* category, const std::string& prefix) {
        std::size_t count = 0;
        for (const std::string& line : lines(category)) {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::string databasePath;
    SQLiteStore store;
    AXWindowSystemProvider windowSystem;
    std::shared_ptr<CaptureEngine> engine;
};

}  // namespace tessarine
