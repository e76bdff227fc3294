#include "TessarineCore/Model/CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <functional>

namespace tessarine {

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// Strict: overlong forms, surrogates and truncated sequences are ill-formed.
bool isWellFormedUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int64_t length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string canonicalText(std::string_view text) {
    // ASCII is already in every normal form; skip ICU for the common case.
    if (isAscii(text)) {
        return std::string(text);
    }
    // ICU would turn every ill-formed byte into U+FFFD, so two different
    // ill-formed texts (a Latin-1 window title, say) would become equal.
    if (!isWellFormedUtf8(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return std::string(text);
    }
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return canonicalText(a) == canonicalText(b);
}

std::size_t CanonicalTextHash::operator()(std::string_view text) const {
    return std::hash<std::string>{}(canonicalText(text));
}

}  // namespace tessarine
