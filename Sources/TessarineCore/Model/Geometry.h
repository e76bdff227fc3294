// Points, sizes and rectangles in points (64-bit floating point), with the
// rectangle geometry the restore and capture code needs.
#pragma once

#include <algorithm>
#include <cmath>

namespace tessarine {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle with its origin at the top-left corner in window coordinates
// (y grows downward) unless a caller says otherwise. Width and height are
// expected to be non-negative; the accessors do not standardize.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    // The same area with non-negative width and height, for comparisons that
    // must not depend on which corner a rectangle was built from.
    Rect standardized() const {
        Rect r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }

    // Empty when the two do not overlap with a positive area.
    Rect intersection(const Rect& other) const {
        const double left = std::max(minX(), other.minX());
        const double top = std::max(minY(), other.minY());
        const double right = std::min(maxX(), other.maxX());
        const double bottom = std::min(maxY(), other.maxY());
        if (right <= left || bottom <= top) {
            return Rect{};
        }
        return Rect{left, top, right - left, bottom - top};
    }
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

    // The smallest rectangle holding both; an empty operand is ignored.
    Rect united(const Rect& other) const {
        if (isEmpty()) {
            return other;
        }
        if (other.isEmpty()) {
            return *this;
        }
        const double left = std::min(minX(), other.minX());
        const double top = std::min(minY(), other.minY());
        return Rect{left, top, std::max(maxX(), other.maxX()) - left,
                    std::max(maxY(), other.maxY()) - top};
    }
    bool contains(const Point& p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tessarine
