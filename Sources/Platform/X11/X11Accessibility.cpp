// Accessibility elements, attributes and observers over EWMH clients.
#include "Platform/X11/X11Accessibility.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <tuple>

#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11WindowQuery.h"

namespace tessarine {
namespace {

// Notifications are delivered in batches at most this often.
constexpr auto deliveryInterval = std::chrono::milliseconds(50);

}  // namespace

// Per-process observer. Its subscriptions map an (element, notification) pair to the caller's
// context pointer, and notifications go out only while it is attached to the run loop.
class X11Accessibility::Observer : public AXObserver {
  public:
    Observer(std::int32_t pid, AXObserverCallback callback)
        : pid_(pid), callback_(std::move(callback)) {}

    std::int32_t pid() const override { return pid_; }

    // Only elements of this observer's pid are accepted, and only the moved, resized and
    // window-created notifications. A repeated pair returns notificationAlreadyRegistered and
    // keeps the first context, because emplace never overwrites.
    AXError AXObserverAddNotification(const AXUIElement& element, std::string_view notification,
                                      void* context) override {
        if (element.pid != pid_) {
            return AXError::illegalArgument;
        }
        if (notification != kAXMovedNotification && notification != kAXResizedNotification &&
            notification != kAXWindowCreatedNotification) {
            return AXError::notificationUnsupported;
        }
        std::lock_guard lock(mutex_);
        const auto [it, inserted] =
            subscriptions_.emplace(std::pair{element, std::string(notification)}, context);
        return inserted ? AXError::success : AXError::notificationAlreadyRegistered;
    }
    AXError AXObserverRemoveNotification(const AXUIElement& element,
                                         std::string_view notification) override {
        std::lock_guard lock(mutex_);
        return subscriptions_.erase(std::pair{element, std::string(notification)}) > 0
                   ? AXError::success
                   : AXError::notificationNotRegistered;
    }
    // These only flip an atomic flag, so hears() and deliver() can read it without taking mutex_.
    void addRunLoopSourceToMainRunLoop() override { onRunLoop_ = true; }
    void removeRunLoopSourceFromMainRunLoop() override { onRunLoop_ = false; }

    // Any thread.
    bool hears(std::string_view notification) {
        if (!onRunLoop_) {
            return false;
        }
        std::lock_guard lock(mutex_);
        // Any subscription to the notification counts, on any element of this pid, so the scan
        // ignores the element.
        return std::any_of(subscriptions_.begin(), subscriptions_.end(),
                           [&](const auto& entry) { return entry.first.second == notification; });
    }

    // Main thread.
    void deliver(const AXUIElement& window, const std::string& notification) {
        if (!onRunLoop_) {
            return;
        }
        void* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            // A subscription on the window itself wins. Otherwise one on the application element
            // of this pid catches the window's notification.
            auto found = subscriptions_.find({window, notification});
            if (found == subscriptions_.end()) {
                found = subscriptions_.find({AXUIElement::application(pid_), notification});
            }
            if (found == subscriptions_.end()) {
                return;
            }
            context = found->second;
        }
        // The callback runs after the lock is released. It may therefore add or remove
        // subscriptions on this observer without deadlocking on the non-recursive mutex.
        callback_(*this, window, notification, context);
    }

  private:
    // Strict ordering for the map keys: the element's kind, pid and windowRef, then the
    // notification name. Elements equal in those three fields are the same key.
    struct Less {
        bool operator()(const std::pair<AXUIElement, std::string>& a,
                        const std::pair<AXUIElement, std::string>& b) const {
            return std::tie(a.first.kind, a.first.pid, a.first.windowRef, a.second) <
                   std::tie(b.first.kind, b.first.pid, b.first.windowRef, b.second);
        }
    };

    const std::int32_t pid_;
    AXObserverCallback callback_;
    std::atomic<bool> onRunLoop_{false};
    std::mutex mutex_;
    std::map<std::pair<AXUIElement, std::string>, void*, Less> subscriptions_;
};

X11Accessibility::X11Accessibility(const XcbConnection& connection,
                                   std::shared_ptr<DispatchQueue> mainQueue,
                                   std::function<void(const std::string&)> prompt,
                                   X11Applications& applications, X11WindowCache* cache)
    : connection_(connection),
      mainQueue_(std::move(mainQueue)),
      prompt_(std::move(prompt)),
      applications_(applications),
      cache_(cache),
      frameSets_(connection, mainQueue_, cache) {}

X11Accessibility::~X11Accessibility() = default;

