/*
 * Runs this benchmark program as a cheap X11 client and drives sets of such clients from the
 * harness. startClients starts the program again through /proc/self/exe with `--client` arguments;
 * its main hands these to runClientMode, which calls runClient to open the windows. startClients
 * then polls the desktop's client list until every window of the set is managed and records their
 * X ids in the order the store uses. stopClients ends the processes and waits until those ids
 * leave the list.
 */
#include "ClientWindows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

namespace tessarine::test {

std::string classOf(const std::string& prefix, int application) {
    return prefix + std::to_string(application);
}

std::string titleOf(const std::string& prefix, int application, int window) {
    return classOf(prefix, application) + " window " + std::to_string(window);
}

int runClient(const std::string& prefix, int application, int count) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::string className = classOf(prefix, application);
    std::string wmClass = className;
    // WM_CLASS holds two NUL-terminated strings, instance then class; both are set to the same
    // class name.
    wmClass += '\0';
    wmClass += className;
    wmClass += '\0';
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        // Each window starts at 0,0 at 300x200 with no border and no event mask, so the window
        // manager decides where it goes.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        const std::string title = titleOf(prefix, application, i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(c, window);
    }
    xcb_flush(c);
    // Blocks on the connection and discards every event; the loop ends only when
    // xcb_wait_for_event returns null, as on a broken connection, so the windows live until the
    // process is stopped or the server goes away.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}

bool runClientMode(int argc, char** argv, int& status) {
    // Needs exactly four arguments after the program name, as startClients passes them.
    if (argc != 5 || std::strcmp(argv[1], "--client") != 0) {
        return false;
    }
    // atoi gives 0 for text that is not a number, so bad arguments open windows of application 0,
    // or none when the count reads as 0.
    status = runClient(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    return true;
}

namespace {

// The class and title of every managed client, read on the harness's own
// connection.
std::map<std::pair<std::string, std::string>, xcb_window_t> managedWindows(TestDesktop& desktop) {
    xcb_connection_t* c = desktop.connection();
    std::map<std::pair<std::string, std::string>, xcb_window_t> found;
    for (const xcb_window_t window : desktop.clientList()) {
        const auto read = [&](xcb_atom_t property) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, property, XCB_ATOM_STRING, 0, 256), nullptr);
            std::string value;
            if (reply != nullptr) {
                value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            }
            std::free(reply);
            return value;
        };
        const std::string wmClass = read(XCB_ATOM_WM_CLASS);
        // The key uses only the text before the first NUL, the instance part; two windows with the
        // same class and title share a key and the last one listed wins.
        found[{wmClass.substr(0, wmClass.find('\0')), read(XCB_ATOM_WM_NAME)}] = window;
    }
    return found;
}

}  // namespace

std::optional<Clients> startClients(TestDesktop& desktop, const std::string& prefix,
                                    int applications, int windowsPerApplication) {
    // The program's own executable, so the clients run the same code in client mode.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    Clients clients{prefix, windowsPerApplication, {}, {}};
    for (int a = 0; a < applications; ++a) {
        clients.pids.push_back(desktop.startClient(
            {self, "--client", prefix, std::to_string(a), std::to_string(windowsPerApplication)}));
    }
    // For example 20 applications of 10 windows each means 200 windows to wait for.
    const std::size_t expected = static_cast<std::size_t>(applications * windowsPerApplication);
    std::map<std::pair<std::string, std::string>, xcb_window_t> managed;
    const auto ours = [&] {
        std::size_t count = 0;
        for (const auto& [key, window] : managed) {
            // rfind at position 0 is a prefix test, so only windows of this set's classes are
            // counted, not others the desktop shows.
            count += key.first.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    };
    // Re-reads the whole client list on each poll and gives up after 120 seconds.
    if (!TestDesktop::waitUntil(
            [&] {
                managed = managedWindows(desktop);
                return ours() >= expected;
            },
            std::chrono::seconds(120))) {
        std::fprintf(stderr, "only %zu of %zu windows of %s appeared\n", ours(), expected,
                     prefix.c_str());
        return std::nullopt;
    }
    // Each application lists its windows in mapping order: that is the
    // window index the store holds.
    for (int a = 0; a < applications; ++a) {
        for (int w = 0; w < windowsPerApplication; ++w) {
            // at throws if a window's class and title were not found; for prefix "P", application
            // 1, window 2 the key is ("P1", "P1 window 2").
            clients.xids.push_back(managed.at({classOf(prefix, a), titleOf(prefix, a, w)}));
        }
    }
    return clients;
}

void stopClients(TestDesktop& desktop, const Clients& clients) {
    for (const pid_t pid : clients.pids) {
        desktop.stopClient(pid);
    }
    // The result of the wait is not checked, so the call returns even if some windows are still
    // listed when the wait ends.
    TestDesktop::waitUntil([&] {
        const std::vector<xcb_window_t> listed = desktop.clientList();
        return std::none_of(clients.xids.begin(), clients.xids.end(), [&](xcb_window_t window) {
            return std::find(listed.begin(), listed.end(), window) != listed.end();
        });
    });
}

}  // namespace tessarine::test
