// The log line composer: placeholders of the unified-log form replaced by
// typed arguments, everything else left as written.
#include "TessarineApp/Logging/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tessarine {
namespace {

using LogFormat::format;

TEST(LogFormatTest, SubstitutesEachPlaceholderFormWithItsArgument) {
    const std::string title = "Inbox - Mail";
    const std::int64_t profileId = 42;
    EXPECT_EQ(format("Rebuilt %{public}ld window observers", {7}), "Rebuilt 7 window observers");
    EXPECT_EQ(format("Failed to delete profile %{public}lld: %{public}s", {profileId, "locked"}),
              "Failed to delete profile 42: locked");
    EXPECT_EQ(format("AXObserverAddNotification incomplete for pid %{public}d "
                     "(moved=%{public}d resized=%{public}d)",
                     {812, -25207, 0}),
              "AXObserverAddNotification incomplete for pid 812 (moved=-25207 resized=0)");
    EXPECT_EQ(format("moveWindow to space %{public}ld (id %{public}llu): returned %{public}d",
                     {2, std::numeric_limits<std::uint64_t>::max(), 0}),
              "moveWindow to space 2 (id 18446744073709551615): returned 0");
    EXPECT_EQ(format("window %{public}@ and %s", {title, std::string_view("plain")}),
              "window Inbox - Mail and plain");
    EXPECT_EQ(format("min %{public}lld", {std::numeric_limits<std::int64_t>::min()}),
              "min -9223372036854775808");
}

TEST(LogFormatTest, ArgumentTextIsNeverInterpreted) {
    // A window title full of conversions is data: it lands in the line as is.
    EXPECT_EQ(format("title %{public}s done", {"%s%n%@ %{public}d %%"}),
              "title %s%n%@ %{public}d %% done");
}

TEST(LogFormatTest, PercentSignsAndStrayConversions) {
    EXPECT_EQ(format("100%% of %{public}ld", {3}), "100% of 3");
    // Only literals reach the composer, but a runtime text with a stray '%'
    // keeps it rather than consuming an argument.
    EXPECT_EQ(format(std::string_view("50% done %{public}d"), {1}), "50% done 1");
    EXPECT_EQ(format(std::string_view("bad %{public"), {1}), "bad %{public");
}

TEST(LogFormatTest, MissingArgumentsStayVisibleAndSurplusOnesAreDropped) {
    EXPECT_EQ(format("a=%{public}d b=%{public}s", {1}), "a=1 b=%{public}s");
    EXPECT_EQ(format("no placeholders", {1, "x"}), "no placeholders");
}

TEST(LogFormatTest, PrivateValuesAreRedacted) {
    EXPECT_EQ(format("title %{private}@ pid %{public}d", {"secret", 5}), "title <private> pid 5");
    EXPECT_EQ(format("%{private, mask.hash}s", {"secret"}), "<private>");
}

TEST(LogFormatTest, NumbersBooleansAndNull) {
    EXPECT_EQ(format("%{public}x %{public}X", {255, 255u}), "ff FF");
    EXPECT_EQ(format("%{public}.2f %{public}f %{public}g", {1.005, 0.5, 0.25}),
              "1.00 0.500000 0.25");
    EXPECT_EQ(format("%{public}d %{public}s", {true, false}), "1 false");
    EXPECT_EQ(format("%{public}s", {static_cast<const char*>(nullptr)}), "(null)");
}

TEST(LogFormatTest, RecognisesOnlyWellFormedPlaceholders) {
    // Evaluated at compile time for every format handed to a logger.
    static_assert(LogFormat::isWellFormed("Pruned %{public}ld stale profile(s)"));
    EXPECT_TRUE(LogFormat::isWellFormed("%% %{public}s %{private}@ %.1f %hhd %zu"));
    for (const char* malformed : {"50% done", "%n", "%{public", "%5d", "trailing %", "%{public}"}) {
        EXPECT_FALSE(LogFormat::isWellFormed(malformed)) << malformed;
    }
}

}  // namespace
}  // namespace tessarine