AXTrustShortfall X11Accessibility::trustShortfall() {
    if (!connection_.isAlive()) {
        return AXTrustShortfall::none;  // no part of EWMH to name
    }
    // The root state is read once and both checks use that one snapshot: first the supporting-WM
    // check, then both the advertisement and the presence of _NET_CLIENT_LIST.
    const X11RootState root = X11RootState::read(connection_);
    if (!root.windowManagerRunning) {
        return AXTrustShortfall::noWindowManager;
    }
    if (!root.supports(connection_.atoms().netClientList) || !root.clientList) {
        return AXTrustShortfall::noClientList;
    }
    return AXTrustShortfall::none;
}

std::optional<std::string> X11Accessibility::missingTrust() {
    // This is tested first because trustShortfall() reports none for a dead connection.
    if (!connection_.isAlive()) {
        return "The X server cannot be reached.";
    }
    switch (trustShortfall()) {
        case AXTrustShortfall::noWindowManager:
            return "No EWMH window manager is running (_NET_SUPPORTING_WM_CHECK is not set).";
        case AXTrustShortfall::noClientList:
            return "The window manager does not publish its client list (_NET_CLIENT_LIST).";
        case AXTrustShortfall::none:
            break;
    }
    return std::nullopt;
}

bool X11Accessibility::AXIsProcessTrustedWithOptions(bool prompt) {
    const std::optional<std::string> missing = missingTrust();
    // The prompt callback runs only when trust is missing, the caller asked for a prompt, and a
    // callback was supplied.
    if (missing && prompt && prompt_) {
        prompt_(*missing);
    }
    return !missing;
}

bool X11Accessibility::AXIsProcessTrusted() {
    return !missingTrust();
}

AXUIElement X11Accessibility::AXUIElementCreateApplication(std::int32_t pid) {
    return AXUIElement::application(pid);
}

std::string X11Accessibility::subrole(const XcbAtoms& atoms,
                                      const std::optional<std::vector<xcb_atom_t>>& windowTypes,
                                      bool transient) {
    if (!windowTypes || windowTypes->empty()) {
        // ICCCM/EWMH: no type means NORMAL, or DIALOG for a transient window.
        return std::string(transient ? kAXDialogSubrole : kAXStandardWindowSubrole);
    }
    // The list is in order of preference; the first known type counts.
    for (const xcb_atom_t type : *windowTypes) {
        // NONE entries are skipped, so a list such as [NONE, DIALOG] still yields the dialog
        // subrole.
        if (type == XCB_ATOM_NONE) {
            continue;
        }
        if (type == atoms.netWmWindowTypeNormal) {
            return std::string(kAXStandardWindowSubrole);
        }
        if (type == atoms.netWmWindowTypeDialog) {
            return std::string(kAXDialogSubrole);
        }
        if (type == atoms.netWmWindowTypeUtility || type == atoms.netWmWindowTypeToolbar ||
            type == atoms.netWmWindowTypeMenu) {
            return "AXFloatingWindow";
        }
        if (type == atoms.netWmWindowTypeSplash || type == atoms.netWmWindowTypeDock ||
            type == atoms.netWmWindowTypeDesktop) {
            return "AXSystemDialog";
        }
    }
    // A non-empty list with no type known here, for example only notification or tooltip types,
    // falls through to this.
    return "AXUnknown";
}

bool X11Accessibility::numbered(const XcbAtoms& atoms,
                                const std::optional<std::vector<xcb_atom_t>>& windowTypes,
                                bool transient) {
    const std::string role = subrole(atoms, windowTypes, transient);
    // Only standard windows and dialogs take part in window numbering; all other subroles go after
    // them, unnumbered.
    return role == kAXStandardWindowSubrole || role == kAXDialogSubrole;
}

