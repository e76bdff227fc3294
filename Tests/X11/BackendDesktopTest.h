// Fixture base for tests that run the X11 backend on the private test desktop:
// one desktop and one backend per test, and optionally the backend's platform
// installed as the runtime's.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/X11/X11Desktop.h"
#include "TestDesktop.h"

namespace tessarine::test {

// The entry of `window` in a window list the backend gave (it lives as long
// as `list`); null when the list is no array or omits the window.
const PlatformValue* listedWindow(const PlatformValue& list, std::int64_t window);

// Skips like DesktopTest when Xorg is missing. The backend keeps its files in
// the desktop's private folder. Test thread only.
class BackendDesktopTest : public DesktopTest {
  protected:
    void SetUp() override;
    // Uninstalls the platform, then closes the backend and the desktop.
    void TearDown() override;

    // Installs a copy of `facilities` as the runtime's platform until
    // uninstallPlatform() or TearDown. Whatever it refers to (the backend, a
    // wrapper of the test's own) must outlive that.
    void installPlatform(const Platform& facilities);
    void uninstallPlatform();

    // The frame the backend reads through Accessibility, as capture reads it;
    // none when either attribute cannot be read.
    std::optional<Rect> axFrame(const AXUIElement& window);
    // The application's "AXWindows" as the backend lists them, with none for
    // a closed window's kept place; empty when the list cannot be read.
    std::vector<std::optional<AXUIElement>> windowSlotsOf(std::int32_t application);
    // The windows of that list, kept places left out.
    std::vector<AXUIElement> windowsOf(std::int32_t application);

    std::unique_ptr<X11Desktop> backend;
    std::unique_ptr<Platform> platform;
};

}  // namespace tessarine::test
