/*
 * Checks SpaceTarget::resolve, which caps a saved Space number at the count available. It gives
 * nothing when no number was saved or when the count is zero or negative.
 */
#include <gtest/gtest.h>

#include "TessarineCore/Matching/SpaceTarget.h"

namespace tessarine {
namespace {

TEST(SpaceTargetTest, CapsAtTheLastSpaceAndSkipsUnknowns) {
    struct Case {
        std::optional<std::int64_t> saved;
        std::int64_t available;
        std::optional<std::int64_t> expected;
    };
    // Trace: 5 with 3 available resolves to 3, while 2 with 3 available stays 2.
    const Case cases[] = {
        {5, 3, 3},
        {2, 3, 2},
        {3, 3, 3},
        {2, 0, std::nullopt},
        {2, -1, std::nullopt},
        {std::nullopt, 4, std::nullopt},
        {0, 2, 0},  // below 1 passes through; the Space provider refuses it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpaceTarget::resolve(c.saved, c.available), c.expected)
            << "saved " << c.saved.value_or(-99) << ", available " << c.available;
    }
}

}  // namespace
}  // namespace tessarine
