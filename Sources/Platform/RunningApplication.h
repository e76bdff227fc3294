// A running application as the workspace reports it: the value that
// application lists and launch notifications carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessarine {

// How much user interface an application may show. `regular` has a Dock icon
// (a taskbar entry on Linux), `accessory` lives in the status area only,
// `prohibited` may show no user interface at all.
enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
    // Absent for a process without a bundle identifier (on X11: no WM_CLASS).
    std::optional<std::string> bundleIdentifier;
    std::int32_t processIdentifier = 0;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // The name the desktop shows for the application, when it has one.
    std::optional<std::string> localizedName;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

}  // namespace tessarine
