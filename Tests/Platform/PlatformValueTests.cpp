// PlatformValue: the type checks and typed reads that callers' "not an array",
// "not a number" branches rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/PlatformValue.h"

namespace tessarine {
namespace {

// Each typed read gives an empty optional, or nullptr for the container reads, when the value
// holds another type. The one conversion allowed is integer to double: 42 reads back as 42.0,
// while the real 2.5 gives no int64 and a Boolean gives no integer.
TEST(PlatformValueTest, TypedReadsAnswerOnlyForTheirOwnType) {
    const PlatformValue text = PlatformValue::string("42");
    const PlatformValue number = PlatformValue::integer(42);
    const PlatformValue real = PlatformValue::real(2.5);
    const PlatformValue flag = PlatformValue::boolean(true);
    // A default-constructed value is null, which is neither a number nor a dictionary, so find
    // answers nullptr.
    const PlatformValue null;

    EXPECT_FALSE(text.int64Value());
    EXPECT_FALSE(text.doubleValue());
    EXPECT_FALSE(number.stringValue());
    EXPECT_FALSE(flag.int64Value()) << "a Boolean is not a number";
    EXPECT_FALSE(number.boolValue());
    EXPECT_FALSE(real.int64Value()) << "a real is not silently truncated";
    EXPECT_EQ(real.doubleValue(), 2.5);
    EXPECT_EQ(number.doubleValue(), 42.0);
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isNumber());
    EXPECT_EQ(null.find("key"), nullptr);
    EXPECT_EQ(text.arrayValue(), nullptr);
    EXPECT_EQ(text.dictionaryValue(), nullptr);
}

// Each int64 is checked against the int32 and uint32 limits rather than cast, so a read that would
// wrap or change sign reports no value.
TEST(PlatformValueTest, IntegerReadsRespectTheTargetRange) {
    struct Case {
        std::int64_t value;
        bool fitsInt32;
        bool fitsUInt32;
    };
    // Boundaries on both sides: INT32_MAX + 1 fits only uint32, UINT32_MAX + 1 fits neither, and
    // -1 and INT32_MIN fit only int32 because a negative number has no unsigned reading.
    const Case cases[] = {
        {0, true, true},
        {-1, true, false},
        {std::numeric_limits<std::int32_t>::max(), true, true},
        {std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, false, true},
        {std::numeric_limits<std::uint32_t>::max(), false, true},
        {std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1, false, false},
        {std::numeric_limits<std::int32_t>::min(), true, false},
    };
    for (const Case& c : cases) {
        const PlatformValue value = PlatformValue::integer(c.value);
        EXPECT_EQ(value.int32Value().has_value(), c.fitsInt32) << c.value;
        EXPECT_EQ(value.uint32Value().has_value(), c.fitsUInt32) << c.value;
    }
    // This id has its top bit set, so as an int64 it would be negative; the uint64 round trip
    // through unsignedInteger shows the full unsigned width is kept.
    const std::uint64_t spaceId = 0xFEDC'BA98'7654'3210ULL;
    EXPECT_EQ(PlatformValue::unsignedInteger(spaceId).uint64Value(), spaceId);
}

// AXValueCreate returns an optional that is empty for non-finite input. The value it creates
// remembers whether it wraps a Point or a Size, so reading it as the other kind yields nothing.
TEST(PlatformValueTest, AccessibilityValuesKeepPointsAndSizesApart) {
    const auto point = PlatformValue::AXValueCreate(Point{-1440.5, 25});
    const auto size = PlatformValue::AXValueCreate(Size{800, 600});
    ASSERT_TRUE(point && size);
    EXPECT_TRUE(point->isAXValue());
    EXPECT_TRUE(size->isAXValue());
    EXPECT_EQ(point->axPointValue(), (Point{-1440.5, 25}));
    EXPECT_FALSE(point->axSizeValue());
    EXPECT_FALSE(size->axPointValue());
    EXPECT_FALSE(PlatformValue::real(3).isAXValue());
    // No window can take a coordinate that is not finite.
    EXPECT_FALSE(PlatformValue::AXValueCreate(Point{std::nan(""), 0}));
    EXPECT_FALSE(PlatformValue::AXValueCreate(Size{1, std::numeric_limits<double>::infinity()}));
}

// elementArray succeeds only when every entry is an element, so a single string entry makes the
// whole read fail. An empty array yields an empty vector rather than no value.
TEST(PlatformValueTest, ContainersCompareByContentAndCheckTheirEntries) {
    const auto element = AXUIElement::window(7, 0x400001);
    const PlatformValue elements = PlatformValue::array({PlatformValue::element(element)});
    const PlatformValue mixed =
        PlatformValue::array({PlatformValue::element(element), PlatformValue::string("x")});
    EXPECT_EQ(elements.elementArray(), (std::vector<AXUIElement>{element}));
    EXPECT_FALSE(mixed.elementArray());
    EXPECT_EQ(PlatformValue::array({}).elementArray(), std::vector<AXUIElement>{});
    EXPECT_FALSE(PlatformValue::string("x").elementArray());

    const PlatformValue numbers =
        PlatformValue::array({PlatformValue::integer(1), PlatformValue::real(2)});
    EXPECT_TRUE(numbers.isArrayOfNumbers());
    // isArrayOfNumbers accepts a mix of integers and reals, while isArrayOf asks for one exact
    // type, so the real 2 fails the integer check.
    EXPECT_FALSE(numbers.isArrayOf(PlatformValue::Type::integer));
    EXPECT_FALSE(mixed.isArrayOfNumbers());
    EXPECT_FALSE(PlatformValue::integer(1).isArrayOfNumbers());

    const auto bounds = [](double x) {
        return PlatformValue::dictionary(
            {{"X", PlatformValue::real(x)}, {"Nested", PlatformValue::array({})}});
    };
    // Dictionaries compare by content, nested arrays included. Integer 1 and real 1 are unequal,
    // so equality also compares the stored type.
    EXPECT_EQ(bounds(1), bounds(1));
    EXPECT_NE(bounds(1), bounds(2));
    EXPECT_NE(PlatformValue::integer(1), PlatformValue::real(1));
    EXPECT_EQ(bounds(1).find("X")->doubleValue(), 1);
    EXPECT_EQ(bounds(1).find("Y"), nullptr);

    // An application value returns the whole RunningApplication it was made from, and an element
    // value gives no application.
    RunningApplication app;
    app.bundleIdentifier = "org.example";
    app.processIdentifier = 3;
    EXPECT_EQ(PlatformValue::application(app).applicationValue(), app);
    EXPECT_FALSE(PlatformValue::element(element).applicationValue());
}

}  // namespace
}  // namespace tessarine
