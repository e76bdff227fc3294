// Application identity on X11: an application is a WM_CLASS class, however
// many processes own its windows, and each window belongs to the application
// of its own class. Checked on the registry alone and on the test desktop with
// plain xterm processes (which share the class XTerm) and a Tk program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "BackendDesktopTest.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11Desktop.h"
#include "TestDesktop.h"

namespace tessarine::test {
namespace {

TEST(X11ApplicationsTest, AClassKeepsOneIdentifierThatNamesNoOtherApplication) {
    X11Applications applications(500, "org.example.Own");
    const auto idOf = [&](std::optional<std::int32_t> pid, std::optional<std::string> wmClass) {
        const auto app = applications.of(pid, wmClass);
        return app ? std::optional<std::int32_t>(app->id) : std::nullopt;
    };
    // The first window's owner names the class; later owners do not change it.
    EXPECT_EQ(idOf(100, "XTerm"), 100);
    EXPECT_EQ(idOf(101, "XTerm"), 100);
    EXPECT_EQ(idOf(std::nullopt, "XTerm"), 100);
    // Another class of that process, or a class of a process whose pid an
    // application already stands for, gets an identifier no process has.
    const auto toplevel = idOf(100, "Toplevel");
    ASSERT_TRUE(toplevel);
    EXPECT_GE(*toplevel, X11Applications::firstUnrelatedId);
    const auto remote = idOf(std::nullopt, "Remote");
    ASSERT_TRUE(remote);
    EXPECT_GE(*remote, X11Applications::firstUnrelatedId);
    EXPECT_NE(remote, toplevel);
    EXPECT_EQ(idOf(102, "Toplevel"), toplevel);
    // This process's windows are its own application whatever their class;
    // another process's window without a class belongs to none.
    EXPECT_EQ(applications.of(500, "tessarine"), (X11Application{500, "org.example.Own"}));
    EXPECT_EQ(idOf(103, std::nullopt), std::nullopt);
    EXPECT_EQ(idOf(103, ""), std::nullopt);
}

// Regression: a window's index was its position in the class's window list,
// so closing one window gave the windows after it other indexes.
TEST(X11ApplicationsTest, AWindowKeepsItsIndexAndANewOneTakesTheLowestFree) {
    X11Applications applications(500, "org.example.Own");
    using Window = X11Applications::Window;
    using Indexes = std::vector<std::int64_t>;
    const std::int32_t term = 100;
    const std::int32_t editor = 200;
    EXPECT_EQ(applications.numberWindows({{term, 11}, {term, 12}, {editor, 21}, {term, 13}}),
              (Indexes{0, 1, 0, 2}));
    // 11 closed: 12 and 13 keep theirs; a new window takes the freed 0, the
    // next one 3. The client list's order changes none of them.
    EXPECT_EQ(applications.numberWindows({{term, 13}, {term, 12}, {editor, 21}, {term, 14}}),
              (Indexes{2, 1, 0, 0}));
    EXPECT_EQ(
        applications.numberWindows({{term, 13}, {term, 12}, {editor, 21}, {term, 14}, {term, 15}}),
        (Indexes{2, 1, 0, 0, 3}));

    // A reader sees the windows at their indexes; one not numbered yet takes
    // the lowest index no numbered window holds.
    using Slots = std::vector<std::optional<std::uint32_t>>;
    EXPECT_EQ(applications.windowsByIndex(term, {12, 13}), (Slots{std::nullopt, 12, 13}));
    EXPECT_EQ(applications.windowsByIndex(term, {16, 15, 12}),
              (Slots{std::nullopt, 12, std::nullopt, 15, 16}));
    EXPECT_EQ(applications.windowsByIndex(editor, {}), Slots{});
    // An application's last window gone, it starts again at 0.
    EXPECT_EQ(applications.numberWindows({Window{term, 16}}), Indexes{0});
    EXPECT_EQ(applications.windowsByIndex(editor, {22}), Slots{22});
}

// On the window managers every behaviour must hold on.
class X11ApplicationDesktopTest : public BackendDesktopTest, public WindowManagerParam {
  protected:
    X11ApplicationDesktopTest() { windowManager = GetParam(); }

