// Turning text properties of other clients' windows into bounded, valid
// UTF-8, whatever bytes those clients stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarine::X11Text {

// The longest title the backend reports, in bytes; longer titles are cut at a
// character boundary. Titles only hint at which window is which, so the cut
// loses nothing that matters and keeps a megabyte title out of the store.
inline constexpr std::size_t maxTitleBytes = 1024;

// `bytes` as UTF-8: every invalid or overlong sequence becomes U+FFFD, NUL
// bytes end the text (X text lists separate entries with NUL), and the result
// holds at most `maxBytes` bytes without splitting a character.
std::string repairedUtf8(std::string_view bytes, std::size_t maxBytes = maxTitleBytes);

// ISO 8859-1 (the ICCCM STRING type) converted to UTF-8, bounded the same way.
std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes = maxTitleBytes);

}  // namespace tessarine::X11Text