AXAttributeResult X11Accessibility::copyWindows(std::int32_t id) {
    // The numbered windows stand at their indexes, with a null where a
    // closed window's index is free, so that every window keeps its place;
    // the others follow.
    std::vector<std::optional<std::uint32_t>> places;
    std::vector<std::uint32_t> others;
    // A window belongs when the application resolved from its pid and WM class has this id.
    const auto belongs = [&](const auto& info) {
        const std::optional<X11Application> app = applications_.of(info.pid, info.wmClass);
        return app && app->id == id;
    };
    // With a cache that answers, the indexes come from its facts and X11Applications::byIndex. A
    // null result sends the read straight to the server instead.
    if (const auto cached = cache_ != nullptr
                                ? cache_->clients(connection_, X11WindowCache::readerReuse)
                                : nullptr) {
        std::vector<std::pair<std::uint32_t, std::int64_t>> indexed;
        for (const X11ClientFacts& facts : *cached) {
            if (!belongs(facts)) {
                continue;
            }
            if (facts.windowIndex) {
                indexed.emplace_back(facts.window, *facts.windowIndex);
            } else {
                others.push_back(facts.window);
            }
        }
        // Windows that carry an index are placed by it, and a null fills each unused index.
        places = X11Applications::byIndex(indexed);
    } else {
        const auto clientList = X11RootState::readClientList(connection_);
        if (!clientList) {
            // Without a readable client list no window can be attributed, so the read fails rather
            // than reporting no windows.
            return {AXError::cannotComplete, std::nullopt};
        }
        // Without the event thread's picture the indexes it gave serve, and
        // a window it has not numbered yet takes a free one.
        std::vector<std::uint32_t> numberedWindows;
        for (const X11WindowInfo& info :
             queryWindows(connection_, *clientList,
                          X11WindowQuery::Pid | X11WindowQuery::Class | X11WindowQuery::Type)) {
            if (!belongs(info)) {
                continue;
            }
            if (numbered(connection_.atoms(), info.windowTypes, info.transientFor.has_value())) {
                numberedWindows.push_back(info.window);
            } else {
                others.push_back(info.window);
            }
        }
        // Here the application assigns the indexes itself from the numbered windows it is handed.
        places = applications_.windowsByIndex(id, numberedWindows);
    }
    PlatformValue::Array windows;
    for (const std::optional<std::uint32_t>& window : places) {
        windows.push_back(window ? PlatformValue::element(AXUIElement::window(id, *window))
                                 : PlatformValue());
    }
    for (const std::uint32_t window : others) {
        windows.push_back(PlatformValue::element(AXUIElement::window(id, window)));
    }
    // An application other than this process runs only while it has windows.
    if (windows.empty() && id != applications_.ownId()) {
        return {AXError::cannotComplete, std::nullopt};
    }
    return {AXError::success, PlatformValue::array(std::move(windows))};
}

AXAttributeResult X11Accessibility::copyWindowAttribute(xcb_window_t window,
                                                        std::string_view attribute) {
    // MapState is always requested. Each attribute adds only the property it needs, and role needs
    // nothing more than the window's existence.
    unsigned parts = X11WindowQuery::MapState;
    if (attribute == kAXSubroleAttribute) {
        parts |= X11WindowQuery::Type;
    } else if (attribute == kAXTitleAttribute) {
        parts |= X11WindowQuery::Title;
    } else if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
        parts |= X11WindowQuery::Geometry;
    } else if (attribute != kAXRoleAttribute) {
        return {AXError::attributeUnsupported, std::nullopt};
    }
    // The cache answers only when it vouches for its state and knows the window. Any other case
    // falls back to a direct query.
    if (cache_ != nullptr && cache_->vouch(connection_, X11WindowCache::readerReuse)) {
        if (const std::optional<X11ClientFacts> facts = cache_->client(window)) {
            return cachedWindowAttribute(*facts, attribute);
        }
    }
    const X11WindowInfo info = X11WindowQuery(connection_, window, parts).collect();
    // Geometry attributes are settled before the existence check: a window without an outer frame
    // already gives invalidUIElement here.
    if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
        const std::optional<Rect> frame = info.outerFrame();
        if (!frame) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        if (attribute == kAXPositionAttribute) {
            return {AXError::success, PlatformValue::AXValueCreate(frame->origin())};
        }
        return {AXError::success, PlatformValue::AXValueCreate(frame->size())};
    }
    if (!info.exists) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    if (attribute == kAXRoleAttribute) {
        return {AXError::success, PlatformValue::string(std::string(kAXWindowRole))};
    }
    if (attribute == kAXSubroleAttribute) {
        return {AXError::success,
                PlatformValue::string(
                    subrole(connection_.atoms(), info.windowTypes, info.transientFor.has_value()))};
    }
    // Only the title attribute can reach this point, since the attribute check above rejected all
    // others. A window without a title gives noValue, not an error about the element.
    if (!info.title) {
        return {AXError::noValue, std::nullopt};
    }
    return {AXError::success, PlatformValue::string(*info.title)};
}

