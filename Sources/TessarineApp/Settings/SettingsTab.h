// The four tabs of the settings window, in sidebar order. The selection is
// never persisted: it lives in AppState for the life of the process.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessarine {

enum class SettingsTab { general, profiles, status, limitations };

namespace SettingsTabs {

// The sidebar order.
inline constexpr std::array<SettingsTab, 4> allCases = {
    SettingsTab::general, SettingsTab::profiles, SettingsTab::status, SettingsTab::limitations};

// "general", "profiles", "status", "limitations": also the tab's identity.
constexpr std::string_view rawValue(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return "general";
        case SettingsTab::profiles:
            return "profiles";
        case SettingsTab::status:
            return "status";
        case SettingsTab::limitations:
            return "limitations";
    }
    return "general";
}

// The tab whose raw value equals `text` exactly (letter case counts).
constexpr std::optional<SettingsTab> fromRawValue(std::string_view text) {
    for (const SettingsTab tab : allCases) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

}  // namespace SettingsTabs
}  // namespace tessarine
