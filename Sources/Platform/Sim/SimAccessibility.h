// The simulated accessibility interface: answers from the desktop's windows,
// with scriptable trust, forced errors and observers that the desktop's
// window changes fire.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Accessibility.h"

namespace tessarine {

class SimDesktop;

// One attribute set as an accessibility client made it.
struct SimAXSetCall {
    AXUIElement element;
    std::string attribute;
    PlatformValue value;
    AXError result = AXError::success;

    friend bool operator==(const SimAXSetCall&, const SimAXSetCall&) = default;
};

class SimAccessibility final : public Accessibility {
  public:
    explicit SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {}

    bool AXIsProcessTrustedWithOptions(bool prompt) override;
    bool AXIsProcessTrusted() override;
    AXTrustShortfall trustShortfall() override {
        return trusted ? AXTrustShortfall::none : shortfall;
    }
    AXUIElement AXUIElementCreateApplication(std::int32_t pid) override;
    AXAttributeResult AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                    std::string_view attribute) override;
    AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                         const PlatformValue& value) override;
    std::vector<AXUIElement> awaitAttributeSets(const std::vector<AXUIElement>& elements,
                                                std::chrono::milliseconds timeout) override;
    AXError AXUIElementSetMessagingTimeout(const AXUIElement& element,
                                           float timeoutSeconds) override;
    AXError AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) override;
    AXError AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                             std::shared_ptr<AXObserver>& observer) override;
    AXUIElementGetWindowFunction resolveAXUIElementGetWindow() override;

    // Scripting.
    bool trusted = true;
    // What an untrusted process is told it lacks.
    AXTrustShortfall shortfall = AXTrustShortfall::none;
    // False: resolveAXUIElementGetWindow() gives an empty function.
    bool windowNumberLookupAvailable = true;

    // Consulted before every attribute read and write: an error it returns
    // is the call's answer (one failing call, a window that vanishes between
    // two calls, ...). Unset or none: the call proceeds.
    std::function<std::optional<AXError>(const AXUIElement&, std::string_view attribute)>
        copyInterceptor;
    std::function<std::optional<AXError>(const AXUIElement&, std::string_view attribute)>
        setInterceptor;

    // Windows whose window manager takes their sets but never carries them
    // out: awaitAttributeSets answers them (as it answers windows that are
    // gone, and windows whose frame a frozen window manager has not carried
    // out yet) until they leave this set. A wait that answers any window
    // lasts its whole time-out on the scheduler's clock.
    std::set<std::uint32_t> unansweredSets;  // SimWindowId values
    // The time-outs awaitAttributeSets was called with, in order.
    const std::vector<std::chrono::milliseconds>& awaitTimeouts() const { return awaitTimeouts_; }

    int promptCount() const { return promptCount_; }
    // Attribute reads so far, of one attribute.
    int copyCount(std::string_view attribute) const;
    const std::vector<SimAXSetCall>& setCalls() const { return setCalls_; }
    void clearSetCalls() { setCalls_.clear(); }
    // The messaging time-out last set on an element, if any.
    std::optional<float> messagingTimeout(const AXUIElement& element) const;
    // Live observers of the process whose run-loop source is on the main run loop.
    std::size_t runLoopSourceCount(std::int32_t pid) const;
    // Observers created so far (alive or not).
    std::size_t observersCreated() const { return observersCreated_; }

    // For the desktop: queues the notification on the main queue for every
    // observer of the window's process that subscribed to it on the
    // application or on the window, and whose source is on the run loop.
    void post(std::int32_t pid, const AXUIElement& window, const std::string& notification);

  private:
    class Observer;

    SimDesktop& desktop_;
    int promptCount_ = 0;
    std::size_t observersCreated_ = 0;
    std::vector<SimAXSetCall> setCalls_;
    std::vector<std::chrono::milliseconds> awaitTimeouts_;
    // Elements with a set that no awaitAttributeSets has looked at yet.
    std::unordered_set<AXUIElement> pendingSets_;
    std::map<std::string, int, std::less<>> copyCounts_;
    std::unordered_map<AXUIElement, float> timeouts_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace tessarine
