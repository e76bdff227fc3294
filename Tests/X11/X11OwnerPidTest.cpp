// Who owns a window: the X-Resource answer first, the window's own pid claim
// only as a fallback that must name a live process of this machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {
namespace {

TEST(X11OwnerPidTest, TheServersAnswerFirstTheClaimOnlyFromThisMachine) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    // Above any pid_max Linux allows, so no process has it.
    const std::uint32_t noProcess = 0x7FFFFFF0;
    const std::uint32_t tooLarge =
        static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) + 1u;
    const struct {
        const char* what;
        std::optional<std::uint32_t> resource;
        std::optional<std::uint32_t> claim;
        std::optional<std::string> machine;
        std::optional<std::int32_t> owner;
    } cases[] = {
        {"server beats claim", 4242, self, "elsewhere", 4242},
        {"claim of this host", std::nullopt, self, "host", static_cast<std::int32_t>(self)},
        {"claim of this host, long name", std::nullopt, self, "host.example.org",
         static_cast<std::int32_t>(self)},
        {"claim without a machine", std::nullopt, self, std::nullopt,
         static_cast<std::int32_t>(self)},
        {"claim of another machine", std::nullopt, self, "elsewhere.example.org", std::nullopt},
        {"claim of no live process", std::nullopt, noProcess, "host", std::nullopt},
        {"claim of zero", std::nullopt, 0u, "host", std::nullopt},
        {"claim beyond pids", std::nullopt, tooLarge, "host", std::nullopt},
        {"server answer out of range", 0u, self, "host", static_cast<std::int32_t>(self)},
        {"nothing", std::nullopt, std::nullopt, "host", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11WindowQuery::ownerPid(c.resource, c.claim, c.machine, "host"), c.owner)
            << c.what;
    }
}

}  // namespace
}  // namespace tessarine