    std::vector<RunningApplication> applicationsOf(const std::string& bundleId) {
        std::vector<RunningApplication> found;
        for (const RunningApplication& app : backend->workspace().runningApplications()) {
            if (app.bundleIdentifier == bundleId) {
                found.push_back(app);
            }
        }
        return found;
    }
    std::optional<std::int64_t> listedOwner(xcb_window_t window) {
        const auto list = backend->windowList().CGWindowListCopyWindowInfo(
            kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
        const PlatformValue* entry = list ? listedWindow(*list, window) : nullptr;
        const PlatformValue* owner = entry != nullptr ? entry->find(kCGWindowOwnerPID) : nullptr;
        return owner != nullptr ? owner->int64Value() : std::nullopt;
    }
};

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11ApplicationDesktopTest,
                         ::testing::ValuesIn(requiredWindowManagers()), WindowManagerParamName{});

// Regression: windows were grouped by owning process, so two plain xterms
// were two applications of one bundle identifier, and every lookup by that
// identifier found the first one's window only.
TEST_P(X11ApplicationDesktopTest, PlainXtermProcessesAreOneApplicationWithAWindowEach) {
    std::vector<RunningApplication> launched;
    backend->workspace().addObserver(
        WorkspaceNotification::didLaunchApplication, [&](const PlatformValue& info) {
            launched.push_back(*info.find(kNSWorkspaceApplicationKey)->applicationValue());
        });
    pid_t firstPid = 0;
    const auto first = desktop->startXterm("", "plain one", &firstPid);
    const auto second = desktop->startXterm("", "plain two");
    ASSERT_TRUE(first && second);

    const auto apps = applicationsOf("XTerm");
    ASSERT_EQ(apps.size(), 1u);
    const std::int32_t id = apps[0].processIdentifier;
    EXPECT_EQ(windowsOf(id), (std::vector<AXUIElement>{AXUIElement::window(id, *first),
                                                       AXUIElement::window(id, *second)}));
    EXPECT_EQ(listedOwner(*first), id);
    EXPECT_EQ(listedOwner(*second), id);
    EXPECT_TRUE(pumpUntil([&] { return !launched.empty(); }));
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(
        std::count_if(launched.begin(), launched.end(),
                      [](const RunningApplication& a) { return a.bundleIdentifier == "XTerm"; }),
        1)
        << "the second window of a running class is no launch";

    // The application's observer hears the second process's window.
    std::vector<AXUIElement> moved;
    std::shared_ptr<AXObserver> observer;
    Accessibility& ax = backend->accessibility();
    ASSERT_EQ(ax.AXObserverCreate(
                  id,
                  [&](AXObserver&, const AXUIElement& element, const std::string&, void*) {
                      moved.push_back(element);
                  },
                  observer),
              AXError::success);
    ASSERT_EQ(observer->AXObserverAddNotification(ax.AXUIElementCreateApplication(id),
                                                  kAXMovedNotification, nullptr),
              AXError::success);
    observer->addRunLoopSourceToMainRunLoop();
    ASSERT_EQ(
        desktop
            ->run({"/usr/bin/wmctrl", "-i", "-r", std::to_string(*second), "-e", "0,400,300,-1,-1"})
            .exitCode,
        0);
    EXPECT_TRUE(pumpUntil([&] {
        return std::find(moved.begin(), moved.end(), AXUIElement::window(id, *second)) !=
               moved.end();
    }));

    // The first process quits: the application and its identifier stay.
    desktop->stopClient(firstPid);
    ASSERT_TRUE(TestDesktop::waitUntil([&] {
        const auto clients = desktop->clientList();
        return std::find(clients.begin(), clients.end(), *first) == clients.end();
    }));
    const auto left = applicationsOf("XTerm");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].processIdentifier, id);
    // The second window keeps its index; the first one's is free, and the
    // next window takes it.
    using Slots = std::vector<std::optional<AXUIElement>>;
    EXPECT_EQ(windowSlotsOf(id), (Slots{std::nullopt, AXUIElement::window(id, *second)}));
    const auto third = desktop->startXterm("", "plain three");
    ASSERT_TRUE(third);
    EXPECT_EQ(windowSlotsOf(id),
              (Slots{AXUIElement::window(id, *third), AXUIElement::window(id, *second)}));
}

// Regression: the first window of a process that named a class named the
// whole process, so a Tk program's second top-level window (class
// Toplevel) was counted as, or relabelled, the program's own.
TEST_P(X11ApplicationDesktopTest, AWindowsApplicationComesFromItsOwnClass) {
    const std::filesystem::path script = desktop->directory() / "two-windows.tcl";
    std::ofstream(script) << "wm title . {tk main}\n"
                             "toplevel .second\n"
                             "wm title .second {tk second}\n";
    // Tk names the main window's class after the program: "Tesstk".
    desktop->startClient({"/usr/bin/wish", script.string(), "-name", "tesstk"});
    std::vector<RunningApplication> main;
    std::vector<RunningApplication> second;
    ASSERT_TRUE(pumpUntil([&] {
        main = applicationsOf("Tesstk");
        second = applicationsOf("Toplevel");
        return main.size() == 1 && second.size() == 1 &&
               windowsOf(main[0].processIdentifier).size() == 1 &&
               windowsOf(second[0].processIdentifier).size() == 1;
    })) << "applications: Tesstk "
        << main.size() << ", Toplevel " << second.size();
    EXPECT_NE(main[0].processIdentifier, second[0].processIdentifier);
    const auto title = [&](const AXUIElement& window) {
        return backend->accessibility()
            .AXUIElementCopyAttributeValue(window, kAXTitleAttribute)
            .value->stringValue();
    };
    EXPECT_EQ(title(windowsOf(main[0].processIdentifier)[0]), "tk main");
    EXPECT_EQ(title(windowsOf(second[0].processIdentifier)[0]), "tk second");
}

}  // namespace
}  // namespace tessarine::test
