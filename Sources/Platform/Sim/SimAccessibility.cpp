// SimAccessibility: attribute reads and writes over the desktop's windows,
// forced errors, and observers delivered through the main queue.
#include "Platform/Sim/SimAccessibility.h"

#include <algorithm>

#include "Platform/Sim/SimDesktop.h"

namespace tessarine {

// Observer keeps its subscriptions as element, notification and context triples, and delivers only
// while its run-loop source is marked added. SimAccessibility holds it only through a weak_ptr, so
// once the caller releases the shared_ptr that AXObserverCreate handed out, queued and later
// notifications are dropped.
class SimAccessibility::Observer final : public AXObserver {
  public:
    Observer(std::int32_t pid, AXObserverCallback callback)
        : pid_(pid), callback_(std::move(callback)) {}

    std::int32_t pid() const override { return pid_; }

    // forcedResult, set by AXObserverCreate, is consulted before the duplicate check, so a
    // scripted error wins. Such errors are an untrusted process, a vanished application, or a
    // per-notification result. A second add of the same element and notification gives
    // notificationAlreadyRegistered and keeps the first context.
    AXError AXObserverAddNotification(const AXUIElement& element, std::string_view notification,
                                      void* context) override {
        if (forcedResult) {
            const AXError forced = forcedResult(notification);
            if (forced != AXError::success) {
                return forced;
            }
        }
        if (find(element, notification) != subscriptions_.end()) {
            return AXError::notificationAlreadyRegistered;
        }
        subscriptions_.push_back({element, std::string(notification), context});
        return AXError::success;
    }

    // Removal needs the exact element. Removing a notification registered on the application
    // leaves the same notification registered on one of its windows in place, and no forcedResult
    // is consulted.
    AXError AXObserverRemoveNotification(const AXUIElement& element,
                                         std::string_view notification) override {
        const auto it = find(element, notification);
        if (it == subscriptions_.end()) {
            return AXError::notificationNotRegistered;
        }
        subscriptions_.erase(it);
        return AXError::success;
    }

    // These only flip a flag. Both post() and deliver() check it, so removing the source also
    // drops notifications already queued but not yet run.
    void addRunLoopSourceToMainRunLoop() override { sourceAdded = true; }
    void removeRunLoopSourceFromMainRunLoop() override { sourceAdded = false; }

    // The context of a subscription that covers the window, or none.
    std::optional<void*> subscribed(const AXUIElement& window,
                                    const std::string& notification) const {
        for (const auto& subscription : subscriptions_) {
            // A subscription on the application element covers every window with the same pid. A
            // window's notification therefore reaches observers subscribed on that window or on
            // its application, and the first match in subscription order supplies the context.
            const bool coversWindow =
                subscription.element == window ||
                (subscription.element.isApplication() && subscription.element.pid == window.pid);
            if (coversWindow && subscription.notification == notification) {
                return subscription.context;
            }
        }
        return std::nullopt;
    }

    void deliver(const AXUIElement& window, const std::string& notification, void* context) {
        // With an empty callback, delivery does nothing even while the source is added.
        if (sourceAdded && callback_) {
            callback_(*this, window, notification, context);
        }
    }

    bool sourceAdded = false;
    // Maps a notification name to an error. A success result lets AXObserverAddNotification go on
    // to its own checks.
    std::function<AXError(std::string_view)> forcedResult;

  private:
    struct Subscription {
        AXUIElement element;
        std::string notification;
        void* context = nullptr;
    };

    // Matching compares the whole element and the notification, so the same notification on an
    // application and on one of its windows are two distinct subscriptions.
    std::vector<Subscription>::iterator find(const AXUIElement& element,
                                             std::string_view notification) {
        return std::find_if(subscriptions_.begin(), subscriptions_.end(), [&](const auto& s) {
            return s.element == element && s.notification == notification;
        });
    }

