// Setting raw properties on test windows.
#include "OddClient.h"

#include <cstdlib>
#include <cstring>

#include "TestDesktop.h"

namespace tessarine::test {

OddClient::OddClient(xcb_connection_t* c) : c_(c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    // The window is 200 by 100 at (10, 10), with no border and a value mask of 0, so no attributes
    // are set. It stays unmapped until map().
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
}

void OddClient::set(const char* property, const char* type, std::uint8_t format, const void* data,
                    std::uint32_t count) {
    // Both names are interned on every call, and `count` counts items of `format` bits, not bytes.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(property), atom(type), format,
                        count, data);
}

void OddClient::map() {
    xcb_map_window(c_, window_);
    sync();
}

void OddClient::destroy() {
    xcb_destroy_window(c_, window_);
    sync();
}

void OddClient::sync() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

xcb_atom_t OddClient::atom(const char* name) {
    return internAtom(c_, name);
}

std::string OddClient::megabyteTitle() {
    std::string huge = "x";
    // The size starts at 1 and grows by 2, so it stays odd and the loop stops at 1 + 2 × 524288 =
    // 1048577 bytes.
    while (huge.size() < 1024 * 1024) {
        huge += "\xD0\xAF";
    }
    return huge;
}

}  // namespace tessarine::test
