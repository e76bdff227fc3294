// PlatformValue: construction, type checks and typed reads.
#include "Platform/PlatformValue.h"

#include <cmath>
#include <limits>

namespace tessarine {

// Default-constructing the variant selects its first alternative, std::monostate, so the new
// value's type() is null.
PlatformValue::PlatformValue() = default;

PlatformValue::PlatformValue(Storage storage) : storage_(std::move(storage)) {}

PlatformValue PlatformValue::boolean(bool value) {
    return PlatformValue(Storage(std::in_place_type<bool>, value));
}
PlatformValue PlatformValue::integer(std::int64_t value) {
    return PlatformValue(Storage(std::in_place_type<std::int64_t>, value));
}
// The cast keeps the bit pattern. For example, 2^63 is stored as INT64_MIN, and uint64Value()
// turns it back into 2^63. int64Value(), int32Value() and doubleValue() see the negative number
// instead.
PlatformValue PlatformValue::unsignedInteger(std::uint64_t value) {
    return integer(static_cast<std::int64_t>(value));
}
PlatformValue PlatformValue::real(double value) {
    return PlatformValue(Storage(std::in_place_type<double>, value));
}
PlatformValue PlatformValue::string(std::string value) {
    return PlatformValue(Storage(std::in_place_type<std::string>, std::move(value)));
}
PlatformValue PlatformValue::date(Date value) {
    return PlatformValue(Storage(std::in_place_type<Date>, value));
}
// The array sits behind a shared_ptr to const, so copying this value copies only the pointer, and
// no copy can change the entries another copy sees.
PlatformValue PlatformValue::array(Array values) {
    return PlatformValue(Storage(std::make_shared<const Array>(std::move(values))));
}
PlatformValue PlatformValue::dictionary(Dictionary values) {
    return PlatformValue(Storage(std::make_shared<const Dictionary>(std::move(values))));
}
PlatformValue PlatformValue::element(const AXUIElement& element) {
    return PlatformValue(Storage(element));
}
PlatformValue PlatformValue::application(RunningApplication application) {
    return PlatformValue(
        Storage(std::make_shared<const RunningApplication>(std::move(application))));
}

// A NaN or an infinite coordinate gives none rather than a stored point. For example, x = inf with
// y = 0 fails.
std::optional<PlatformValue> PlatformValue::AXValueCreate(const Point& point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return std::nullopt;
    }
    return PlatformValue(Storage(point));
}

std::optional<PlatformValue> PlatformValue::AXValueCreate(const Size& size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        return std::nullopt;
    }
    return PlatformValue(Storage(size));
}

// The table must list the Type values in the same order as the alternatives of Storage. Adding or
// reordering an alternative without updating this table makes type() report the wrong kind or
// index past the end.
PlatformValue::Type PlatformValue::type() const {
    // The order of the alternatives in Storage.
    static constexpr Type kTypes[] = {Type::null,   Type::boolean,    Type::integer,
                                      Type::real,   Type::string,     Type::date,
                                      Type::array,  Type::dictionary, Type::axPoint,
                                      Type::axSize, Type::element,    Type::application};
    return kTypes[storage_.index()];
}