    std::int32_t pid_;
    AXObserverCallback callback_;
    std::vector<Subscription> subscriptions_;
};

// The prompt counter rises only when a prompt is asked for while untrusted. The answer never
// changes trust; only scripting `trusted` does.
bool SimAccessibility::AXIsProcessTrustedWithOptions(bool prompt) {
    if (prompt && !trusted) {
        ++promptCount_;
    }
    return trusted;
}

bool SimAccessibility::AXIsProcessTrusted() {
    return trusted;
}

AXUIElement SimAccessibility::AXUIElementCreateApplication(std::int32_t pid) {
    return AXUIElement::application(pid);
}

AXAttributeResult SimAccessibility::AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                                  std::string_view attribute) {
    // The count rises before the trust check, so reads refused with apiDisabled are counted too.
    ++copyCounts_[std::string(attribute)];
    if (!trusted) {
        return {AXError::apiDisabled, std::nullopt};
    }
    // The interceptor runs after the trust check and before any desktop lookup. It sees
    // application and window elements alike, so it can fail a call on an element that still
    // exists.
    if (copyInterceptor) {
        if (const auto forced = copyInterceptor(element, attribute)) {
            return {*forced, std::nullopt};
        }
    }
    // An application element answers only role and windows. Windows come first from a scripted
    // windowsError, then from windowsOverride, then from the desktop's windows of that pid in the
    // order they were added.
    if (element.isApplication()) {
        const SimApplication* app = desktop_.application(element.pid);
        if (app == nullptr) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (attribute == kAXRoleAttribute) {
            return {AXError::success, PlatformValue::string("AXApplication")};
        }
        if (attribute != kAXWindowsAttribute) {
            return {AXError::attributeUnsupported, std::nullopt};
        }
        if (app->windowsError != AXError::success) {
            return {app->windowsError, std::nullopt};
        }
        if (app->windowsOverride) {
            return {AXError::success, *app->windowsOverride};
        }
        PlatformValue::Array windows;
        for (const SimWindowId id : desktop_.windowsOf(element.pid)) {
            windows.push_back(PlatformValue::element(desktop_.windowElement(id)));
        }
        return {AXError::success, PlatformValue::array(std::move(windows))};
    }

    // A window element carries its SimWindowId in windowRef. It is invalid once the window is
    // closed, or when its pid differs from the window's owner, for example window 7 owned by pid
    // 100 asked through an element with pid 200.
    const auto id = static_cast<SimWindowId>(element.windowRef);
    const SimWindow* window = desktop_.window(id);
    if (window == nullptr || desktop_.ownerOf(id) != element.pid) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    // Per-window scripted errors come before overrides, which come before the window's own fields.
    // A missing subrole or title gives noValue rather than an empty string.
    if (const auto forced = window->copyErrors.find(attribute);
        forced != window->copyErrors.end()) {
        return {forced->second, std::nullopt};
    }
    if (const auto forced = window->copyOverrides.find(attribute);
        forced != window->copyOverrides.end()) {
        return {AXError::success, forced->second};
    }
    if (attribute == kAXRoleAttribute) {
        return {AXError::success, PlatformValue::string(window->role)};
    }
    if (attribute == kAXSubroleAttribute) {
        if (!window->subrole) {
            return {AXError::noValue, std::nullopt};
        }
        return {AXError::success, PlatformValue::string(*window->subrole)};
    }
    if (attribute == kAXTitleAttribute) {
        if (!window->title) {
            return {AXError::noValue, std::nullopt};
        }
        return {AXError::success, PlatformValue::string(*window->title)};
    }
    if (attribute == kAXPositionAttribute) {
        return {AXError::success, PlatformValue::AXValueCreate(window->frame.origin())};
    }
    if (attribute == kAXSizeAttribute) {
        return {AXError::success, PlatformValue::AXValueCreate(window->frame.size())};
    }
    return {AXError::attributeUnsupported, std::nullopt};
}

