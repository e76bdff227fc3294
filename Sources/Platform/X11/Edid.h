// The identity of a display read from its EDID block (VESA E-EDID 1.3/1.4):
// manufacturer, product code, serial number and the product name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessarine {

struct Edid {
    // The manufacturer id as its 16-bit big-endian number (three packed letters).
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;   // product code
    std::uint32_t serial = 0;  // 0 when the display gives none
    std::string productName;   // the display product name descriptor, trimmed; may be empty

    friend bool operator==(const Edid&, const Edid&) = default;

    // Absent when the block is shorter than 128 bytes or lacks the EDID header.
    // The checksum is not enforced: displays with a wrong one exist and their
    // identity fields are still right.
    static std::optional<Edid> parse(std::span<const std::uint8_t> bytes);
};

}  // namespace tessarine
