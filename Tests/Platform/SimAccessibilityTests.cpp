// The simulated accessibility interface: attribute reads and writes with
// forced errors, the window-number lookup, and observers fired by window
// changes through the main queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// Process id of the one application the fixture installs; tests add 1 or 7 to it to get a process
// that has no application.
constexpr std::int32_t kPid = 501;

// The fixture has one application with a titled standard window and a sheet. The sheet keeps the
// default SimWindow fields except its role and cleared subrole, so reads of its subrole and title
// give noValue.
class SimAccessibilityTest : public ::testing::Test {
  protected:
    SimAccessibilityTest() {
        sim.addApplication(SimApplication::make("org.example.editor", kPid));
        first = sim.addWindow(kPid, SimWindow::make(Rect{10, 20, 800, 600}, "Notes"), false);
        SimWindow sheet;
        sheet.role = "AXSheet";
        sheet.subrole.reset();
        second = sim.addWindow(kPid, sheet, false);
    }

    // Reads one attribute of a fixture window through the platform-facing interface rather than
    // from the sim's own records.
    AXAttributeResult copy(SimWindowId id, std::string_view attribute) {
        return ax().AXUIElementCopyAttributeValue(sim.windowElement(id), attribute);
    }
    // platform().accessibility is the interface under test; sim.accessibility() is the sim's
    // control side, used to script errors, add interceptors and count calls.
    Accessibility& ax() { return sim.platform().accessibility; }

    SimDesktop sim;
    SimWindowId first = 0;
    SimWindowId second = 0;
};

// The application's windows attribute lists elements in the order the windows were added, and each
// window attribute reads back with its typed value.
TEST_F(SimAccessibilityTest, ReadsTheApplicationsWindowsAndTheirAttributes) {
    const auto app = ax().AXUIElementCreateApplication(kPid);
    const auto windows = ax().AXUIElementCopyAttributeValue(app, kAXWindowsAttribute);
    ASSERT_EQ(windows.error, AXError::success);
    ASSERT_TRUE(windows.value);
    EXPECT_EQ(windows.value->elementArray(),
              (std::vector<AXUIElement>{sim.windowElement(first), sim.windowElement(second)}));

    EXPECT_EQ(copy(first, kAXRoleAttribute).value->stringValue(), "AXWindow");
    EXPECT_EQ(copy(first, kAXSubroleAttribute).value->stringValue(), "AXStandardWindow");
    EXPECT_EQ(copy(first, kAXTitleAttribute).value->stringValue(), "Notes");
    EXPECT_EQ(copy(first, kAXPositionAttribute).value->axPointValue(), (Point{10, 20}));
    EXPECT_EQ(copy(first, kAXSizeAttribute).value->axSizeValue(), (Size{800, 600}));
    EXPECT_FALSE(copy(first, kAXSizeAttribute).value->axPointValue()) << "a size is not a point";

    // What a window lacks reads as "no value", not as an empty text.
    EXPECT_EQ(copy(second, kAXSubroleAttribute).error, AXError::noValue);
    EXPECT_EQ(copy(second, kAXTitleAttribute).error, AXError::noValue);
    // An attribute the sim does not model is reported as unsupported, which differs from noValue
    // for a modelled attribute the window lacks.
    EXPECT_EQ(copy(first, "AXMinimized").error, AXError::attributeUnsupported);

    // AXUIElementGetPid fills the out parameter and returns its status separately.
    int32_t pid = 0;
    EXPECT_EQ(ax().AXUIElementGetPid(sim.windowElement(first), pid), AXError::success);
    EXPECT_EQ(pid, kPid);
}

// Per-window overrides: copyErrors forces an error for one attribute only, while copyOverrides
// replaces the value, even with one of the wrong type or with none at all.
TEST_F(SimAccessibilityTest, ForcedErrorsAndOddValuesReachTheCaller) {
    sim.window(first)->copyErrors.emplace(std::string(kAXSizeAttribute), AXError::cannotComplete);
    sim.window(first)->copyOverrides.emplace(std::string(kAXRoleAttribute),
                                             PlatformValue::integer(3));
    // Overriding with nullopt gives success with an empty value, a combination callers must handle
    // in addition to errors.
    sim.window(first)->copyOverrides.emplace(std::string(kAXTitleAttribute), std::nullopt);
    EXPECT_EQ(copy(first, kAXSizeAttribute).error, AXError::cannotComplete);
    EXPECT_EQ(copy(first, kAXPositionAttribute).error, AXError::success);
    EXPECT_FALSE(copy(first, kAXRoleAttribute).value->isString());
    const auto title = copy(first, kAXTitleAttribute);
    EXPECT_EQ(title.error, AXError::success);
    EXPECT_FALSE(title.value) << "success without a value";

    const auto app = ax().AXUIElementCreateApplication(kPid);
    // windowsOverride replaces the application's list, here with an integer, so elementArray
    // fails; windowsError then makes the read itself fail.
    sim.application(kPid)->windowsOverride = PlatformValue::array({PlatformValue::integer(1)});
    EXPECT_FALSE(ax().AXUIElementCopyAttributeValue(app, kAXWindowsAttribute).value->elementArray())
        << "not a list of elements";
    sim.application(kPid)->windowsError = AXError::cannotComplete;
    EXPECT_EQ(ax().AXUIElementCopyAttributeValue(app, kAXWindowsAttribute).error,
              AXError::cannotComplete);

    // pidError fails only the pid query; attribute reads are not affected.
    sim.window(first)->pidError = AXError::invalidUIElement;
    int32_t pid = 0;
    EXPECT_EQ(ax().AXUIElementGetPid(sim.windowElement(first), pid), AXError::invalidUIElement);
}

