// Reading RandR monitors, their outputs' names and EDIDs in two batches.
#include "Platform/X11/RandrMonitors.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <tuple>

#include "Platform/X11/X11Text.h"
#include "Platform/X11/XcbReply.h"

namespace tessarine::RandrMonitors {
namespace {

// One monitor between the two passes of query(): the fields read from the monitors reply, plus the
// replies of the name, output-info and EDID requests. The first loop issues all of these requests
// before the second loop reads any reply.
struct PendingMonitor {
    X11Monitor monitor;
    // This stays XCB_NONE for a monitor with no outputs (a virtual monitor). In that case
    // outputInfo and edid are never requested and stay empty.
    xcb_randr_output_t output = XCB_NONE;
    XcbReply<xcb_get_atom_name_reply> name;
    XcbReply<xcb_randr_get_output_info_reply> outputInfo;
    XcbReply<xcb_randr_get_output_property_reply> edid;
};

// An empty reply (no request made, or it failed) gives an empty name. Otherwise the reply's bytes
// are taken with the reply's own length, since X atom names are not NUL-terminated, and converted
// from Latin-1 to UTF-8.
std::string atomName(XcbReply<xcb_get_atom_name_reply>& reply) {
    if (!reply) {
        return {};
    }
    const int length = xcb_get_atom_name_name_length(reply.get());
    return X11Text::latin1ToUtf8(
        std::string_view(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(length)));
}

// The active monitors; no reply without RandR 1.5.
XcbReply<xcb_randr_get_monitors_reply> requestMonitors(const XcbConnection& connection) {
    if (!connection.hasRandrMonitors()) {
        return {};
    }
    xcb_connection_t* c = connection.raw();
    // The last argument asks only for active monitors.
    return {c, xcb_randr_get_monitors(c, connection.root(), 1)};
}

}  // namespace

// A case-insensitive prefix test: "edp-1" becomes "EDP-1" and matches, "HDMI-1" does not, and an
// empty connector never matches. Each char goes through unsigned char because std::toupper needs a
// non-negative value.
bool isBuiltInConnector(const std::string& connector) {
    std::string upper;
    for (const char c : connector) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper.starts_with("EDP") || upper.starts_with("LVDS") || upper.starts_with("DSI");
}

std::size_t queryCount(const XcbConnection& connection) {
    XcbReply<xcb_randr_get_monitors_reply> monitors = requestMonitors(connection);
    // The count comes from the reply header, without walking the monitor entries.
    return monitors ? static_cast<std::size_t>(monitors->nMonitors) : 0;
}

std::vector<X11Monitor> inDisplayOrder(std::vector<X11Monitor> monitors) {
    // Step one moves the primary to the front and keeps the others in RandR's order.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const X11Monitor& monitor) { return monitor.primary; });
    // Each monitor's group is the place of the first monitor with its origin.
    std::vector<std::pair<std::size_t, X11Monitor>> grouped;
    grouped.reserve(monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        std::size_t group = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (monitors[j].area.origin() == monitors[i].area.origin()) {
                group = j;
                break;
            }
        }
        // Example: after the partition, A is the primary at (0,0) 1920x1080, B is at (1920,0) and
        // C is at (0,0) 1280x720. The groups come out as 0, 1 and 0.
        grouped.emplace_back(group, std::move(monitors[i]));
    }
    // Sorted by (group, width, height, name), the example above gives C, A, B: the smaller C goes
    // ahead of the primary A within their shared group. The stable sort keeps RandR's order where
    // every key ties.
    std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.area.width, a.second.area.height, a.second.name) <
               std::tie(b.first, b.second.area.width, b.second.area.height, b.second.name);
    });
    std::vector<X11Monitor> ordered;
    ordered.reserve(grouped.size());
    for (auto& [group, monitor] : grouped) {
        ordered.push_back(std::move(monitor));
    }
    return ordered;
}