AXAttributeResult X11Accessibility::cachedWindowAttribute(const X11ClientFacts& facts,
                                                          std::string_view attribute) {
    if (attribute == kAXRoleAttribute) {
        return {AXError::success, PlatformValue::string(std::string(kAXWindowRole))};
    }
    if (attribute == kAXSubroleAttribute) {
        return {AXError::success,
                PlatformValue::string(subrole(connection_.atoms(), facts.windowTypes,
                                              facts.transientFor.has_value()))};
    }
    if (attribute == kAXTitleAttribute) {
        if (!facts.title) {
            return {AXError::noValue, std::nullopt};
        }
        return {AXError::success, PlatformValue::string(*facts.title)};
    }
    // Only position or size reach this point, because copyWindowAttribute has already rejected
    // unsupported attributes. The frame comes from the cache, not from the facts.
    const std::optional<Rect> frame = cache_->frame(facts.window);
    if (!frame) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    if (attribute == kAXPositionAttribute) {
        return {AXError::success, PlatformValue::AXValueCreate(frame->origin())};
    }
    return {AXError::success, PlatformValue::AXValueCreate(frame->size())};
}

AXAttributeResult X11Accessibility::AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                                  std::string_view attribute) {
    if (!connection_.isAlive()) {
        return {AXError::cannotComplete, std::nullopt};
    }
    if (element.isApplication()) {
        // An application element answers only windows and role.
        if (attribute == kAXWindowsAttribute) {
            return copyWindows(element.pid);
        }
        if (attribute == kAXRoleAttribute) {
            return {AXError::success, PlatformValue::string("AXApplication")};
        }
        return {AXError::attributeUnsupported, std::nullopt};
    }
    // windowRef must be non-zero and fit a 32-bit X window id; 0x100000000, for example, is
    // rejected.
    if (element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    const auto window = static_cast<xcb_window_t>(element.windowRef);
    if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
        // A read right after a set sees the frame that was set.
        frameSets_.settle(window);
    }
    return copyWindowAttribute(window, attribute);
}

std::vector<AXUIElement> X11Accessibility::awaitAttributeSets(
    const std::vector<AXUIElement>& elements, std::chrono::milliseconds timeout) {
    // windows and windowElements stay parallel, so index i of await's result maps back to its
    // element. Elements that are not valid windows are dropped and never reported as unanswered.
    std::vector<xcb_window_t> windows;
    std::vector<const AXUIElement*> windowElements;
    for (const AXUIElement& element : elements) {
        if (element.isWindow() && element.windowRef != 0 && element.windowRef <= 0xFFFFFFFFu) {
            windows.push_back(static_cast<xcb_window_t>(element.windowRef));
            windowElements.push_back(&element);
        }
    }
    const std::vector<bool> unanswered = frameSets_.await(windows, timeout);
    std::vector<AXUIElement> result;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (unanswered[i]) {
            // What is returned are the elements whose frame sets were still unanswered when the
            // timeout ran out.
            result.push_back(*windowElements[i]);
        }
    }
    return result;
}

AXError X11Accessibility::AXUIElementSetAttributeValue(const AXUIElement& element,
                                                       std::string_view attribute,
                                                       const PlatformValue& value) {
    if (!element.isWindow() || element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
        // An application element is a valid element without settable attributes; anything else is
        // an invalid element.
        return element.isApplication() ? AXError::attributeUnsupported : AXError::invalidUIElement;
    }
    const auto window = static_cast<xcb_window_t>(element.windowRef);
    if (attribute == kAXPositionAttribute) {
        const std::optional<Point> point = value.axPointValue();
        if (!point) {
            return AXError::illegalArgument;
        }
        // Setting position leaves the size alone, and setting size leaves the position alone;
        // frameSets_ handles each as a partial frame.
        return frameSets_.set(window, point, std::nullopt);
    }
    if (attribute == kAXSizeAttribute) {
        const std::optional<Size> size = value.axSizeValue();
        // Written as !(x > 0), so a NaN width or height is rejected along with zero and negative
        // ones.
        if (!size || !(size->width > 0) || !(size->height > 0)) {
            return AXError::illegalArgument;
        }
        return frameSets_.set(window, std::nullopt, size);
    }
    return AXError::attributeUnsupported;
}

AXError X11Accessibility::AXUIElementSetMessagingTimeout(const AXUIElement& /*element*/,
                                                         float timeoutSeconds) {
    // Requests go to the X server, not to the application, so they cannot
    // hang on a busy client; there is nothing to bound.
    return timeoutSeconds < 0 ? AXError::illegalArgument : AXError::success;
}

AXError X11Accessibility::AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) {
    // The pid is copied straight from the element, with no check that the process still exists.
    pid = element.pid;
    return AXError::success;
}

