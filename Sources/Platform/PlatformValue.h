// The one value type exchanged with the platform: numbers, texts, dates,
// arrays, dictionaries, accessibility point and size values, element handles
// and running applications. Callers check the type before they read, so every
// "not an array" or "not a number" branch is real and testable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/AXUIElement.h"
#include "Platform/RunningApplication.h"
#include "TessarineCore/Model/Date.h"
#include "TessarineCore/Model/Geometry.h"

namespace tessarine {

// An immutable value; copies share their arrays and dictionaries, so copying
// is cheap and a copy may be handed to another thread.
class PlatformValue {
  public:
    using Array = std::vector<PlatformValue>;
    using Dictionary = std::map<std::string, PlatformValue, std::less<>>;

    enum class Type {
        null,
        boolean,
        integer,
        real,
        string,
        date,
        array,
        dictionary,
        axPoint,
        axSize,
        element,
        application,
    };

    // The null value (what a dictionary holds for an explicit null).
    PlatformValue();

    static PlatformValue boolean(bool value);
    static PlatformValue integer(std::int64_t value);
    // An unsigned 64-bit number kept in the integer's bits, as the window
    // server stores Space ids; `uint64Value()` gives it back unchanged.
    static PlatformValue unsignedInteger(std::uint64_t value);
    static PlatformValue real(double value);
    static PlatformValue string(std::string value);
    static PlatformValue date(Date value);
    static PlatformValue array(Array values);
    static PlatformValue dictionary(Dictionary values);
    static PlatformValue element(const AXUIElement& element);
    static PlatformValue application(RunningApplication application);

    // AXValueCreate for a point or a size. Gives none for a coordinate that is
    // not finite, which no window can take.
    static std::optional<PlatformValue> AXValueCreate(const Point& point);
    static std::optional<PlatformValue> AXValueCreate(const Size& size);

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBoolean() const { return type() == Type::boolean; }
    // Integer or real.
    bool isNumber() const { return type() == Type::integer || type() == Type::real; }
    bool isInteger() const { return type() == Type::integer; }
    bool isString() const { return type() == Type::string; }
    bool isDate() const { return type() == Type::date; }
    bool isArray() const { return type() == Type::array; }
    bool isDictionary() const { return type() == Type::dictionary; }
    // True for point and size values alike (the AXValueGetTypeID check).
    bool isAXValue() const { return type() == Type::axPoint || type() == Type::axSize; }
    bool isElement() const { return type() == Type::element; }
    bool isApplication() const { return type() == Type::application; }

    std::optional<bool> boolValue() const;
    // Integer values only; a real is not silently truncated.
    std::optional<std::int64_t> int64Value() const;
    // Integer values inside the target's range; none otherwise.
    std::optional<std::int32_t> int32Value() const;
    std::optional<std::uint32_t> uint32Value() const;
    // The integer's 64 bits read as unsigned (see unsignedInteger).
    std::optional<std::uint64_t> uint64Value() const;
    // Any number, as a double.
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;
    std::optional<Date> dateValue() const;
    // AXValueGetValue: a point only from a point value, a size only from a size value.
    std::optional<Point> axPointValue() const;
    std::optional<Size> axSizeValue() const;
    std::optional<AXUIElement> elementValue() const;
    std::optional<RunningApplication> applicationValue() const;

    // Borrowed views; null when the value is of another type. They live as
    // long as this value (or any copy of it).
    const Array* arrayValue() const;
    const Dictionary* dictionaryValue() const;

    // The dictionary's value under key; null when this is not a dictionary or
    // the key is missing.
    const PlatformValue* find(std::string_view key) const;

    // True for an array whose every entry has the given type (an empty array
    // counts); false for anything that is not an array.
    bool isArrayOf(Type type) const;
    // The same with integers and reals alike.
    bool isArrayOfNumbers() const;
    // The elements of an array made only of element handles; none otherwise.
    std::optional<std::vector<AXUIElement>> elementArray() const;

    friend bool operator==(const PlatformValue& a, const PlatformValue& b);

  private:
    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, Date,
                     std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>, Point, Size,
                     AXUIElement, std::shared_ptr<const RunningApplication>>;
    explicit PlatformValue(Storage storage);
    Storage storage_;
};

}  // namespace tessarine
