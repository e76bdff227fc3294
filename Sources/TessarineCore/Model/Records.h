// The value records shared by the core, the runtime and the settings: profiles,
// saved and live windows, displays, screens and running applications.
//
// Every frame is in window coordinates: points, origin at the top-left corner
// of the first screen, y growing downward. Display origins are not in that
// space; they only tell arrangements apart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TessarineCore/Model/CanonicalText.h"
#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

using RowId = std::int64_t;

inline bool sameOptionalText(const std::optional<std::string>& a,
                             const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || sameText(*a, *b);
}

// One recorded display configuration (a row of `profiles`).
struct Profile {
    RowId id = 0;
    std::string fingerprint;
    std::string name;  // empty when the user gave none
    Date createdAt;
    Date lastUsedAt;
    bool pinned = false;

    friend bool operator==(const Profile& a, const Profile& b) {
        return a.id == b.id && sameText(a.fingerprint, b.fingerprint) && sameText(a.name, b.name) &&
               a.createdAt == b.createdAt && a.lastUsedAt == b.lastUsedAt && a.pinned == b.pinned;
    }
};

// A profile as the settings list it: with how many windows and how many
// applications (distinct bundle identifiers) it holds.
struct ProfileSummary {
    Profile profile;
    std::int64_t windowCount = 0;
    std::int64_t applicationCount = 0;
    friend bool operator==(const ProfileSummary&, const ProfileSummary&) = default;
};

// One saved window (a row of `windows`). Only the store builds these from
// stored rows; other code reads them.
struct WindowState {
    RowId id = 0;
    RowId profileId = 0;
    std::string bundleId;
    std::int64_t windowIndex = 0;
    std::optional<std::string> titleHint;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::int64_t displayIndex = 0;
    std::optional<std::int64_t> spaceIndex;

    Rect frame() const { return Rect{x, y, width, height}; }

    friend bool operator==(const WindowState& a, const WindowState& b) {
        return a.id == b.id && a.profileId == b.profileId && sameText(a.bundleId, b.bundleId) &&
               a.windowIndex == b.windowIndex && sameOptionalText(a.titleHint, b.titleHint) &&
               a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
               a.displayIndex == b.displayIndex && a.spaceIndex == b.spaceIndex;
    }
};

// What capture hands the store to save one window. Not comparable.
struct WindowStateInput {
    std::string bundleId;
    std::int64_t windowIndex = 0;
    std::optional<std::string> titleHint;
    Rect frame;
    std::int64_t displayIndex = 0;
    std::optional<std::int64_t> spaceIndex;  // absent keeps the stored index
};

// One connected display as seen now.
struct DisplayInfo {
    std::string identity;
    std::string name;
    std::int64_t widthPixels = 0;
    std::int64_t heightPixels = 0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;

    // The identity of the system's placeholder display (vendor 1970170734,
    // model 1986622068, serial 0).
    static constexpr const char* placeholderIdentity = "1970170734-1986622068";

    bool isPlaceholder() const { return identity == placeholderIdentity; }

    // True when no real display is attached: every display is a placeholder
    // (an empty list included).
    static bool isHeadless(const std::vector<DisplayInfo>& displays) {
        for (const DisplayInfo& display : displays) {
            if (!display.isPlaceholder()) {
                return false;
            }
        }
        return true;
    }

    friend bool operator==(const DisplayInfo& a, const DisplayInfo& b) {
        return sameText(a.identity, b.identity) && sameText(a.name, b.name) &&
               a.widthPixels == b.widthPixels && a.heightPixels == b.heightPixels &&
               a.originX == b.originX && a.originY == b.originY;
    }
};

// One stored display of a profile (a row of `displays`).
struct DisplayConfig {
    RowId id = 0;
    RowId profileId = 0;
    std::string displayIdentity;
    std::string name;
    std::int64_t resolutionWidth = 0;
    std::int64_t resolutionHeight = 0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    std::int64_t rotation = 0;

    friend bool operator==(const DisplayConfig& a, const DisplayConfig& b) {
        return a.id == b.id && a.profileId == b.profileId &&
               sameText(a.displayIdentity, b.displayIdentity) && sameText(a.name, b.name) &&
               a.resolutionWidth == b.resolutionWidth && a.resolutionHeight == b.resolutionHeight &&
               a.originX == b.originX && a.originY == b.originY && a.rotation == b.rotation;
    }
};

// What the runtime hands the store to save one display. Not comparable.
struct DisplayConfigInput {
    std::string displayIdentity;
    std::string name;
    Size resolution;
    Point origin;
    std::int64_t rotation = 0;
};

// One live window as the window provider reports it.
struct ObservedWindow {
    std::string bundleId;
    std::int64_t windowIndex = 0;
    std::optional<std::string> title;  // absent when it cannot be read
    std::optional<Rect> frame;         // absent when position or size cannot be read

    friend bool operator==(const ObservedWindow& a, const ObservedWindow& b) {
        return sameText(a.bundleId, b.bundleId) && a.windowIndex == b.windowIndex &&
               sameOptionalText(a.title, b.title) && a.frame == b.frame;
    }
};

// One running application.
struct RunningAppInfo {
    std::string bundleId;
    std::int32_t processId = 0;

    friend bool operator==(const RunningAppInfo& a, const RunningAppInfo& b) {
        return sameText(a.bundleId, b.bundleId) && a.processId == b.processId;
    }
};

// One screen, in window coordinates.
struct ScreenArea {
    Rect frame;
    Rect visibleFrame;  // without the panels and docks that reserve space
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

}  // namespace tessarine

template <>
struct std::hash<tessarine::DisplayInfo> {
    std::size_t operator()(const tessarine::DisplayInfo& d) const {
        const tessarine::CanonicalTextHash textHash;
        std::size_t h = textHash(d.identity);
        const auto mix = [&h](std::size_t v) {
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        mix(textHash(d.name));
        mix(std::hash<std::int64_t>{}(d.widthPixels));
        mix(std::hash<std::int64_t>{}(d.heightPixels));
        mix(std::hash<std::int64_t>{}(d.originX));
        mix(std::hash<std::int64_t>{}(d.originY));
        return h;
    }
};
