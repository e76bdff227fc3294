// Scripted resources: the resource bundle folder, the preferred languages and
// the application data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Resources.h"

namespace tessarine {

class SimResources final : public Resources {
  public:
    explicit SimResources(std::filesystem::path applicationSupport)
        : applicationSupport(std::move(applicationSupport)) {}

    // The scripted folder when set; otherwise the bundle looked up from the
    // test executable's folder, as a real run looks it up.
    std::optional<std::filesystem::path> resourceBundle(std::string_view name) override;
    std::vector<std::string> preferredLanguages() override { return languages; }
    std::optional<std::filesystem::path> applicationSupportDirectory() override {
        return applicationSupport;
    }

    // Scripting. An inner none: no bundle found.
    std::optional<std::optional<std::filesystem::path>> bundleOverride;
    std::vector<std::string> languages{"en-US"};
    std::optional<std::filesystem::path> applicationSupport;
};

}  // namespace tessarine
