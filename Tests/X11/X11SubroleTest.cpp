// The subrole a window's EWMH type and ICCCM transient hint give; pure, no X
// server needed.
#include <gtest/gtest.h>

#include "Platform/X11/X11Accessibility.h"

namespace tessarine {
namespace {

TEST(X11SubroleTest, TypesAndTransienceMapOntoSubroles) {
    XcbAtoms atoms;
    atoms.netWmWindowTypeNormal = 101;
    atoms.netWmWindowTypeDialog = 102;
    atoms.netWmWindowTypeUtility = 103;
    atoms.netWmWindowTypeDock = 104;
    atoms.netWmWindowTypeSplash = 105;
    constexpr xcb_atom_t unknownType = 999;
    const struct {
        std::optional<std::vector<xcb_atom_t>> types;
        bool transient;
        std::string subrole;
    } cases[] = {
        {std::nullopt, false, "AXStandardWindow"},
        {std::nullopt, true, "AXDialog"},  // ICCCM: a transient without a type is a dialog
        {std::vector<xcb_atom_t>{}, true, "AXDialog"},
        {std::vector<xcb_atom_t>{101}, true, "AXStandardWindow"},  // the type wins
        {std::vector<xcb_atom_t>{102}, false, "AXDialog"},
        {std::vector<xcb_atom_t>{unknownType, 102}, false, "AXDialog"},  // first known type
        {std::vector<xcb_atom_t>{103}, false, "AXFloatingWindow"},
        {std::vector<xcb_atom_t>{104}, false, "AXSystemDialog"},
        {std::vector<xcb_atom_t>{105}, false, "AXSystemDialog"},
        {std::vector<xcb_atom_t>{unknownType}, false, "AXUnknown"},
        {std::vector<xcb_atom_t>{XCB_ATOM_NONE}, false, "AXUnknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11Accessibility::subrole(atoms, c.types, c.transient), c.subrole)
            << (c.types ? c.types->size() : 0) << " types, transient " << c.transient;
    }
}

}  // namespace
}  // namespace tessarine
