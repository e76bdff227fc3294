/*
 * Pins MonitorFingerprint::compute, which turns the display arrangement into a fingerprint of 64
 * lowercase hex digits. The input lists each display's identity, size and origin relative to the
 * smallest x and smallest y over all displays. Displays are sorted by origin x, then y, and
 * displays with the same origin keep their input order. Names play no part, and identities that
 * are canonically equal Unicode give the same fingerprint.
 */
#include <gtest/gtest.h>

#include <limits>

#include "TessarineCore/Fingerprint/MonitorFingerprint.h"

namespace tessarine {
namespace {

// The name defaults to empty because the fingerprint ignores it.
DisplayInfo display(std::string identity, std::int64_t width, std::int64_t height, std::int64_t x,
                    std::int64_t y, std::string name = "") {
    return DisplayInfo{std::move(identity), std::move(name), width, height, x, y};
}

// Digests computed independently of libcrypto (Python hashlib).
TEST(MonitorFingerprintTest, HashesTheCanonicalDescription) {
    EXPECT_EQ(MonitorFingerprint::compute({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Text "res:640x480|640x480|0,120;builtin|800x600|640,0": the display
    // without identity sorts first, and minX and minY come from different
    // displays.
    EXPECT_EQ(MonitorFingerprint::compute(
                  {display("builtin", 800, 600, 0, 0), display("", 640, 480, -640, 120)}),
              "d48bf4282bd4008e4382fd25c14353e0da183057e32969582ca60ad2dbc89ec7");
}

// The second call shifts both displays by (+100,-50) and renames one; the relative offset stays
// (1512,-300), so the fingerprint is unchanged.
TEST(MonitorFingerprintTest, IgnoresAbsolutePositionNamesAndListingOrder) {
    const std::vector<DisplayInfo> base = {display("builtin", 1512, 982, 0, 0, "Built-in"),
                                           display("1552-41001-7", 2560, 1440, 1512, -300, "LG")};
    const std::string expected = MonitorFingerprint::compute(base);
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), std::string::npos);

    EXPECT_EQ(MonitorFingerprint::compute({base[1], base[0]}), expected);
    EXPECT_EQ(MonitorFingerprint::compute({display("builtin", 1512, 982, 100, -50, "Renamed"),
                                           display("1552-41001-7", 2560, 1440, 1612, -350)}),
              expected);
    // Moving one display against the other is another arrangement.
    EXPECT_NE(MonitorFingerprint::compute({base[0], display("1552-41001-7", 2560, 1440, 1512, 0)}),
              expected);
}

// The two displays share x 0 and differ only in y, so ordering by y makes listing order
// irrelevant.
TEST(MonitorFingerprintTest, SortsByOriginYWithinEqualOriginX) {
    const DisplayInfo upper = display("a", 800, 600, 0, -600);
    const DisplayInfo lower = display("b", 800, 600, 0, 0);
    EXPECT_EQ(MonitorFingerprint::compute({lower, upper}),
              MonitorFingerprint::compute({upper, lower}));
}

// The two displays share an origin, so only input order separates them and swapping them changes
// the fingerprint.
TEST(MonitorFingerprintTest, DisplaysSharingAnOriginKeepTheirInputOrder) {
    const DisplayInfo first = display("a", 800, 600, 0, 0);
    const DisplayInfo mirror = display("b", 800, 600, 0, 0);
    EXPECT_NE(MonitorFingerprint::compute({first, mirror}),
              MonitorFingerprint::compute({mirror, first}));
}

TEST(MonitorFingerprintTest, EmptyIdentityDiffersFromAnIdentityWithTheSameGeometry) {
    EXPECT_NE(MonitorFingerprint::compute({display("", 800, 600, 0, 0)}),
              MonitorFingerprint::compute({display("builtin", 800, 600, 0, 0)}));
}

TEST(MonitorFingerprintTest, CanonicallyEqualIdentitiesGiveTheSameFingerprint) {
    // Composed and decomposed é must reach the fingerprint as the same identity.
    EXPECT_EQ(MonitorFingerprint::compute({display("caf\xC3\xA9", 800, 600, 0, 0)}),
              MonitorFingerprint::compute({display("cafe\xCC\x81", 800, 600, 0, 0)}));
}

// Trace: minX and minY are both the int64 minimum, so a sits at (0, max-min) and b at (max-min,
// 0). max-min is 2^64-1, which exceeds int64 and must come out exact.
TEST(MonitorFingerprintTest, RelativeOriginsAreExactAcrossTheWholeIntegerRange) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // Text "a|1x1|0,18446744073709551615;b|1x1|18446744073709551615,0".
    EXPECT_EQ(MonitorFingerprint::compute(
                  {display("b", 1, 1, highest, lowest), display("a", 1, 1, lowest, highest)}),
              "9cc4cecbb791340c7da3cd43448aad63ef1069e3a1e7317294c3312b4b67eccf");
}

}  // namespace
}  // namespace tessarine
