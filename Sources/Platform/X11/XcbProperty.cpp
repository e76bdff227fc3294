// Checked readers of window properties.
#include "Platform/X11/XcbProperty.h"

#include <cstring>
#include <string_view>

#include "Platform/X11/X11Text.h"

namespace tessarine::XcbProperty {
namespace {

std::string_view bytesOf(xcb_get_property_reply_t* reply) {
    const int length = xcb_get_property_value_length(reply);
    // Zero or negative lengths give an empty view, so no value pointer is used.
    if (length <= 0) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(length)};
}

}  // namespace

Reply request(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
              std::size_t maxBytes, xcb_atom_t type) {
    // Bytes round up to 32-bit units: 4096 bytes ask for 1024 units, 5 bytes for 2.
    const auto units = static_cast<std::uint32_t>((maxBytes + 3) / 4);
    return Reply(connection, xcb_get_property(connection, 0, window, property, type, 0, units));
}

std::optional<std::vector<std::uint32_t>> cardinals(Reply& reply, xcb_atom_t type,
                                                    std::size_t minimumCount) {
    // Wrong type or a format other than 32 reads as absent, never as reinterpreted bytes.
    if (!reply || reply->type != type || reply->format != 32) {
        return std::nullopt;
    }
    const std::string_view bytes = bytesOf(reply.get());
    // Whole 32-bit items only: 12 bytes give 3 items, and a short tail is dropped.
    const std::size_t count = bytes.size() / 4;
    if (count < minimumCount) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> values(count);
    // Skipped for an empty value, whose data pointer is not used.
    if (count > 0) {
        std::memcpy(values.data(), bytes.data(), count * 4);
    }
    return values;
}

std::optional<std::uint32_t> cardinal(Reply& reply, xcb_atom_t type) {
    // A minimum of one item guarantees that front exists.
    auto values = cardinals(reply, type, 1);
    if (!values) {
        return std::nullopt;
    }
    return values->front();
}

std::optional<std::string> text(Reply& reply, const XcbAtoms& atoms) {
    // Type NONE is how the server answers for a property that is not set.
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const std::string_view bytes = bytesOf(reply.get());
    if (reply->type == atoms.utf8String) {
        return X11Text::repairedUtf8(bytes);
    }
    // STRING is Latin-1 and is converted byte by byte.
    if (reply->type == XCB_ATOM_STRING) {
        return X11Text::latin1ToUtf8(bytes);
    }
    // COMPOUND_TEXT and anything else of format 8: its ASCII part is plain
    // text, and the repair turns every escape-sequence byte above 0x7F into
    // a replacement character rather than mojibake.
    return X11Text::repairedUtf8(bytes);
}

std::optional<std::pair<std::string, std::string>> wmClass(Reply& reply) {
    if (!reply || reply->format != 8 || reply->type != XCB_ATOM_STRING) {
        return std::nullopt;
    }
    const std::string_view bytes = bytesOf(reply.get());
    // Everything before the first NUL is the instance and the rest is the class; a value without
    // any NUL is malformed.
    const std::size_t split = bytes.find('\0');
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view instance = bytes.substr(0, split);
    const std::string_view className = bytes.substr(split + 1);
    return std::pair{X11Text::latin1ToUtf8(instance), X11Text::latin1ToUtf8(className)};
}

}  // namespace tessarine::XcbProperty