AXError X11Accessibility::AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                                           std::shared_ptr<AXObserver>& observer) {
    // A pid of zero or below, or an empty callback, is refused before anything is stored.
    if (!callback || pid <= 0) {
        return AXError::illegalArgument;
    }
    auto created = std::make_shared<Observer>(pid, std::move(callback));
    {
        std::lock_guard lock(mutex_);
        // observers_ holds only weak references, so the caller owns the observer. Expired entries
        // are pruned on each creation, which keeps the list from growing with dead observers.
        std::erase_if(observers_, [](const std::weak_ptr<Observer>& o) { return o.expired(); });
        observers_.push_back(created);
    }
    observer = std::move(created);
    return AXError::success;
}

AXUIElementGetWindowFunction X11Accessibility::resolveAXUIElementGetWindow() {
    // The returned lambda captures nothing. It applies the same 32-bit, non-zero range check as
    // the attribute calls.
    return [](const AXUIElement& element, std::uint32_t& windowId) {
        if (!element.isWindow() || element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
            return AXError::illegalArgument;
        }
        windowId = static_cast<std::uint32_t>(element.windowRef);
        return AXError::success;
    };
}

void X11Accessibility::post(xcb_window_t window, std::int32_t pid, std::string_view notification) {
    // Notifications reach the main queue in batches, one every
    // `deliveryInterval` at most: under a flood of moves the main thread and
    // capture wake once per batch, not once per ConfigureNotify. A
    // notification still waiting for its batch stands for a later one of the
    // same window, since observers read the window when they hear of it.
    QueuedPost key{window, pid, std::string(notification)};
    std::vector<std::weak_ptr<Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        // The observers are copied under mutex_ and that lock is released before queuedPosts_ is
        // locked, so the two locks are never held together. An observer created after this point
        // does not hear this post.
        observers = observers_;
    }
    {
        std::lock_guard lock(queuedPosts_->mutex);
        // A key already waiting in the current batch is dropped. Example: three moves of one
        // window within 50 ms give one kAXMovedNotification, because the second and third find the
        // key still present.
        if (!queuedPosts_->keys.insert(key).second) {
            return;
        }
        queuedPosts_->posts.emplace_back(std::move(key), std::move(observers));
        if (queuedPosts_->posts.size() > 1) {
            return;  // the batch is on its way
        }
    }
    // Only the post that starts a batch schedules the delivery. The lambda captures queuedPosts_
    // by value and does not capture this.
    mainQueue_->asyncAfter(deliveryInterval, [queued = queuedPosts_] {
        std::vector<std::pair<QueuedPost, std::vector<std::weak_ptr<Observer>>>> posts;
        {
            std::lock_guard lock(queued->mutex);
            // The batch is swapped out and its keys cleared under the lock, so a post made during
            // delivery starts a new batch and schedules a new run.
            posts.swap(queued->posts);
            queued->keys.clear();
        }
        for (const auto& [key, observers] : posts) {
            const auto& [window, pid, notification] = key;
            const AXUIElement element = AXUIElement::window(pid, window);
            for (const auto& weak : observers) {
                // The pid is checked again, so each observer hears only about windows of its own
                // process.
                if (auto observer = weak.lock(); observer && observer->pid() == pid) {
                    observer->deliver(element, notification);
                }
            }
        }
    });
}

void X11Accessibility::windowChanged(xcb_window_t window, std::int32_t pid, bool moved,
                                     bool resized) {
    // A window with no known pid (zero or below) produces no notification.
    if (pid <= 0) {
        return;
    }
    // Moved and resized are posted independently, so a frame change can give both.
    if (moved) {
        post(window, pid, kAXMovedNotification);
    }
    if (resized) {
        post(window, pid, kAXResizedNotification);
    }
}

bool X11Accessibility::isObserved(std::int32_t pid, std::string_view notification) {
    std::lock_guard lock(mutex_);
    // mutex_ is held while each observer's own mutex is taken inside hears(). deliver() takes only
    // the observer's mutex, so no two calls take the locks in opposite order.
    return std::any_of(
        observers_.begin(), observers_.end(), [&](const std::weak_ptr<Observer>& weak) {
            const auto observer = weak.lock();
            return observer && observer->pid() == pid && observer->hears(notification);
        });
}

void X11Accessibility::windowCreated(xcb_window_t window, std::int32_t pid) {
    // Like windowChanged(), a window without a positive pid is ignored.
    if (pid > 0) {
        post(window, pid, kAXWindowCreatedNotification);
    }
}

}  // namespace tessarine