// copyInterceptor sees every copy before it is served and can fail it by returning an error;
// returning nullopt lets the call go ahead normally.
TEST_F(SimAccessibilityTest, InterceptorsFailSingleCallsAndSeeEveryCall) {
    // The second size read fails, as when a window closes mid-restore.
    int sizeReads = 0;
    // The counter advances only on size reads, so of the three size reads only the second fails.
    sim.accessibility().copyInterceptor = [&](const AXUIElement&, std::string_view attribute) {
        return attribute == kAXSizeAttribute && ++sizeReads == 2
                   ? std::optional<AXError>(AXError::invalidUIElement)
                   : std::nullopt;
    };
    EXPECT_EQ(copy(first, kAXSizeAttribute).error, AXError::success);
    EXPECT_EQ(copy(first, kAXSizeAttribute).error, AXError::invalidUIElement);
    EXPECT_EQ(copy(first, kAXSizeAttribute).error, AXError::success);
    // copyCount includes intercepted calls, the failed one among them, and counts per attribute.
    EXPECT_EQ(sim.accessibility().copyCount(kAXSizeAttribute), 3);
    EXPECT_EQ(sim.accessibility().copyCount(kAXTitleAttribute), 0);

    // A write that closes the window first finds it gone.
    sim.accessibility().setInterceptor = [&](const AXUIElement& element, std::string_view) {
        // The interceptor runs before the write is applied, so closing the window here makes the
        // write find the element gone.
        sim.closeWindow(static_cast<SimWindowId>(element.windowRef));
        return std::optional<AXError>{};
    };
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(sim.windowElement(second), kAXSizeAttribute,
                                                *PlatformValue::AXValueCreate(Size{1, 1})),
              AXError::invalidUIElement);
}

// An element taken before closeWindow is stale afterwards, so both reads and writes return
// invalidUIElement. A pid with no application answers cannotComplete instead.
TEST_F(SimAccessibilityTest, GoneElementsUnknownProcessesAndMissingTrustReportErrors) {
    const AXUIElement closed = sim.windowElement(first);
    sim.closeWindow(first);
    EXPECT_EQ(ax().AXUIElementCopyAttributeValue(closed, kAXPositionAttribute).error,
              AXError::invalidUIElement);
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(closed, kAXPositionAttribute,
                                                *PlatformValue::AXValueCreate(Point{1, 1})),
              AXError::invalidUIElement);
    EXPECT_EQ(ax().AXUIElementCopyAttributeValue(ax().AXUIElementCreateApplication(999),
                                                 kAXWindowsAttribute)
                  .error,
              AXError::cannotComplete);

    // With trust withdrawn, attribute reads return apiDisabled. Only
    // AXIsProcessTrustedWithOptions(true) adds to the prompt count; calling it with false leaves
    // the count at zero.
    sim.accessibility().trusted = false;
    EXPECT_EQ(copy(second, kAXRoleAttribute).error, AXError::apiDisabled);
    EXPECT_FALSE(ax().AXIsProcessTrusted());
    EXPECT_FALSE(ax().AXIsProcessTrustedWithOptions(false));
    EXPECT_EQ(sim.accessibility().promptCount(), 0);
    EXPECT_FALSE(ax().AXIsProcessTrustedWithOptions(true));
    EXPECT_EQ(sim.accessibility().promptCount(), 1);
}

