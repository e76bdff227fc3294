// Composes a log line from a literal format with unified-log placeholders
// ("%{public}s", "%{public}ld", "%{public}d", "%{public}@", ...) and typed
// arguments. Our own code substitutes every placeholder: no text ever reaches
// printf, so a window title or a catalog text can only be an argument, never
// a format.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessarine::LogFormat {

// One placeholder as it stands in a format: "%" [ "{" privacy "}" ]
// [ "." precision ] [ length ] conversion, where length is one of hh h l ll q
// z t j L and conversion one of d i u x X f e g s @. "%%" is a literal "%".
struct Placeholder {
    // Characters the placeholder spans in the format.
    std::size_t length = 0;
    char conversion = 0;
    // Digits after ".", none when not given.
    std::optional<int> precision;
    // "{private}" or "{sensitive}": the value is written as "<private>", as
    // the unified log shows a private value.
    bool redacted = false;
    // "%%".
    bool percent = false;
};

// The placeholder starting at `format[at]` (which must be '%'); none when the
// text there is not a placeholder this composer understands.
constexpr std::optional<Placeholder> parsePlaceholder(std::string_view format, std::size_t at) {
    if (at >= format.size() || format[at] != '%') {
        return std::nullopt;
    }
    std::size_t pos = at + 1;
    if (pos < format.size() && format[pos] == '%') {
        Placeholder percent;
        percent.length = 2;
        percent.conversion = '%';
        percent.percent = true;
        return percent;
    }
    Placeholder result;
    if (pos < format.size() && format[pos] == '{') {
        const std::size_t close = format.find('}', pos);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // Comma-separated attributes, e.g. "public" or "private, mask.hash".
        std::string_view attributes = format.substr(pos + 1, close - pos - 1);
        while (!attributes.empty()) {
            const std::size_t comma = attributes.find(',');
            std::string_view token = attributes.substr(0, comma);
            while (!token.empty() && token.front() == ' ') {
                token.remove_prefix(1);
            }
            while (!token.empty() && token.back() == ' ') {
                token.remove_suffix(1);
            }
            if (token == "private" || token == "sensitive") {
                result.redacted = true;
            }
            attributes =
                comma == std::string_view::npos ? std::string_view{} : attributes.substr(comma + 1);
        }
        pos = close + 1;
    }
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        int digits = 0;
        int value = 0;
        while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9' && digits < 2) {
            value = value * 10 + (format[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        result.precision = value;
    }
    for (std::string_view length : {"hh", "ll", "h", "l", "q", "z", "t", "j", "L"}) {
        if (format.substr(pos, length.size()) == length) {
            pos += length.size();
            break;
        }
    }
    if (pos >= format.size()) {
        return std::nullopt;
    }
    switch (format[pos]) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'f':
        case 'e':
        case 'g':
        case 's':
        case '@':
            result.conversion = format[pos];
            result.length = pos + 1 - at;
            return result;
        default:
            return std::nullopt;
    }
}

// True when every '%' of `format` begins a placeholder (or "%%").
constexpr bool isWellFormed(std::string_view format) {
    for (std::size_t at = format.find('%'); at != std::string_view::npos;) {
        const auto placeholder = parsePlaceholder(format, at);
        if (!placeholder) {
            return false;
        }
        at = format.find('%', at + placeholder->length);
    }
    return true;
}

// A format known at compile time. Only a string literal converts to it, and a
// literal with a malformed placeholder does not compile, so text from outside
// the program cannot become a format.
class FormatString {
  public:
    template <std::size_t N>
    consteval FormatString(const char (&text)[N]) : text_(text, N - 1) {
        if (!isWellFormed(text_)) {
            // Not a constant expression: a malformed format fails to compile.
            malformedLogFormat();
        }
    }
    constexpr std::string_view text() const { return text_; }

  private:
    static void malformedLogFormat() {}
    std::string_view text_;
};

// One value for a placeholder. Holds a view of a string argument: build it in
// the call that writes the line (the usual `{a, b}` list), not for later.
class Argument {
  public:
    Argument(std::string_view text) : value_(text) {}
    Argument(const std::string& text) : value_(std::string_view(text)) {}
    // A null pointer is written as "(null)".
    Argument(const char* text)
        : value_(text ? std::string_view(text) : std::string_view("(null)")) {}
    Argument(bool value) : value_(value) {}
    template <std::signed_integral T>
    Argument(T value) : value_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) Argument(T value)
        : value_(static_cast<std::uint64_t>(value)) {}
    Argument(double value) : value_(value) {}

    // The value as the placeholder asks for it. The argument's own type
    // decides what is written; the conversion only picks hexadecimal for an
    // integer ("x", "X"), the digits after the point for a number ("f", "e",
    // precision) and 1/0 for a Boolean under an integer conversion ("true" /
    // "false" otherwise).
    void appendTo(std::string& out, const Placeholder& placeholder) const;

  private:
    std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool> value_;
};

// The composed line: each placeholder replaced by the next argument in order.
// A placeholder without an argument stays as written and surplus arguments
// are dropped, so a mistake shows in the line instead of crashing.
std::string format(std::string_view text, std::initializer_list<Argument> arguments);

}  // namespace tessarine::LogFormat