std::optional<bool> PlatformValue::boolValue() const {
    if (const auto* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PlatformValue::int64Value() const {
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

// Only integer values pass, because int64Value() rejects reals. For example, 3000000000 is above
// INT32_MAX and gives none, and the real 1.0 also gives none.
std::optional<std::int32_t> PlatformValue::int32Value() const {
    const auto value = int64Value();
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

// For example, -1 and 4294967296 give none, while 4294967295 passes unchanged.
std::optional<std::uint32_t> PlatformValue::uint32Value() const {
    const auto value = int64Value();
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// There is no range check here. A negative integer such as -1 reads as 18446744073709551615, which
// undoes the cast in unsignedInteger().
std::optional<std::uint64_t> PlatformValue::uint64Value() const {
    const auto value = int64Value();
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*value);
}

// Integers convert as well. Those beyond 2^53 in magnitude may round to the nearest double.
std::optional<double> PlatformValue::doubleValue() const {
    if (const auto* value = std::get_if<double>(&storage_)) {
        return *value;
    }
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) {
        return static_cast<double>(*value);
    }
    return std::nullopt;
}

std::optional<std::string> PlatformValue::stringValue() const {
    if (const auto* value = std::get_if<std::string>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Date> PlatformValue::dateValue() const {
    if (const auto* value = std::get_if<Date>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Point> PlatformValue::axPointValue() const {
    if (const auto* value = std::get_if<Point>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Size> PlatformValue::axSizeValue() const {
    if (const auto* value = std::get_if<Size>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<AXUIElement> PlatformValue::elementValue() const {
    if (const auto* value = std::get_if<AXUIElement>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

// Copies the shared application out, so the caller's copy is independent of this value.
std::optional<RunningApplication> PlatformValue::applicationValue() const {
    if (const auto* value = std::get_if<std::shared_ptr<const RunningApplication>>(&storage_)) {
        return **value;
    }
    return std::nullopt;
}

// Points into the shared array, so it stays valid while this value or any copy of it is alive.
const PlatformValue::Array* PlatformValue::arrayValue() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Array>>(&storage_)) {
        return value->get();
    }
    return nullptr;
}

const PlatformValue::Dictionary* PlatformValue::dictionaryValue() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Dictionary>>(&storage_)) {
        return value->get();
    }
    return nullptr;
}

// The dictionary's transparent comparator std::less<> lets the string_view key be looked up
// without building a std::string.
const PlatformValue* PlatformValue::find(std::string_view key) const {
    const Dictionary* dictionary = dictionaryValue();
    if (dictionary == nullptr) {
        return nullptr;
    }
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

// An empty array returns true, since no entry fails the check.
bool PlatformValue::isArrayOf(Type entryType) const {
    const Array* entries = arrayValue();
    if (entries == nullptr) {
        return false;
    }
    for (const PlatformValue& entry : *entries) {
        if (entry.type() != entryType) {
            return false;
        }
    }
    return true;
}

bool PlatformValue::isArrayOfNumbers() const {
    const Array* entries = arrayValue();
    if (entries == nullptr) {
        return false;
    }
    for (const PlatformValue& entry : *entries) {
        if (!entry.isNumber()) {
            return false;
        }
    }
    return true;
}

// A single entry that is not an element makes the whole result none. An empty array gives an empty
// vector, not none.
std::optional<std::vector<AXUIElement>> PlatformValue::elementArray() const {
    const Array* entries = arrayValue();
    if (entries == nullptr) {
        return std::nullopt;
    }
    std::vector<AXUIElement> elements;
    elements.reserve(entries->size());
    for (const PlatformValue& entry : *entries) {
        const auto element = entry.elementValue();
        if (!element) {
            return std::nullopt;
        }
        elements.push_back(*element);
    }
    return elements;
}

// The index test comes first, so when a holds an array or a dictionary, b holds the same kind and
// its view is never null. Arrays and dictionaries compare by content, whereas the variant's own ==
// would compare the shared pointers. An integer 1 and a real 1.0 are unequal because their indexes
// differ.
bool operator==(const PlatformValue& a, const PlatformValue& b) {
    if (a.storage_.index() != b.storage_.index()) {
        return false;
    }
    if (const PlatformValue::Array* left = a.arrayValue()) {
        return *left == *b.arrayValue();
    }
    if (const PlatformValue::Dictionary* left = a.dictionaryValue()) {
        return *left == *b.dictionaryValue();
    }
    if (a.isApplication()) {
        return a.applicationValue() == b.applicationValue();
    }
    // This remaining case covers null, booleans, numbers, strings, dates, points, sizes and
    // elements, which are compared by the variant's own ==.
    return a.storage_ == b.storage_;
}

}  // namespace tessarine
