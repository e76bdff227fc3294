// Builds the canonical text of a display arrangement and hashes it with
// SHA-256 through libcrypto's EVP interface.
#include "TessarineCore/Fingerprint/MonitorFingerprint.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string_view>

#include "TessarineCore/Model/CanonicalText.h"

namespace tessarine::MonitorFingerprint {

namespace {

// `value - minimum` for `value >= minimum`, exact over the whole 64-bit range
// (the signed subtraction could overflow for far-apart origins).
std::uint64_t offset(std::int64_t value, std::int64_t minimum) {
    return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(minimum);
}

std::string canonicalDescription(const std::vector<DisplayInfo>& given) {
    std::vector<DisplayInfo> displays;
    displays.reserve(given.size());
    for (const std::size_t i : canonicalOrder(given)) {
        displays.push_back(given[i]);
    }

    // The two minima are taken independently, so the reference corner need not
    // be any display's origin; relative origins are never negative.
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    if (!displays.empty()) {
        minX = displays.front().originX;
        minY = displays.front().originY;
        for (const DisplayInfo& display : displays) {
            minX = std::min(minX, display.originX);
            minY = std::min(minY, display.originY);
        }
    }

    std::string text;
    for (const DisplayInfo& display : displays) {
        if (!text.empty()) {  // every part is non-empty, so this marks "not the first"
            text += ';';
        }
        const std::string size =
            std::to_string(display.widthPixels) + "x" + std::to_string(display.heightPixels);
        // Canonical form, so displays that compare equal always hash alike.
        text += display.identity.empty() ? "res:" + size : canonicalText(display.identity);
        text += '|';
        text += size;
        text += '|';
        text += std::to_string(offset(display.originX, minX));
        text += ',';
        text += std::to_string(offset(display.originY, minY));
    }
    return text;
}

std::string lowercaseHex(const unsigned char* bytes, unsigned int length) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0f];
    }
    return hex;
}

}  // namespace

std::vector<std::size_t> canonicalOrder(const std::vector<DisplayInfo>& displays) {
    std::vector<std::size_t> order(displays.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so displays sharing an origin keep the order the system gave them.
    std::stable_sort(order.begin(), order.end(), [&displays](std::size_t a, std::size_t b) {
        if (displays[a].originX != displays[b].originX) {
            return displays[a].originX < displays[b].originX;
        }
        return displays[a].originY < displays[b].originY;
    });
    return order;
}

std::string compute(const std::vector<DisplayInfo>& displays) {
    const std::string text = canonicalDescription(displays);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    // EVP_Digest only fails when libcrypto cannot allocate or has no SHA-256
    // provider at all; neither leaves a meaningful fingerprint to return.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &digestLength, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 is unavailable in libcrypto");
    }
    return lowercaseHex(digest.data(), digestLength);
}

}  // namespace tessarine::MonitorFingerprint
