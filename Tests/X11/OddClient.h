// Windows whose properties a test sets byte by byte, as a careless or hostile
// client could set them: a window of the test's own, or another client's
// window whose properties the test overwrites (any X client may).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace tessarine::test {

// Not thread-safe: use it on the thread that owns the connection, which must
// outlive it. Never destroys a window on its own.
class OddClient {
  public:
    // Creates an unmapped top-level window on `c` (owned by this process).
    explicit OddClient(xcb_connection_t* c);
    // Works on an existing window of any client.
    OddClient(xcb_connection_t* c, xcb_window_t window) : c_(c), window_(window) {}

    xcb_window_t window() const { return window_; }
    // Replaces `property` with `count` items of `format` bits of type `type`.
    void set(const char* property, const char* type, std::uint8_t format, const void* data,
             std::uint32_t count);
    // Maps the window, so that the window manager manages it.
    void map();
    void destroy();
    // A round trip: the server has handled everything sent before, so another
    // connection sees it.
    void sync();
    xcb_atom_t atom(const char* name);

    // About a megabyte of two-byte letters behind one single-byte one, so
    // that any odd bound in bytes splits a letter.
    static std::string megabyteTitle();

  private:
    xcb_connection_t* c_;
    xcb_window_t window_;
};

}  // namespace tessarine::test