// Position and size writes change the sim window's frame, starting from {10, 20, 800, 600}; a
// negative x is accepted.
TEST_F(SimAccessibilityTest, SettingPositionAndSizeMovesTheWindowUnlessForcedToFail) {
    const auto element = sim.windowElement(first);
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(element, kAXPositionAttribute,
                                                *PlatformValue::AXValueCreate(Point{-100, 40})),
              AXError::success);
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(element, kAXSizeAttribute,
                                                *PlatformValue::AXValueCreate(Size{300, 200})),
              AXError::success);
    EXPECT_EQ(sim.window(first)->frame, (Rect{-100, 40, 300, 200}));

    // A point for the size is refused, and a forced failure leaves the frame.
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(element, kAXSizeAttribute,
                                                *PlatformValue::AXValueCreate(Point{1, 1})),
              AXError::illegalArgument);
    // setErrors fails only the write of the named attribute, and a failed write leaves the frame
    // as it was.
    sim.window(first)->setErrors.emplace(std::string(kAXPositionAttribute),
                                         AXError::cannotComplete);
    EXPECT_EQ(ax().AXUIElementSetAttributeValue(element, kAXPositionAttribute,
                                                *PlatformValue::AXValueCreate(Point{0, 0})),
              AXError::cannotComplete);
    EXPECT_EQ(sim.window(first)->frame, (Rect{-100, 40, 300, 200}));

    // setCalls records every write in order with its result, refused ones included: two successes,
    // the refused point-for-size write and the forced failure make four.
    const auto& calls = sim.accessibility().setCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].attribute, "AXPosition");
    EXPECT_EQ(calls[3].result, AXError::cannotComplete);
}

// resolveAXUIElementGetWindow returns a callable that may be empty. When present, it reports a
// window's number, which in the sim equals its SimWindowId.
TEST_F(SimAccessibilityTest, WindowNumberLookupMayBeMissingOrFail) {
    auto lookup = ax().resolveAXUIElementGetWindow();
    ASSERT_TRUE(lookup);
    std::uint32_t number = 0;
    EXPECT_EQ(lookup(sim.windowElement(second), number), AXError::success);
    EXPECT_EQ(number, second);
    sim.window(second)->windowNumberError = AXError::failure;
    EXPECT_EQ(lookup(sim.windowElement(second), number), AXError::failure);
    // An application element has no window number, so the lookup answers illegalArgument.
    EXPECT_EQ(lookup(ax().AXUIElementCreateApplication(kPid), number), AXError::illegalArgument);

    // With the lookup marked unavailable, the resolver returns an empty function, which callers
    // must test for before calling.
    sim.accessibility().windowNumberLookupAvailable = false;
    EXPECT_FALSE(ax().resolveAXUIElementGetWindow());
}

// One recorded callback: the element, the notification name, the context pointer, and whether the
// callback ran on the main thread.
struct Delivery {
    AXUIElement element;
    std::string notification;
    void* context;
    bool onMainThread;
};

// Adds helpers that create an observer whose callback appends to deliveries, and that subscribe it
// to window notifications.
class SimObserverTest : public SimAccessibilityTest {
  protected:
    // Creates an observer for pid and expects success; when creation fails the returned pointer
    // stays empty.
    std::shared_ptr<AXObserver> makeObserver(std::int32_t pid = kPid) {
        std::shared_ptr<AXObserver> observer;
        const AXError result = ax().AXObserverCreate(
            pid,
            [this](AXObserver&, const AXUIElement& element, const std::string& name, void* ctx) {
                // isMainThread is read inside the callback, so each delivery records the thread it
                // actually ran on.
                deliveries.push_back({element, name, ctx, sim.platform().dispatch.isMainThread()});
            },
            observer);
        EXPECT_EQ(result, AXError::success);
        return observer;
    }
    // Registers the move, resize and window-created notifications on the application element, each
    // with &context so that deliveries can be matched to it.
    void subscribeAll(AXObserver& observer) {
        const auto app = ax().AXUIElementCreateApplication(kPid);
        for (const auto name :
             {kAXMovedNotification, kAXResizedNotification, kAXWindowCreatedNotification}) {
            EXPECT_EQ(observer.AXObserverAddNotification(app, name, &context), AXError::success);
        }
    }

    int context = 0;
    std::vector<Delivery> deliveries;
};