AXError SimAccessibility::AXUIElementSetAttributeValue(const AXUIElement& element,
                                                       std::string_view attribute,
                                                       const PlatformValue& value) {
    // The body is a lambda so that every outcome, failures included, is recorded in setCalls_ with
    // its result before the call returns.
    const auto result = [&]() -> AXError {
        if (!trusted) {
            return AXError::apiDisabled;
        }
        if (setInterceptor) {
            if (const auto forced = setInterceptor(element, attribute)) {
                return *forced;
            }
        }
        if (element.isApplication()) {
            return AXError::attributeUnsupported;
        }
        const auto id = static_cast<SimWindowId>(element.windowRef);
        const SimWindow* window = desktop_.window(id);
        if (window == nullptr || desktop_.ownerOf(id) != element.pid) {
            return AXError::invalidUIElement;
        }
        if (const auto forced = window->setErrors.find(attribute);
            forced != window->setErrors.end()) {
            return forced->second;
        }
        // A set builds on the frame asked for before it, carried out or not.
        Rect frame = desktop_.requestedFrame(id).value_or(window->frame);
        // Only position and size can be set, and each replaces half of the frame while keeping the
        // other. Example: with a requested frame of {0,0,800,600}, a position set of (100,50)
        // sends {100,50,800,600} to the desktop. A value of the wrong kind gives illegalArgument.
        if (attribute == kAXPositionAttribute) {
            const auto origin = value.axPointValue();
            if (!origin) {
                return AXError::illegalArgument;
            }
            frame.x = origin->x;
            frame.y = origin->y;
        } else if (attribute == kAXSizeAttribute) {
            const auto size = value.axSizeValue();
            if (!size) {
                return AXError::illegalArgument;
            }
            frame.width = size->width;
            frame.height = size->height;
        } else {
            return AXError::attributeUnsupported;
        }
        // The desktop either applies the frame at once, posting moved or resized notifications, or
        // holds it as not carried out while its window manager is frozen.
        desktop_.applyFrameChange(id, frame);
        return AXError::success;
    }();
    setCalls_.push_back({element, std::string(attribute), value, result});
    // Only successful sets enter pendingSets_, so awaitAttributeSets considers just the elements
    // that were set since it last looked.
    if (result == AXError::success) {
        pendingSets_.insert(element);
    }
    return result;
}

std::vector<AXUIElement> SimAccessibility::awaitAttributeSets(
    const std::vector<AXUIElement>& elements, std::chrono::milliseconds timeout) {
    awaitTimeouts_.push_back(timeout);
    std::vector<AXUIElement> unanswered;
    // Each pending element is looked at once, because erase takes it out of pendingSets_; a second
    // wait without a new set skips it. An element is unanswered when its window is gone, is listed
    // in unansweredSets, or has a frame held back by a frozen window manager.
    for (const AXUIElement& element : elements) {
        if (pendingSets_.erase(element) == 0) {
            continue;
        }
        const auto id = static_cast<SimWindowId>(element.windowRef);
        if (desktop_.window(id) == nullptr || unansweredSets.contains(id) ||
            desktop_.hasFrameNotCarriedOut(id)) {
            unanswered.push_back(element);
        }
    }
    // A real wait lasts until its deadline when a set is not carried out;
    // the rest of the desktop goes on meanwhile.
    if (!unanswered.empty()) {
        // Advancing the scheduler by the whole timeout runs whatever falls due meanwhile, such as
        // queued notification deliveries, before the call returns.
        desktop_.scheduler().advance(timeout);
    }
    return unanswered;
}

AXError SimAccessibility::AXUIElementSetMessagingTimeout(const AXUIElement& element,
                                                         float timeoutSeconds) {
    // Negative timeouts are refused. Zero is accepted, and a later value for the same element
    // replaces the earlier one.
    if (timeoutSeconds < 0) {
        return AXError::illegalArgument;
    }
    timeouts_[element] = timeoutSeconds;
    return AXError::success;
}

int SimAccessibility::copyCount(std::string_view attribute) const {
    // copyCounts_ uses a transparent comparator, so a string_view finds its entry without building
    // a string.
    const auto it = copyCounts_.find(attribute);
    return it == copyCounts_.end() ? 0 : it->second;
}

