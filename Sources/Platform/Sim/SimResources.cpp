// SimResources: scripted answers, or the real bundle search.
#include "Platform/Sim/SimResources.h"

#include "Platform/ResourceBundleLocator.h"

namespace tessarine {

std::optional<std::filesystem::path> SimResources::resourceBundle(std::string_view name) {
    if (bundleOverride) {
        return *bundleOverride;
    }
    const auto executableDir = ResourceBundleLocator::executableDirectory();
    if (!executableDir) {
        return std::nullopt;
    }
    // Only the folders of the build or install tree: a test must not pick up
    // a bundle installed on the machine.
    return ResourceBundleLocator::locate(*executableDir, std::string_view(":"), name);
}

}  // namespace tessarine
