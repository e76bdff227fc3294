/*
 * Renders a log format by finding each '%', letting parsePlaceholder() describe the placeholder,
 * and having the next Argument write itself under it. Integers go through to_chars in base 10 or
 * 16, doubles in fixed, scientific or general form, and a redacted placeholder writes "<private>"
 * whatever the value.
 */
#include "TessarineApp/Logging/LogFormat.h"

#include <charconv>
#include <system_error>
#include <type_traits>

namespace tessarine::LogFormat {

namespace {

bool isIntegerConversion(char conversion) {
    return conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' ||
           conversion == 'X';
}

template <typename Integer>
void appendInteger(std::string& out, Integer value, char conversion) {
    char buffer[32];
    // Only 'x' and 'X' choose base 16; 'f' or 's' with an integer argument still prints base 10. A
    // negative value keeps its sign, so -255 under %x gives "-ff".
    const int base = conversion == 'x' || conversion == 'X' ? 16 : 10;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // to_chars writes lowercase hex letters, so 'X' raises a to f one by one: 255 becomes "FF".
    if (conversion == 'X') {
        for (char c : digits) {
            out.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
        }
    } else {
        out.append(digits);
    }
}

void appendReal(std::string& out, double value, const Placeholder& placeholder) {
    // Large enough for any fixed rendering of a double with at most 99 digits
    // after the point.
    char buffer[512];
    std::to_chars_result result{};
    if (placeholder.conversion == 'f') {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               placeholder.precision.value_or(6));
    } else if (placeholder.conversion == 'e') {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                               placeholder.precision.value_or(6));
    } else if (placeholder.precision) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                               *placeholder.precision);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    }
    // to_chars fails only when the buffer is too small; a marker is written instead of partial
    // digits.
    if (result.ec != std::errc{}) {
        out.append("(number)");
        return;
    }
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

void Argument::appendTo(std::string& out, const Placeholder& placeholder) const {
    // Checked before the value's type, so a Boolean or number under {private} also prints
    // "<private>".
    if (placeholder.redacted) {
        out.append("<private>");
        return;
    }
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                out.append(value);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (isIntegerConversion(placeholder.conversion)) {
                    out.push_back(value ? '1' : '0');
                } else {
                    out.append(value ? "true" : "false");
                }
            } else if constexpr (std::is_same_v<T, double>) {
                appendReal(out, value, placeholder);
            } else {
                appendInteger(out, value, placeholder.conversion);
            }
        },
        value_);
}

std::string format(std::string_view text, std::initializer_list<Argument> arguments) {
    std::string out;
    // Sixteen bytes per argument only sizes the first allocation; longer values still grow the
    // string.
    out.reserve(text.size() + 16 * arguments.size());
    const Argument* next = arguments.begin();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = text.find('%', pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, at - pos));
        const auto placeholder = parsePlaceholder(text, at);
        // A '%' that starts no recognised placeholder is copied alone and scanning resumes after
        // it, taking no argument; "%%" below takes none either.
        if (!placeholder) {
            out.push_back('%');
            pos = at + 1;
            continue;
        }
        if (placeholder->percent) {
            out.push_back('%');
        } else if (next != arguments.end()) {
            next->appendTo(out, *placeholder);
            ++next;
        } else {
            out.append(text.substr(at, placeholder->length));
        }
        pos = at + placeholder->length;
    }
    return out;
}

}  // namespace tessarine::LogFormat
