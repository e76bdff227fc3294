// Parsing the base EDID block.
#include "Platform/X11/Edid.h"

#include <array>

#include "Platform/X11/X11Text.h"

namespace tessarine {
namespace {

constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t blockSize = 128;
constexpr std::size_t firstDescriptor = 54;
constexpr std::size_t descriptorSize = 18;
constexpr std::uint8_t productNameTag = 0xFC;

}  // namespace

// The length check comes first, so every index below, up to 127, is in range.
std::optional<Edid> Edid::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < blockSize) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (bytes[i] != header[i]) {
            return std::nullopt;
        }
    }
    Edid edid;
    // The manufacturer id is big-endian: bytes 0x10, 0xAC give 0x10AC.
    edid.vendor = static_cast<std::uint32_t>(bytes[8]) << 8 | bytes[9];
    // The product code is little-endian: bytes 0x34, 0x12 give 0x1234.
    edid.model = static_cast<std::uint32_t>(bytes[10]) | static_cast<std::uint32_t>(bytes[11]) << 8;
    edid.serial =
        static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8 |
        static_cast<std::uint32_t>(bytes[14]) << 16 | static_cast<std::uint32_t>(bytes[15]) << 24;
    // The 18-byte descriptors start at 54, 72, 90 and 108; the last ends at byte 126, inside the
    // block.
    for (std::size_t d = firstDescriptor; d + descriptorSize <= blockSize; d += descriptorSize) {
        if (bytes[d] == 0 && bytes[d + 1] == 0 && bytes[d + 2] == 0 &&
            bytes[d + 3] == productNameTag) {
            std::string name;
            // The name runs from byte d+5 for at most 13 bytes, ending early at a newline byte.
            for (std::size_t i = d + 5; i < d + descriptorSize && bytes[i] != 0x0A; ++i) {
                name.push_back(static_cast<char>(bytes[i]));
            }
            while (!name.empty() && name.back() == ' ') {
                name.pop_back();
            }
            edid.productName = X11Text::latin1ToUtf8(name);
            // Only the first product name descriptor is used.
            break;
        }
    }
    return edid;
}

}  // namespace tessarine
