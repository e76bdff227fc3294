// Batched reading of a client window's properties and geometry.
#include "Platform/X11/X11WindowQuery.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "Platform/X11/X11Text.h"

namespace tessarine {
namespace {

// Accepts 1 through INT32_MAX only, so the cast to std::int32_t in ownerPid always yields a
// positive pid. Zero, and a value such as 0xFFFFFFFF that would turn into -1, are rejected, since
// kill() with 0 or a negative pid addresses a process group rather than one process.
bool inPidRange(std::uint32_t value) {
    return value > 0 &&
           value <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
}

// A machine's name up to its first dot, so "host" and "host.example.org" agree.
std::string_view shortName(std::string_view name) {
    // find() returns npos when there is no dot, and substr(0, npos) keeps the whole name; "a.b.c"
    // gives "a", and an empty name stays empty.
    return name.substr(0, name.find('.'));
}

// Frame or shadow extents beyond any real decoration mean a malformed property.
constexpr std::uint32_t extentLimit = 4096;

// A shadow is taken only when it is exactly four sane values that leave some
// of the window visible: a client may store anything there, and a negative
// value arrives as a huge cardinal.
std::optional<FrameExtents> plausibleShadow(const std::optional<std::vector<std::uint32_t>>& items,
                                            const std::optional<Rect>& clientArea) {
    // Checked before indexing e[0] to e[3], so a short or missing property is never read past its
    // end.
    if (!items || items->size() != 4 || !clientArea) {
        return std::nullopt;
    }
    const auto& e = *items;
    if (e[0] >= extentLimit || e[1] >= extentLimit || e[2] >= extentLimit || e[3] >= extentLimit) {
        return std::nullopt;
    }
    // Summed as doubles so two large cardinals cannot wrap around. For example, width 300 with
    // left 200 and right 100 gives 300 >= 300, and the shadow is rejected because no column would
    // stay visible.
    if (static_cast<double>(e[0]) + e[1] >= clientArea->width ||
        static_cast<double>(e[2]) + e[3] >= clientArea->height) {
        return std::nullopt;
    }
    return FrameExtents{e[0], e[1], e[2], e[3]};
}

const std::string& localHostName() {
    // Never destroyed: window queries run on worker threads, which may still
    // run while the process exits.
    static const std::string& name = *new std::string([] {
        // The buffer is zeroed and gethostname gets one byte less than its size, so a truncated
        // name still ends in NUL. On failure the name is empty, and ownerPid then treats any
        // non-empty WM_CLIENT_MACHINE as another machine.
        char buffer[256] = {};
        return ::gethostname(buffer, sizeof buffer - 1) == 0 ? std::string(buffer) : std::string();
    }());
    return name;
}

}  // namespace

std::optional<std::int32_t> X11WindowQuery::ownerPid(
    std::optional<std::uint32_t> resourcePid, std::optional<std::uint32_t> claimedPid,
    const std::optional<std::string>& clientMachine, std::string_view hostName) {
    // The X-Resource answer comes from the server, not the client, so it is taken without the
    // machine and liveness checks below.
    if (resourcePid && inPidRange(*resourcePid)) {
        return static_cast<std::int32_t>(*resourcePid);
    }
    // `_NET_WM_PID` is only a claim by the client. A pid of another machine
    // could name an unrelated local process, and a pid that is no live local
    // process is stale: both are ignored rather than trusted.
    if (!claimedPid || !inPidRange(*claimedPid)) {
        return std::nullopt;
    }
    // An absent or empty WM_CLIENT_MACHINE counts as local. Only the parts before the first dot
    // are compared.
    if (clientMachine && !clientMachine->empty() &&
        shortName(*clientMachine) != shortName(hostName)) {
        return std::nullopt;
    }
    const auto pid = static_cast<std::int32_t>(*claimedPid);
    if (!isLiveProcess(pid)) {
        return std::nullopt;
    }
    return pid;
}

bool X11WindowQuery::isLiveProcess(std::int32_t pid) {
    // Signal 0 delivers nothing; it only checks. EPERM means the process exists but belongs to
    // another user. errno is read only when kill failed, because of the short-circuit.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::optional<Rect> X11WindowInfo::outerFrame() const {
    if (!clientArea) {
        return std::nullopt;
    }
    // A missing extents property counts as zero on every side, so each adjustment below applies
    // only when given.
    const FrameExtents extents = frameExtents.value_or(FrameExtents{});
    const FrameExtents shadow = shadowExtents.value_or(FrameExtents{});
    // Each side is the decoration minus the shadow, and it goes negative for a shadow alone. For
    // example, client x 100 and width 400 with a shadow of 20 on the left and right gives left
    // -20, so x becomes 120 and width 360.
    const double left = static_cast<double>(extents.left) - shadow.left;
    const double right = static_cast<double>(extents.right) - shadow.right;
    const double top = static_cast<double>(extents.top) - shadow.top;
    const double bottom = static_cast<double>(extents.bottom) - shadow.bottom;
    return Rect{clientArea->x - left, clientArea->y - top, clientArea->width + left + right,
                clientArea->height + top + bottom};
}

X11WindowQuery::X11WindowQuery(const XcbConnection& connection, xcb_window_t window, unsigned parts)
    : connection_(&connection), window_(window), parts_(parts) {
    xcb_connection_t* c = connection.raw();
    const XcbAtoms& atoms = connection.atoms();
    // Each part only sends its requests here, without waiting. parts_ keeps the same bits, so
    // collect() reads exactly the replies that were asked for.
    if ((parts & Pid) != 0) {
        // Without the X-Resource extension clientIds_ stays empty, and collect() falls back to the
        // `_NET_WM_PID` claim.
        if (connection.hasResourceClientIds()) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            clientIds_ = {c, xcb_res_query_client_ids(c, 1, &spec)};
        }
        netWmPid_ = XcbProperty::request(c, window, atoms.netWmPid, 4, XCB_ATOM_CARDINAL);
        clientMachine_ =
            XcbProperty::request(c, window, XCB_ATOM_WM_CLIENT_MACHINE, 256, XCB_ATOM_STRING);
    }
    if ((parts & Class) != 0) {
        wmClass_ = XcbProperty::request(c, window, XCB_ATOM_WM_CLASS, 1024, XCB_ATOM_STRING);
    }
    if ((parts & Title) != 0) {
        // A few bytes beyond the bound, so the cut happens at a character boundary.
        const std::size_t bytes = X11Text::maxTitleBytes + 4;
        netWmName_ = XcbProperty::request(c, window, atoms.netWmName, bytes);
        wmName_ = XcbProperty::request(c, window, XCB_ATOM_WM_NAME, bytes);
    }
    if ((parts & Type) != 0) {
        windowType_ = XcbProperty::request(c, window, atoms.netWmWindowType, 64, XCB_ATOM_ATOM);
        transientFor_ =
            XcbProperty::request(c, window, XCB_ATOM_WM_TRANSIENT_FOR, 4, XCB_ATOM_WINDOW);
    }
    if ((parts & Geometry) != 0) {
        geometry_ = {c, xcb_get_geometry(c, window)};
        // Translating the window's (0,0) to the root gives its origin in root coordinates. The
        // geometry reply only gives the size, and its position is relative to the parent, which
        // may be a frame.
        position_ = {c, xcb_translate_coordinates(c, window, connection.root(), 0, 0)};
        frameExtents_ =
            XcbProperty::request(c, window, atoms.netFrameExtents, 16, XCB_ATOM_CARDINAL);
        // One item more than a valid value holds, to tell a longer one.
        shadowExtents_ =
            XcbProperty::request(c, window, atoms.gtkFrameExtents, 20, XCB_ATOM_CARDINAL);
    }
    if ((parts & Desktop) != 0) {
        desktop_ = XcbProperty::request(c, window, atoms.netWmDesktop, 4, XCB_ATOM_CARDINAL);
    }
    if ((parts & MapState) != 0) {
        // This reply doubles as the existence test in collect(): it fails for a window that is
        // gone.
        attributes_ = {c, xcb_get_window_attributes(c, window)};
    }
    if ((parts & State) != 0) {
        states_ = XcbProperty::request(c, window, atoms.netWmState, 64 * 4, XCB_ATOM_ATOM);
    }
}