// Window changes only queue callbacks. Nothing runs until runUntilIdle drains the main queue, and
// the deliveries then come in the order the changes happened.
TEST_F(SimObserverTest, MovesResizesAndNewWindowsReachTheCallbackOnTheMainQueue) {
    auto observer = makeObserver();
    subscribeAll(*observer);
    observer->addRunLoopSourceToMainRunLoop();

    sim.moveWindow(first, Point{50, 60});
    sim.resizeWindow(first, Size{640, 480});
    // Moving a window to the position it already has changes nothing, so no AXMoved is queued and
    // three deliveries arrive, not four.
    sim.moveWindow(first, Point{50, 60});  // no change: nothing to report
    const SimWindowId created = sim.addWindow(kPid, SimWindow{});
    EXPECT_TRUE(deliveries.empty()) << "callbacks wait for the main queue";

    sim.runUntilIdle();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].notification, "AXMoved");
    EXPECT_EQ(deliveries[0].element, sim.windowElement(first));
    EXPECT_EQ(deliveries[0].context, &context);
    EXPECT_TRUE(deliveries[0].onMainThread);
    EXPECT_EQ(deliveries[1].notification, "AXResized");
    EXPECT_EQ(deliveries[2].notification, "AXWindowCreated");
    EXPECT_EQ(deliveries[2].element, sim.windowElement(created));

    // A frame set through accessibility is reported like a user's move.
    ax().AXUIElementSetAttributeValue(sim.windowElement(first), kAXPositionAttribute,
                                      *PlatformValue::AXValueCreate(Point{0, 0}));
    // Setting the position through accessibility queues an AXMoved as a user move does, which
    // makes the fourth delivery.
    sim.runUntilIdle();
    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[3].notification, "AXMoved");
}

// Deliveries need the run loop source to be added. A callback already queued is dropped if the
// source is removed or the observer is released before the queue runs.
TEST_F(SimObserverTest, NothingArrivesWithoutTheSourceOrAfterTheObserverIsReleased) {
    auto observer = makeObserver();
    subscribeAll(*observer);
    sim.moveWindow(first, Point{1, 1});
    sim.runUntilIdle();
    EXPECT_TRUE(deliveries.empty()) << "the source is not on the run loop yet";

    observer->addRunLoopSourceToMainRunLoop();
    // runLoopSourceCount counts sources per process; it goes from 1 back to 0 when the source is
    // removed.
    EXPECT_EQ(sim.accessibility().runLoopSourceCount(kPid), 1u);
    sim.moveWindow(first, Point{2, 2});
    observer->removeRunLoopSourceFromMainRunLoop();  // before the queued callback runs
    sim.runUntilIdle();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(sim.accessibility().runLoopSourceCount(kPid), 0u);

    observer->addRunLoopSourceToMainRunLoop();
    sim.moveWindow(first, Point{3, 3});
    // Releasing the last shared_ptr to the observer keeps the queued move from reaching the
    // callback.
    observer.reset();
    sim.runUntilIdle();
    EXPECT_TRUE(deliveries.empty());

    // Another process's windows never reach this process's observer.
    auto other = makeObserver(kPid + 1);
    // This observer belongs to another process and subscribes to that process's application, so
    // moves of this process's windows never reach it.
    other->AXObserverAddNotification(ax().AXUIElementCreateApplication(kPid + 1),
                                     kAXMovedNotification, nullptr);
    other->addRunLoopSourceToMainRunLoop();
    sim.moveWindow(first, Point{4, 4});
    sim.runUntilIdle();
    EXPECT_TRUE(deliveries.empty());
}

// A forced registration result is returned to the caller and the notification stays unsubscribed,
// so a later resize delivers nothing. Registering a notification a second time answers
// notificationAlreadyRegistered.
TEST_F(SimObserverTest, ForcedRegistrationResultsAreReportedAndNotSubscribed) {
    sim.application(kPid)->notificationResults.emplace(std::string(kAXResizedNotification),
                                                       AXError::notificationUnsupported);
    auto observer = makeObserver();
    const auto app = ax().AXUIElementCreateApplication(kPid);
    EXPECT_EQ(observer->AXObserverAddNotification(app, kAXMovedNotification, nullptr),
              AXError::success);
    // The raw integer of the forced result is compared, which pins the enum's numbering to this
    // value.
    EXPECT_EQ(rawValue(observer->AXObserverAddNotification(app, kAXResizedNotification, nullptr)),
              -25207);
    EXPECT_EQ(observer->AXObserverAddNotification(app, kAXMovedNotification, nullptr),
              AXError::notificationAlreadyRegistered);
    observer->addRunLoopSourceToMainRunLoop();
    sim.resizeWindow(first, Size{1, 1});
    sim.runUntilIdle();
    EXPECT_TRUE(deliveries.empty());

    // observerCreateError makes creation fail and leaves the out pointer empty. Without trust,
    // creation answers apiDisabled, even for a pid with no application.
    sim.application(kPid)->observerCreateError = AXError::failure;
    std::shared_ptr<AXObserver> refused;
    EXPECT_EQ(ax().AXObserverCreate(kPid, {}, refused), AXError::failure);
    EXPECT_FALSE(refused);
    sim.accessibility().trusted = false;
    EXPECT_EQ(ax().AXObserverCreate(kPid + 7, {}, refused), AXError::apiDisabled);
}

}  // namespace
}  // namespace tessarine
