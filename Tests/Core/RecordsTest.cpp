/*
 * Checks model value types: headless detection over display lists, equality and hashing of
 * DisplayInfo and ObservedWindow, text comparison that treats canonically equal UTF-8 as equal but
 * compares ill-formed input byte for byte, and the window key format.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "TessarineCore/Model/Records.h"
#include "TessarineCore/Model/WindowKey.h"

namespace tessarine {
namespace {

DisplayInfo display(std::string identity) {
    return DisplayInfo{std::move(identity), "", 800, 600, 0, 0};
}

// An empty list counts as headless, while one real display beside a placeholder is enough to make
// the list not headless.
TEST(DisplayInfoTest, HeadlessOnlyWhenEveryDisplayIsAPlaceholder) {
    EXPECT_TRUE(DisplayInfo::isHeadless({}));
    EXPECT_TRUE(DisplayInfo::isHeadless({display(DisplayInfo::placeholderIdentity)}));
    EXPECT_FALSE(
        DisplayInfo::isHeadless({display(DisplayInfo::placeholderIdentity), display("builtin")}));
    EXPECT_FALSE(display("x1970170734-1986622068").isPlaceholder());
}

TEST(DisplayInfoTest, NameTakesPartInEquality) {
    DisplayInfo a = display("builtin");
    DisplayInfo b = a;
    b.name = "Other";
    EXPECT_NE(a, b);
    // Equal copies must hash alike for DisplayInfo to work as an unordered-container key.
    EXPECT_EQ(std::hash<DisplayInfo>{}(a), std::hash<DisplayInfo>{}(DisplayInfo(a)));
}

TEST(ObservedWindowTest, AbsentFrameEqualsOnlyAbsent) {
    ObservedWindow withFrame{"app", 0, "t", Rect{0, 0, 10, 10}};
    ObservedWindow without{"app", 0, "t", std::nullopt};
    EXPECT_NE(withFrame, without);
    EXPECT_EQ(without, (ObservedWindow{"app", 0, "t", std::nullopt}));
}

TEST(CanonicalTextTest, ComposedAndDecomposedAccentsAreTheSameText) {
    const std::string composed = "caf\xC3\xA9";     // é as one code point
    const std::string decomposed = "cafe\xCC\x81";  // e + combining acute
    EXPECT_TRUE(sameText(composed, decomposed));
    EXPECT_EQ((ObservedWindow{"a", 0, composed, {}}), (ObservedWindow{"a", 0, decomposed, {}}));
    // The set's hash and equality both work on canonical text, so the decomposed spelling finds
    // the composed key.
    std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual> keys{composed};
    EXPECT_TRUE(keys.contains(decomposed));
    EXPECT_FALSE(sameText("cafe", composed));
}

TEST(CanonicalTextTest, IllFormedUtf8IsComparedByItsBytes) {
    // Latin-1 titles "café" and "cafè", an overlong "/", a lone surrogate.
    const std::string illFormed[] = {"caf\xE9", "caf\xE8", "\xC0\xAF", "\xED\xA0\x80"};
    for (const std::string& a : illFormed) {
        // canonicalText returns ill-formed input unchanged, so sameText falls back to plain byte
        // equality for it.
        EXPECT_EQ(canonicalText(a), a);
        for (const std::string& b : illFormed) {
            EXPECT_EQ(sameText(a, b), a == b) << a << " vs " << b;
        }
    }
}

TEST(WindowKeyTest, DecimalIndexAfterHash) {
    // The index follows "#" in plain decimal with no padding.
    EXPECT_EQ(windowKey("com.example.app", 0), "com.example.app#0");
    EXPECT_EQ(windowKey("com.example.app", 10), "com.example.app#10");
}

}  // namespace
}  // namespace tessarine
