// A GoogleTest fixture holding a fresh simulated desktop whose platform is
// installed as the process's platform, so the runtime's stateless helpers
// (loggers included) reach the same desktop as the objects under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Sim/SimDesktop.h"
#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine {

class SimDesktopFixture : public ::testing::Test {
  protected:
    SimDesktopFixture() { AppEnvironment::install(platform); }
    ~SimDesktopFixture() override { AppEnvironment::uninstall(); }

    // Adds a running application silently (as one that ran before the test).
    // The reference is valid until the next application is added.
    SimApplication& addApp(std::int32_t pid, std::optional<std::string> bundleId,
                           ActivationPolicy policy = ActivationPolicy::regular) {
        SimApplication app;
        app.info.bundleIdentifier = std::move(bundleId);
        app.info.processIdentifier = pid;
        app.info.activationPolicy = policy;
        desktop.addApplication(app);
        return *desktop.application(pid);
    }

    // Adds a standard window with that frame (and title, when given), silently.
    SimWindowId addWindow(std::int32_t pid, Rect frame,
                          std::optional<std::string> title = std::nullopt) {
        SimWindow window;
        window.frame = frame;
        window.title = std::move(title);
        return desktop.addWindow(pid, std::move(window), false);
    }

    SimDesktop desktop;
    // Declared after the desktop: it refers to the desktop's facilities.
    Platform platform = desktop.platform();
};

}  // namespace tessarine
