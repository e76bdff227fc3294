// What a window's EWMH types (and ICCCM transient hint) make of it: its
// subrole and its window-list layer. Pure, no X server needed. Only layer 0
// counts as an application's window for the capture watchdog.
#include <gtest/gtest.h>

#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11WindowList.h"

namespace tessarine {
namespace {

// A number of its own for every window type, so the tables can name them.
enum Type : xcb_atom_t {
    normal = 101,
    dialog,
    utility,
    toolbar,
    menu,
    dropdownMenu,
    popupMenu,
    tooltip,
    notification,
    splash,
    dock,
    desktop,
    unknownType = 999,
};
using Types = std::vector<xcb_atom_t>;

XcbAtoms typeAtoms() {
    XcbAtoms atoms;
    atoms.netWmWindowTypeNormal = normal;
    atoms.netWmWindowTypeDialog = dialog;
    atoms.netWmWindowTypeUtility = utility;
    atoms.netWmWindowTypeToolbar = toolbar;
    atoms.netWmWindowTypeMenu = menu;
    atoms.netWmWindowTypeDropdownMenu = dropdownMenu;
    atoms.netWmWindowTypePopupMenu = popupMenu;
    atoms.netWmWindowTypeTooltip = tooltip;
    atoms.netWmWindowTypeNotification = notification;
    atoms.netWmWindowTypeSplash = splash;
    atoms.netWmWindowTypeDock = dock;
    atoms.netWmWindowTypeDesktop = desktop;
    return atoms;
}

TEST(X11SubroleTest, TypesAndTransienceMapOntoSubroles) {
    const XcbAtoms atoms = typeAtoms();
    const struct {
        std::optional<Types> types;
        bool transient;
        std::string subrole;
    } cases[] = {
        {std::nullopt, false, "AXStandardWindow"},
        {std::nullopt, true, "AXDialog"},  // ICCCM: a transient without a type is a dialog
        {Types{}, true, "AXDialog"},
        {Types{normal}, true, "AXStandardWindow"},  // the type wins
        {Types{dialog}, false, "AXDialog"},
        {Types{unknownType, dialog}, false, "AXDialog"},  // first known type
        {Types{utility}, false, "AXFloatingWindow"},
        {Types{dock}, false, "AXSystemDialog"},
        {Types{splash}, false, "AXSystemDialog"},
        {Types{unknownType}, false, "AXUnknown"},
        {Types{XCB_ATOM_NONE}, false, "AXUnknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11Accessibility::subrole(atoms, c.types, c.transient), c.subrole)
            << (c.types ? c.types->size() : 0) << " types, transient " << c.transient;
    }
}

TEST(X11WindowLayerTest, OnlyNormalWindowsAndDialogsLieOnLayerZero) {
    const XcbAtoms atoms = typeAtoms();
    const struct {
        std::optional<Types> types;
        std::int64_t layer;
    } cases[] = {
        {std::nullopt, 0},
        {Types{}, 0},
        {Types{normal}, 0},
        {Types{dialog}, 0},
        {Types{utility}, 3},
        {Types{toolbar}, 3},
        {Types{menu}, 3},
        {Types{dropdownMenu}, 3},
        {Types{popupMenu}, 3},
        {Types{tooltip}, 3},
        {Types{notification}, 3},
        {Types{splash}, 3},
        {Types{dock}, 20},
        {Types{desktop}, -2147483623},
        {Types{unknownType, utility}, 3},  // the first known type counts
        {Types{normal, utility}, 0},
        {Types{XCB_ATOM_NONE, tooltip}, 3},
        {Types{unknownType}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11WindowList::layer(atoms, c.types), c.layer)
            << (c.types && !c.types->empty() ? c.types->front() : 0) << " first of "
            << (c.types ? c.types->size() : 0) << " types";
    }
}

}  // namespace
}  // namespace tessarine
