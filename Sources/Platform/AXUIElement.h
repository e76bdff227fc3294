// The handle of an accessibility element (an application or one of its
// windows): a cheap, copyable value whose equality says whether two handles
// stand for the same element.
#pragma once

#include <cstdint>
#include <functional>

namespace tessarine {

// A plain value: it owns nothing and never dangles. A handle whose element has
// gone away stays a valid value; calls on it report an error code. Only the
// backend that made a handle gives meaning to `windowRef` (the X11 backend puts
// the client window's XID there, Sim its own window number).
struct AXUIElement {
    enum class Kind : std::uint8_t { application, window };

    Kind kind = Kind::application;
    std::int32_t pid = 0;
    std::uint64_t windowRef = 0;

    static AXUIElement application(std::int32_t pid) { return {Kind::application, pid, 0}; }
    static AXUIElement window(std::int32_t pid, std::uint64_t windowRef) {
        return {Kind::window, pid, windowRef};
    }
    bool isApplication() const { return kind == Kind::application; }
    bool isWindow() const { return kind == Kind::window; }

    // Two handles are equal exactly when they name the same element (the
    // role of CFEqual on accessibility elements).
    friend bool operator==(const AXUIElement&, const AXUIElement&) = default;
};

}  // namespace tessarine

template <>
struct std::hash<tessarine::AXUIElement> {
    std::size_t operator()(const tessarine::AXUIElement& e) const noexcept {
        std::size_t h = std::hash<std::uint64_t>{}(e.windowRef);
        h ^= std::hash<std::int32_t>{}(e.pid) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h ^ static_cast<std::size_t>(e.kind);
    }
};
