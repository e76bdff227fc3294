// UTF-8 repair and Latin-1 conversion for window text properties.
#include "Platform/X11/X11Text.h"

#include <algorithm>
#include <cstdint>

namespace tessarine::X11Text {
namespace {

// Written in place of each invalid byte; it takes three bytes of room under `maxBytes`, so a
// replacement can end the text where a one-byte character would still have fitted.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Appends `piece` when it fits; false once the text is full.
bool append(std::string& out, std::string_view piece, std::size_t maxBytes) {
    // All or nothing, so a multibyte character is never split; the callers stop at the first piece
    // that does not fit, even when a shorter later one would.
    if (out.size() + piece.size() > maxBytes) {
        return false;
    }
    out.append(piece);
    return true;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when invalid.
std::size_t validSequenceLength(std::string_view s) {
    const auto byte = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, and leads
    // from 0xF5 could only reach past 0x10FFFF; a stray continuation byte (0x80 to 0xBF) as lead
    // falls to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the input counts as invalid.
    if (s.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800; ED A0 80 decodes
    // to 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string repairedUtf8(std::string_view bytes, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(bytes.size(), maxBytes));
    std::size_t i = 0;
    // Stopping at the first NUL keeps only the first entry of a NUL-separated text list.
    while (i < bytes.size() && bytes[i] != '\0') {
        // On an invalid sequence only its lead byte is replaced and skipped, so the bytes after it
        // are judged again: E2 28 gives U+FFFD then '('.
        const std::size_t length = validSequenceLength(bytes.substr(i));
        if (length == 0) {
            if (!append(out, replacement, maxBytes)) {
                break;
            }
            ++i;
            continue;
        }
        if (!append(out, bytes.substr(i, length), maxBytes)) {
            break;
        }
        i += length;
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(bytes.size(), maxBytes));
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 0) {
            break;
        }
        char encoded[2];
        std::size_t length = 1;
        if (byte < 0x80) {
            encoded[0] = c;
        } else {
            // A Latin-1 byte of 0x80 or more becomes two bytes: 0xE9 gives C3 A9.
            encoded[0] = static_cast<char>(0xC0 | (byte >> 6));
            encoded[1] = static_cast<char>(0x80 | (byte & 0x3F));
            length = 2;
        }
        if (!append(out, std::string_view(encoded, length), maxBytes)) {
            break;
        }
    }
    return out;
}

}  // namespace tessarine::X11Text