// Must follow construction on the same thread. Each reply is awaited here, in the order of the
// parts.
X11WindowInfo X11WindowQuery::collect() {
    const XcbAtoms& atoms = connection_->atoms();
    X11WindowInfo info;
    info.window = window_;
    if ((parts_ & Pid) != 0) {
        std::optional<std::uint32_t> resourcePid;
        if (clientIds_) {
            xcb_res_client_id_value_iterator_t it =
                xcb_res_query_client_ids_ids_iterator(clientIds_.get());
            // The first entry that carries the local-pid mask and at least one value wins; others,
            // such as client XIDs, are skipped.
            for (; it.rem > 0; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    resourcePid = *xcb_res_client_id_value_value(it.data);
                    break;
                }
            }
        }
        info.pid = ownerPid(resourcePid, XcbProperty::cardinal(netWmPid_, XCB_ATOM_CARDINAL),
                            XcbProperty::text(clientMachine_, atoms), localHostName());
        // True only when a pid came from the claim path, that is, when the resource pid was absent
        // or out of range but ownerPid still returned one.
        info.pidClaimed = info.pid && !(resourcePid && inPidRange(*resourcePid));
    }
    if ((parts_ & Class) != 0) {
        if (auto names = XcbProperty::wmClass(wmClass_)) {
            info.wmInstance = std::move(names->first);
            info.wmClass = std::move(names->second);
        }
    }
    if ((parts_ & Title) != 0) {
        // `_NET_WM_NAME` must be UTF8_STRING (EWMH); one of another type is ignored.
        if (netWmName_ && netWmName_->type == atoms.utf8String) {
            info.title = XcbProperty::text(netWmName_, atoms);
        }
        if (!info.title) {
            info.title = XcbProperty::text(wmName_, atoms);
        }
    }
    if ((parts_ & Type) != 0) {
        if (auto types = XcbProperty::cardinals(windowType_, XCB_ATOM_ATOM)) {
            info.windowTypes = std::vector<xcb_atom_t>(types->begin(), types->end());
        }
        if (auto parent = XcbProperty::cardinal(transientFor_, XCB_ATOM_WINDOW)) {
            info.transientFor = *parent;
        }
    }
    if ((parts_ & Geometry) != 0) {
        // Both replies are needed. For a window destroyed meanwhile clientArea stays absent, which
        // also makes plausibleShadow reject the shadow and outerFrame() return nothing.
        if (geometry_ && position_) {
            info.clientArea =
                Rect{static_cast<double>(position_->dst_x), static_cast<double>(position_->dst_y),
                     static_cast<double>(geometry_->width), static_cast<double>(geometry_->height)};
        }
        if (auto extents = XcbProperty::cardinals(frameExtents_, XCB_ATOM_CARDINAL, 4)) {
            const auto& e = *extents;
            // Extents beyond any real decoration mean a malformed property.
            if (e[0] < extentLimit && e[1] < extentLimit && e[2] < extentLimit &&
                e[3] < extentLimit) {
                info.frameExtents = FrameExtents{e[0], e[1], e[2], e[3]};
            }
        }
        // Runs after clientArea is set, because plausibleShadow checks the shadow against it.
        info.shadowExtents = plausibleShadow(
            XcbProperty::cardinals(shadowExtents_, XCB_ATOM_CARDINAL, 4), info.clientArea);
    }
    if ((parts_ & Desktop) != 0) {
        info.desktop = XcbProperty::cardinal(desktop_, XCB_ATOM_CARDINAL);
    }
    if ((parts_ & State) != 0) {
        if (auto states = XcbProperty::cardinals(states_, XCB_ATOM_ATOM)) {
            info.states = std::vector<xcb_atom_t>(states->begin(), states->end());
        }
    }
    if ((parts_ & MapState) != 0) {
        // attributes_ is tested before it is dereferenced; a failed reply marks the window gone
        // and not viewable.
        info.exists = static_cast<bool>(attributes_);
        info.viewable = info.exists && attributes_->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    return info;
}

std::vector<X11WindowInfo> queryWindows(const XcbConnection& connection,
                                        const std::vector<xcb_window_t>& windows, unsigned parts) {
    // Every query is built, so every request is sent, before the first collect(). Building and
    // collecting one window at a time would cost one round trip per window.
    std::vector<X11WindowQuery> queries;
    queries.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        queries.emplace_back(connection, window, parts);
    }
    std::vector<X11WindowInfo> infos;
    infos.reserve(queries.size());
    for (X11WindowQuery& query : queries) {
        infos.push_back(query.collect());
    }
    return infos;
}

}  // namespace tessarine
