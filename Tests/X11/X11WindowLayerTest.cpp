// The window-list layer a window's EWMH types give; pure, no X server needed.
// Only layer 0 counts as an application's window for the capture watchdog.
#include <gtest/gtest.h>

#include "Platform/X11/X11WindowList.h"

namespace tessarine {
namespace {

// The fields get distinct numbers of their own so each case can name a type by its number, and
// layer() can be checked with no server to intern atoms.
TEST(X11WindowLayerTest, OnlyNormalWindowsAndDialogsLieOnLayerZero) {
    XcbAtoms atoms;
    atoms.netWmWindowTypeNormal = 101;
    atoms.netWmWindowTypeDialog = 102;
    atoms.netWmWindowTypeUtility = 103;
    atoms.netWmWindowTypeToolbar = 104;
    atoms.netWmWindowTypeMenu = 105;
    atoms.netWmWindowTypeDropdownMenu = 106;
    atoms.netWmWindowTypePopupMenu = 107;
    atoms.netWmWindowTypeTooltip = 108;
    atoms.netWmWindowTypeNotification = 109;
    atoms.netWmWindowTypeSplash = 110;
    atoms.netWmWindowTypeDock = 111;
    atoms.netWmWindowTypeDesktop = 112;
    // Matches none of the fields set above, so it stands for a type the table does not know.
    constexpr xcb_atom_t unknownType = 999;
    using Types = std::vector<xcb_atom_t>;
    // A missing property (nullopt) and an empty list both give layer 0; where several types are
    // listed, the first one the table knows decides, so {999, 103} gives 3 while {101, 103} gives
    // 0.
    const struct {
        std::optional<Types> types;
        std::int64_t layer;
    } cases[] = {
        {std::nullopt, 0},
        {Types{}, 0},
        {Types{101}, 0},
        {Types{102}, 0},
        {Types{103}, 3},
        {Types{104}, 3},
        {Types{105}, 3},
        {Types{106}, 3},
        {Types{107}, 3},
        {Types{108}, 3},
        {Types{109}, 3},
        {Types{110}, 3},
        {Types{111}, 20},
        {Types{112}, -2147483623},
        {Types{unknownType, 103}, 3},  // the first known type counts
        {Types{101, 103}, 0},
        {Types{XCB_ATOM_NONE, 108}, 3},
        {Types{unknownType}, 0},
    };
    // The case has no name field, so a failure prints the first type and the list's length to tell
    // which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(X11WindowList::layer(atoms, c.types), c.layer)
            << (c.types && !c.types->empty() ? c.types->front() : 0) << " first of "
            << (c.types ? c.types->size() : 0) << " types";
    }
}

}  // namespace
}  // namespace tessarine
