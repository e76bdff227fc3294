// Displays that come back to the arrangement of the last restore: after a
// display went and returned (however briefly, also through no display at all,
// or in a storm of changes), in a new session or after changes while the
// program was not running, the windows are restored; after notifications that
// changed nothing, and on a restart with nothing changed, the restore is
// skipped and the windows stay where they are.
#include <chrono>
#include <functional>
#include <ostream>

#include "AppDelegateFixture.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// An editor window saved on the side display of a two-display arrangement.
class DisplayReturnFixture : public AppDelegateFixture {
  public:
    static std::vector<SimDisplay> both() { return {studioDisplay(), sideDisplay(2560)}; }
    static std::vector<SimDisplay> studioAlone() { return {studioDisplay()}; }

  protected:
    static constexpr Rect kHome{2700, 400, 800, 600};
    // On the remaining display, where the window manager (or the user) puts it.
    static constexpr Rect kElsewhere{100, 100, 800, 600};

    // Launches on both displays; the launch restore puts the editor home.
    void launchAtHome() {
        desktop.setDisplays(both(), false);
        dual = currentFingerprint();
        seedProfile(dual, {{"com.example.editor", 0, kHome}});
        editor = addAppWithWindow(100, "com.example.editor", Rect{300, 300, 800, 600});
        launch();
        ASSERT_EQ(desktop.window(editor)->frame, kHome);
    }

    // The outcome of the last decision for the displays: restored or skipped.
    void expectOutcome(bool restored) {
        const auto apply = lines("apply");
        const auto last = std::find_if(apply.rbegin(), apply.rend(), [](const std::string& line) {
            return line.rfind("Applied profile ", 0) == 0 ||
                   line.rfind("Displays unchanged since last restore", 0) == 0;
        });
        ASSERT_NE(last, apply.rend());
        if (restored) {
            EXPECT_EQ(last->rfind("Applied profile " + dual + " (", 0), 0u) << *last;
            EXPECT_EQ(desktop.window(editor)->frame, kHome);
        } else {
            EXPECT_EQ(*last, "Displays unchanged since last restore (" + dual + ") - skipping");
            EXPECT_EQ(desktop.window(editor)->frame, kElsewhere);
        }
    }

    std::string dual;
    SimWindowId editor = 0;
};

struct DisplayEvents {
    const char* name;
    // Played from a settled desktop on both displays; once the first event
    // has been taken in, the editor is put elsewhere, as the window manager
    // does when the side display goes (or as the user may do meanwhile).
    std::function<void(SimDesktop&, const std::function<void()>& moveAway)> play;
    bool restored;
};

// Named in test names and failure messages by its name alone.
void PrintTo(const DisplayEvents& events, std::ostream* out) {
    *out << events.name;
}

class DisplayReturnTest : public DisplayReturnFixture,
                          public ::testing::WithParamInterface<DisplayEvents> {};

TEST_P(DisplayReturnTest, TheReturnToTheSameArrangementIsRestoredOnlyWhenSomethingHappened) {
    launchAtHome();
    GetParam().play(desktop, [this] {
        desktop.advance(0.1s);
        desktop.moveWindow(editor, kElsewhere.origin());
    });
    desktop.advance(2s);
    expectOutcome(GetParam().restored);
}

using MoveAway = std::function<void()>;

// `off` stands instead of the side display for `seconds`, then both return.
DisplayEvents awayAndBack(const char* name, std::vector<SimDisplay> off, double seconds) {
    return {name,
            [off, seconds](SimDesktop& desktop, const MoveAway& moveAway) {
                desktop.setDisplays(off);
                moveAway();
                desktop.advance(std::chrono::duration<double>(seconds - 0.1));
                desktop.setDisplays(DisplayReturnFixture::both());
            },
            true};
}

// 100 changes in 20 s, ending on both displays.
void storm(SimDesktop& desktop, const MoveAway& moveAway) {
    for (int i = 0; i < 100; ++i) {
        desktop.setDisplays(i % 2 == 0 ? DisplayReturnFixture::studioAlone()
                                       : DisplayReturnFixture::both());
        if (i == 0) {
            moveAway();
            desktop.advance(0.1s);
        } else {
            desktop.advance(0.2s);
        }
    }
}

// As X11 virtual monitors come and go: reported, with the configuration
// stamp unmoved.
void sideReportedGoneAndBack(SimDesktop& desktop, const MoveAway& moveAway) {
    SimDisplays& displays = desktop.displaysFacility();
    displays.postReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    displays.postReconfiguration(2, kCGDisplayRemoveFlag);
    moveAway();
    displays.postReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    displays.postReconfiguration(2, kCGDisplayAddFlag);
}

void screenParametersAlone(SimDesktop& desktop, const MoveAway& moveAway) {
    desktop.displaysFacility().postScreenParametersChanged();
    moveAway();
}

void beginReportAlone(SimDesktop& desktop, const MoveAway& moveAway) {
    desktop.displaysFacility().postReconfiguration(1, kCGDisplayBeginConfigurationFlag);
    moveAway();
}

INSTANTIATE_TEST_SUITE_P(
    Events, DisplayReturnTest,
    ::testing::Values(awayAndBack("SideOffFor300ms", DisplayReturnFixture::studioAlone(), 0.3),
                      awayAndBack("SideOffFor1s", DisplayReturnFixture::studioAlone(), 1.0),
                      awayAndBack("AllOffWithinTheSettle", {SimDisplay::placeholder(9)}, 0.5),
                      awayAndBack("AllOffPastTheSettle", {SimDisplay::placeholder(9)}, 3.0),
                      DisplayEvents{"StormOf100ChangesIn20s", storm, true},
                      DisplayEvents{"SideReportedGoneAndBackWithTheStampUnmoved",
                                    sideReportedGoneAndBack, true},
                      DisplayEvents{"ScreenParametersAlone", screenParametersAlone, false},
                      DisplayEvents{"BeginConfigurationReportAlone", beginReportAlone, false}),
    [](const ::testing::TestParamInfo<DisplayEvents>& info) { return info.param.name; });

struct Relaunch {
    const char* name;
    // What happens between the two runs.
    std::function<void(SimDesktop&)> meanwhile;
    bool restored;
};

void PrintTo(const Relaunch& relaunch, std::ostream* out) {
    *out << relaunch.name;
}

class DisplayRelaunchTest : public DisplayReturnFixture,
                            public ::testing::WithParamInterface<Relaunch> {};

TEST_P(DisplayRelaunchTest, ALaunchOnTheSameArrangementRestoresUnlessNothingHappened) {
    launchAtHome();
    delegate->applicationWillTerminate();
    delegate.reset();
    desktop.window(editor)->frame = kElsewhere;
    GetParam().meanwhile(desktop);

    launch();
    expectOutcome(GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DisplayRelaunchTest,
    ::testing::Values(Relaunch{"NothingChanged", [](SimDesktop&) {}, false},
                      Relaunch{"NewSession",
                               [](SimDesktop& desktop) {
                                   desktop.displaysFacility().setSession("next-login");
                               },
                               true},
                      Relaunch{"DisplaysChangedAndChangedBack",
                               [](SimDesktop& desktop) {
                                   desktop.setDisplays(DisplayReturnFixture::studioAlone(), false);
                                   desktop.setDisplays(DisplayReturnFixture::both(), false);
                               },
                               true}),
    [](const ::testing::TestParamInfo<Relaunch>& info) { return info.param.name; });

}  // namespace
}  // namespace tessarine