std::vector<Rect> queryAreas(const XcbConnection& connection) {
    XcbReply<xcb_randr_get_monitors_reply> monitors = requestMonitors(connection);
    std::vector<Rect> areas;
    if (!monitors) {
        return areas;
    }
    // In query()'s order: monitors sharing an origin whose sizes tie have one
    // area, so the names that query() orders them by change no area here.
    std::vector<X11Monitor> unnamed;
    // it.rem counts the entries left, and xcb_randr_monitor_info_next steps over each entry's
    // variable-length output list.
    xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
    for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        X11Monitor monitor;
        monitor.area =
            Rect{static_cast<double>(it.data->x), static_cast<double>(it.data->y),
                 static_cast<double>(it.data->width), static_cast<double>(it.data->height)};
        monitor.primary = it.data->primary != 0;
        unnamed.push_back(std::move(monitor));
    }
    for (const X11Monitor& monitor : inDisplayOrder(std::move(unnamed))) {
        areas.push_back(monitor.area);
    }
    return areas;
}

std::vector<X11Monitor> query(const XcbConnection& connection) {
    XcbReply<xcb_randr_get_monitors_reply> monitors = requestMonitors(connection);
    if (!monitors) {
        return {};
    }
    xcb_connection_t* c = connection.raw();
    std::vector<PendingMonitor> pending;
    xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
    for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        PendingMonitor entry;
        entry.monitor.area =
            Rect{static_cast<double>(info->x), static_cast<double>(info->y),
                 static_cast<double>(info->width), static_cast<double>(info->height)};
        entry.monitor.primary = info->primary != 0;
        // This atom is kept as the display id alongside the decoded name.
        entry.monitor.nameAtom = info->name;
        entry.name = {c, xcb_get_atom_name(c, info->name)};
        if (xcb_randr_monitor_info_outputs_length(info) > 0) {
            // Only the first output is consulted. The connector name and the EDID both come from
            // it.
            entry.output = xcb_randr_monitor_info_outputs(info)[0];
            entry.outputInfo = {c, xcb_randr_get_output_info(c, entry.output, XCB_CURRENT_TIME)};
            // When the EDID atom is XCB_ATOM_NONE no property request is sent, and the monitor's
            // edid stays empty.
            if (connection.atoms().edid != XCB_ATOM_NONE) {
                // 256 bytes: the base block, and room for a first extension.
                entry.edid = {
                    c, xcb_randr_get_output_property(c, entry.output, connection.atoms().edid,
                                                     XCB_ATOM_ANY, 0, 64, 0, 0)};
            }
        }
        pending.push_back(std::move(entry));
    }

    std::vector<X11Monitor> result;
    result.reserve(pending.size());
    for (PendingMonitor& entry : pending) {
        entry.monitor.name = atomName(entry.name);
        if (entry.outputInfo) {
            const int length = xcb_randr_get_output_info_name_length(entry.outputInfo.get());
            entry.monitor.connector = X11Text::latin1ToUtf8(
                std::string_view(reinterpret_cast<const char*>(
                                     xcb_randr_get_output_info_name(entry.outputInfo.get())),
                                 static_cast<std::size_t>(length)));
        }
        // The bytes are parsed only from a reply in 8-bit format. Any other format leaves edid
        // unset.
        if (entry.edid && entry.edid->format == 8) {
            const std::span<const std::uint8_t> bytes(
                xcb_randr_get_output_property_data(entry.edid.get()),
                static_cast<std::size_t>(
                    xcb_randr_get_output_property_data_length(entry.edid.get())));
            entry.monitor.edid = Edid::parse(bytes);
        }
        // A monitor without output info has an empty connector and so is never builtIn.
        entry.monitor.builtIn = isBuiltInConnector(entry.monitor.connector);
        result.push_back(std::move(entry.monitor));
    }
    return inDisplayOrder(std::move(result));
}

}  // namespace tessarine::RandrMonitors
