// The arrangeable window list that defines window indices, and the lookup of
// an observed window's element.
#include "TessarineApp/Accessibility/AXWindowLookup.h"

#include <gtest/gtest.h>

#include <vector>

#include "Support/SimDesktopFixture.h"

namespace tessarine {
namespace {

// Every window that add() creates goes to this process; kPid + 1 is a second application, and 999
// is never added, so it stands for a process that does not exist.
constexpr std::int32_t kPid = 501;

class AXWindowLookupTest : public SimDesktopFixture {
  protected:
    // Windows are appended in call order, and that is the order the simulated application lists
    // them in.
    SimWindowId add(SimWindow window) { return desktop.addWindow(kPid, std::move(window), false); }

    // Maps simulated ids to the accessibility elements the lookup should return, so expectations
    // compare WindowSlot values and not ids.
    std::vector<AXWindowLookup::WindowSlot> elementsOf(const std::vector<SimWindowId>& ids) const {
        std::vector<AXWindowLookup::WindowSlot> elements;
        for (const SimWindowId id : ids) {
            elements.push_back(desktop.windowElement(id));
        }
        return elements;
    }

    // The fixture's accessibility interface, the one both lookups read through.
    Accessibility& ax = platform.accessibility;
};

// Of the ten windows added, only the two default windows and the dialog count, so they take
// indices 0, 1 and 2.
TEST_F(AXWindowLookupTest, ListsOnlyWindowsWithAnArrangeableSubroleInTheApplicationsOrder) {
    addApp(kPid, "org.example.editor");
    const SimWindowId first = add({});
    SimWindow sheet;
    sheet.role = "AXSheet";  // never a window, whatever its subrole
    add(sheet);
    SimWindow floating;
    floating.subrole = "AXFloatingWindow";
    add(floating);
    SimWindow noSubrole;
    noSubrole.subrole.reset();
    add(noSubrole);
    SimWindow dialog;
    dialog.subrole = std::string(kAXDialogSubrole);
    const SimWindowId second = add(dialog);
    SimWindow unreadableRole;
    // A window whose role cannot be read is left out, and the rest of the list is still returned.
    unreadableRole.copyErrors.emplace(kAXRoleAttribute, AXError::cannotComplete);
    add(unreadableRole);
    SimWindow roleNotText;
    roleNotText.copyOverrides.emplace(kAXRoleAttribute, PlatformValue::integer(1));
    add(roleNotText);
    SimWindow subroleNotText;
    subroleNotText.copyOverrides.emplace(kAXSubroleAttribute, std::nullopt);
    add(subroleNotText);
    SimWindow caseDiffers;
    // The role comparison is exact, so a role that differs only in case is no window.
    caseDiffers.role = "axwindow";
    add(caseDiffers);
    const SimWindowId third = add({});

    const auto list = AXWindowLookup::axWindowList(ax, kPid);

    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, elementsOf({first, second, third}));
}

// Any failure to read the windows attribute gives nullopt. That keeps it distinct from an
// application that has no windows, which gets an empty list.
TEST_F(AXWindowLookupTest, GivesNoListWhenTheWindowsAttributeIsUnreadableButAnEmptyListForNone) {
    struct Case {
        const char* name;
        AXError error;
        // An outer nullopt leaves the attribute alone; an engaged but empty value makes the read
        // succeed with no value.
        std::optional<std::optional<PlatformValue>> override;
    };
    const Case cases[] = {
        {"read error", AXError::cannotComplete, std::nullopt},
        {"success without value", AXError::success, std::optional<PlatformValue>{}},
        {"not an array", AXError::success, PlatformValue::string("windows")},
        {"array with a non-element", AXError::success,
         PlatformValue::array(
             {PlatformValue::element(AXUIElement::window(kPid, 1)), PlatformValue::integer(2)})},
    };
    addApp(kPid, "org.example.editor");
    add({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets both the error and the override, so the previous case's settings never
        // carry over.
        desktop.application(kPid)->windowsError = c.error;
        desktop.application(kPid)->windowsOverride = c.override;

        EXPECT_FALSE(AXWindowLookup::axWindowList(ax, kPid).has_value());
    }

    addApp(kPid + 1, "org.example.empty");
    const auto empty = AXWindowLookup::axWindowList(ax, kPid + 1);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(AXWindowLookup::axWindowList(ax, 999).has_value()) << "no such process";
}

// Where an application keeps the place of a closed window (a null entry), the
// windows after it keep their indexes, and the place itself is no window.
TEST_F(AXWindowLookupTest, AKeptPlaceHoldsItsIndexAndHasNoElement) {
    // The override array, not the add order, sets the list: `third` was added second but is listed
    // last.
    addApp(kPid, "org.example.terminal");
    const SimWindowId first = add({});
    const SimWindowId third = add({});
    SimWindow floating;
    floating.subrole = "AXFloatingWindow";
    const SimWindowId skipped = add(floating);
    // Index 1 is a null entry, and the floating window sits at index 2 of the raw array.
    desktop.application(kPid)->windowsOverride =
        PlatformValue::array({PlatformValue::element(desktop.windowElement(first)), PlatformValue(),
                              PlatformValue::element(desktop.windowElement(skipped)),
                              PlatformValue::element(desktop.windowElement(third))});

    const auto list = AXWindowLookup::axWindowList(ax, kPid);
    ASSERT_TRUE(list.has_value());
    // The null entry keeps its slot as nullopt. The floating window is dropped without a slot, so
    // `third` moves to index 2.
    EXPECT_EQ(*list,
              (std::vector<AXWindowLookup::WindowSlot>{desktop.windowElement(first), std::nullopt,
                                                       desktop.windowElement(third)}));
    const std::vector<RunningAppInfo> apps = {{"org.example.terminal", kPid}};
    const auto lookup = [&](std::int64_t index) {
        return AXWindowLookup::axElement(ax, ObservedWindow{"org.example.terminal", index, {}, {}},
                                         apps);
    };
    // Index 1 is the kept place, which has no element; index 2 resolves to `third`.
    EXPECT_EQ(lookup(1), std::nullopt);
    EXPECT_EQ(lookup(2), desktop.windowElement(third));
}

TEST_F(AXWindowLookupTest, FindsTheElementAtTheWindowIndexInTheFirstApplicationOnly) {
    addApp(kPid, "org.example.editor");
    addApp(kPid + 1, "org.example.editor");
    const SimWindowId first = add({});
    const SimWindowId second = add({});
    // The second instance gets three windows; the lookups below show that none of them can be
    // reached.
    desktop.addWindow(kPid + 1, {}, false);
    desktop.addWindow(kPid + 1, {}, false);
    desktop.addWindow(kPid + 1, {}, false);
    const std::vector<RunningAppInfo> apps = {{"org.example.editor", kPid},
                                              {"org.example.editor", kPid + 1}};
    const auto lookup = [&](const char* bundleId, std::int64_t index) {
        return AXWindowLookup::axElement(ax, ObservedWindow{bundleId, index, {}, {}}, apps);
    };

    EXPECT_EQ(lookup("org.example.editor", 0), desktop.windowElement(first));
    EXPECT_EQ(lookup("org.example.editor", 1), desktop.windowElement(second));
    // The second instance has a third window, but only the first is searched.
    EXPECT_EQ(lookup("org.example.editor", 2), std::nullopt);
    // A negative index finds nothing and does not wrap around.
    EXPECT_EQ(lookup("org.example.editor", -1), std::nullopt);
    EXPECT_EQ(lookup("org.example.other", 0), std::nullopt);

    desktop.application(kPid)->windowsError = AXError::cannotComplete;
    EXPECT_EQ(lookup("org.example.editor", 0), std::nullopt)
        << "an unreadable first instance does not fall through to the second";
}

}  // namespace
}  // namespace tessarine