std::optional<float> SimAccessibility::messagingTimeout(const AXUIElement& element) const {
    const auto it = timeouts_.find(element);
    if (it == timeouts_.end()) {
        return std::nullopt;
    }
    return it->second;
}

AXError SimAccessibility::AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) {
    // An application element always succeeds with its own pid. A window element fails when its
    // window is closed or carries a scripted pidError, and in both cases pid is left untouched.
    if (element.isWindow()) {
        const auto id = static_cast<SimWindowId>(element.windowRef);
        const SimWindow* window = desktop_.window(id);
        if (window == nullptr) {
            return AXError::invalidUIElement;
        }
        if (window->pidError != AXError::success) {
            return window->pidError;
        }
    }
    pid = element.pid;
    return AXError::success;
}

AXError SimAccessibility::AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                                           std::shared_ptr<AXObserver>& observer) {
    if (!trusted) {
        return AXError::apiDisabled;
    }
    // observerCreateError applies only when the pid names a known application, so an unknown pid
    // still gets an observer. Its notification adds will then fail with cannotComplete.
    if (const SimApplication* app = desktop_.application(pid);
        app != nullptr && app->observerCreateError != AXError::success) {
        return app->observerCreateError;
    }
    auto created = std::make_shared<Observer>(pid, std::move(callback));
    // The closure captures this and pid and is evaluated on every AXObserverAddNotification. Later
    // changes to trust or to the application's notificationResults therefore apply to later adds.
    created->forcedResult = [this, pid](std::string_view notification) {
        if (!trusted) {
            return AXError::apiDisabled;
        }
        const SimApplication* app = desktop_.application(pid);
        if (app == nullptr) {
            return AXError::cannotComplete;
        }
        const auto it = app->notificationResults.find(notification);
        return it == app->notificationResults.end() ? AXError::success : it->second;
    };
    // Kept only weakly; the caller's shared_ptr is the owner. observersCreated_ counts creations
    // and never decreases.
    observers_.push_back(created);
    ++observersCreated_;
    observer = std::move(created);
    return AXError::success;
}

AXUIElementGetWindowFunction SimAccessibility::resolveAXUIElementGetWindow() {
    // When scripted unavailable, callers receive an empty function rather than one that fails.
    if (!windowNumberLookupAvailable) {
        return {};
    }
    // The returned function captures this, so it must not outlive this SimAccessibility. The
    // window number it reports is the element's windowRef.
    return [this](const AXUIElement& element, std::uint32_t& windowId) {
        if (!element.isWindow()) {
            return AXError::illegalArgument;
        }
        const auto id = static_cast<SimWindowId>(element.windowRef);
        const SimWindow* window = desktop_.window(id);
        if (window == nullptr) {
            return AXError::invalidUIElement;
        }
        if (window->windowNumberError != AXError::success) {
            return window->windowNumberError;
        }
        windowId = id;
        return AXError::success;
    };
}

std::size_t SimAccessibility::runLoopSourceCount(std::int32_t pid) const {
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [pid](const auto& weak) {
            const auto observer = weak.lock();
            return observer && observer->pid() == pid && observer->sourceAdded;
        }));
}

void SimAccessibility::post(std::int32_t pid, const AXUIElement& window,
                            const std::string& notification) {
    // Expired entries are pruned here; this is the only place observers_ shrinks.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_) {
        const auto observer = weak.lock();
        if (!observer || observer->pid() != pid || !observer->sourceAdded) {
            continue;
        }
        const auto context = observer->subscribed(window, notification);
        if (!context) {
            continue;
        }
        // Like a run-loop source: the callback runs later on the main thread,
        // and not at all if the source was removed or the observer released.
        desktop_.scheduler().mainQueue()->async([weak, window, notification, context = *context] {
            if (const auto live = weak.lock()) {
                live->deliver(window, notification, context);
            }
        });
    }
}

}  // namespace tessarine
