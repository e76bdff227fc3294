// Reading window properties with their type and format checked, so that a
// property another client stored with the wrong type, format or length reads
// as absent instead of as garbage.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/X11/XcbAtoms.h"
#include "Platform/X11/XcbReply.h"

namespace tessarine::XcbProperty {

using Reply = XcbReply<xcb_get_property_reply>;

// Sends a GetProperty for at most `maxBytes` bytes of the value (rounded up to
// whole 32-bit units), so a huge property is never transferred whole.
Reply request(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
              std::size_t maxBytes = 4096, xcb_atom_t type = XCB_ATOM_ANY);

// The 32-bit items of a format-32 property of type `type`; absent when the
// property is missing, of another type or format, or has fewer than
// `minimumCount` items.
std::optional<std::vector<std::uint32_t>> cardinals(Reply& reply, xcb_atom_t type,
                                                    std::size_t minimumCount = 1);

// The first 32-bit item, with the same checks.
std::optional<std::uint32_t> cardinal(Reply& reply, xcb_atom_t type);

// A text property (format 8) as repaired, bounded UTF-8: UTF8_STRING is
// repaired, STRING is converted from Latin-1, COMPOUND_TEXT is read as its
// ASCII subset. Absent when the property is missing or of another kind.
std::optional<std::string> text(Reply& reply, const XcbAtoms& atoms);

// WM_CLASS: the instance and class names (format 8 STRING, two NUL-ended
// texts). Absent when missing or malformed.
std::optional<std::pair<std::string, std::string>> wmClass(Reply& reply);

}  // namespace tessarine::XcbProperty
