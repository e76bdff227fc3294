// Text comparison that treats canonically equivalent Unicode forms (composed
// and decomposed accents) as the same text, for equality and for keys of sets
// and maps. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarine {

// The NFC form of a UTF-8 text. Invalid UTF-8 is returned unchanged.
std::string canonicalText(std::string_view text);

// True when the two texts are the same after canonical normalization.
bool sameText(std::string_view a, std::string_view b);

// Hash and equality for unordered containers keyed by text.
struct CanonicalTextHash {
    std::size_t operator()(std::string_view text) const;
};
struct CanonicalTextEqual {
    bool operator()(std::string_view a, std::string_view b) const { return sameText(a, b); }
};

}  // namespace tessarine
