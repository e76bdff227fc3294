// The arrangeable windows of one process as the accessibility interface lists
// them, and the element of an observed window. This list defines the window
// index that capture, restore and the Space provider all count in.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Accessibility.h"
#include "TessarineCore/Model/Records.h"

namespace tessarine {

// Stateless: every call asks the accessibility interface anew, so any thread
// may call, also concurrently. Nothing here logs or throws; an unreadable
// answer gives no list or no element.
namespace AXWindowLookup {

// The subroles of windows that the system arranges: "AXStandardWindow" and
// "AXDialog". Built once, on first use.
const std::set<std::string, std::less<>>& arrangeableSubroles();

// One place in an application's window list: the window there, or none where
// the application keeps the place of a window that has closed (a null entry of
// "AXWindows"), so that the windows after it keep their indexes.
using WindowSlot = std::optional<AXUIElement>;

// The process's windows whose role is "AXWindow" and whose subrole is
// arrangeable, in the order the application lists them, and its kept places.
// A window's index is its 0-based position here. None when "AXWindows" cannot
// be read or holds anything but elements and nulls (as opposed to an empty
// list: a process with no windows).
std::optional<std::vector<WindowSlot>> axWindowList(Accessibility& accessibility, std::int32_t pid);

// The element of `window`: looked up only in the first of `runningApplications`
// with the window's bundle identifier, at its window index. None when there is
// no such application, its list is unreadable or the index is out of range.
std::optional<AXUIElement> axElement(Accessibility& accessibility, const ObservedWindow& window,
                                     const std::vector<RunningAppInfo>& runningApplications);

}  // namespace AXWindowLookup

}  // namespace tessarine
