// Accessibility elements, attributes and observers over EWMH clients.
#include "Platform/X11/X11Accessibility.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <tuple>

#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11Maximize.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11ScreenEdges.h"
#include "Platform/X11/X11Wait.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbProperty.h"

namespace tessarine {
namespace {

// _NET_MOVERESIZE_WINDOW flags (EWMH "_NET_MOVERESIZE_WINDOW"): gravity in bits
// 0-7, which fields are present in bits 8-11, the source in bits 12-15.
constexpr std::uint32_t northWestGravity = 1;
constexpr std::uint32_t hasX = 1u << 8;
constexpr std::uint32_t hasY = 1u << 9;
constexpr std::uint32_t hasWidth = 1u << 10;
constexpr std::uint32_t hasHeight = 1u << 11;
// Source "pager": window managers apply such requests without second-guessing
// them as they may for applications.
constexpr std::uint32_t sourcePager = 2u << 12;

// How long a read of a frame right after its set waits for the window manager
// to apply it, so that it gives what was set; also how long a set counts as
// the base of the next one.
constexpr auto applyWait = std::chrono::milliseconds(100);

// How long a position set is held back for the size set that may follow.
constexpr auto heldMoveDelay = std::chrono::milliseconds(2);

// Notifications are delivered in batches at most this often.
constexpr auto deliveryInterval = std::chrono::milliseconds(50);

// How long a set nobody waited for is remembered.
constexpr auto pendingLifetime = std::chrono::seconds(10);

}  // namespace

class X11Accessibility::Observer : public AXObserver {
  public:
    Observer(std::int32_t pid, AXObserverCallback callback)
        : pid_(pid), callback_(std::move(callback)) {}

    std::int32_t pid() const override { return pid_; }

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
    void addRunLoopSourceToMainRunLoop() override { onRunLoop_ = true; }
    void removeRunLoopSourceFromMainRunLoop() override { onRunLoop_ = false; }

    // Any thread.
    bool hears(std::string_view notification) {
        if (!onRunLoop_) {
            return false;
        }
        std::lock_guard lock(mutex_);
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
            auto found = subscriptions_.find({window, notification});
            if (found == subscriptions_.end()) {
                found = subscriptions_.find({AXUIElement::application(pid_), notification});
            }
            if (found == subscriptions_.end()) {
                return;
            }
            context = found->second;
        }
        callback_(*this, window, notification, context);
    }

  private:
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
      cache_(cache) {}

X11Accessibility::~X11Accessibility() {
    flushHeldMoves();
}

std::optional<std::string> X11Accessibility::missingTrust() {
    if (!connection_.isAlive()) {
        return "The X server cannot be reached.";
    }
    const X11RootState root = X11RootState::read(connection_);
    if (!root.windowManagerRunning) {
        return "No EWMH window manager is running (_NET_SUPPORTING_WM_CHECK is not set).";
    }
    if (!root.supports(connection_.atoms().netClientList) || !root.clientList) {
        return "The window manager does not publish its client list (_NET_CLIENT_LIST).";
    }
    return std::nullopt;
}

bool X11Accessibility::AXIsProcessTrustedWithOptions(bool prompt) {
    const std::optional<std::string> missing = missingTrust();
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
    return "AXUnknown";
}

AXAttributeResult X11Accessibility::copyWindows(std::int32_t id) {
    PlatformValue::Array windows;
    const auto add = [&](const auto& info) {
        const std::optional<X11Application> app = applications_.of(info.pid, info.wmClass);
        if (app && app->id == id) {
            windows.push_back(PlatformValue::element(AXUIElement::window(id, info.window)));
        }
    };
    if (const auto cached = cache_ != nullptr
                                ? cache_->clients(connection_, X11WindowCache::readerReuse)
                                : nullptr) {
        for (const X11ClientFacts& facts : *cached) {
            add(facts);
        }
    } else {
        const auto clientList = X11RootState::readClientList(connection_);
        if (!clientList) {
            return {AXError::cannotComplete, std::nullopt};
        }
        for (const X11WindowInfo& info :
             queryWindows(connection_, *clientList, X11WindowQuery::Pid | X11WindowQuery::Class)) {
            add(info);
        }
    }
    // An application other than this process runs only while it has windows.
    if (windows.empty() && id != applications_.ownId()) {
        return {AXError::cannotComplete, std::nullopt};
    }
    return {AXError::success, PlatformValue::array(std::move(windows))};
}

AXAttributeResult X11Accessibility::copyWindowAttribute(xcb_window_t window,
                                                        std::string_view attribute) {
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
    if (cache_ != nullptr && cache_->vouch(connection_, X11WindowCache::readerReuse)) {
        if (const std::optional<X11ClientFacts> facts = cache_->client(window)) {
            return cachedWindowAttribute(*facts, attribute);
        }
    }
    const X11WindowInfo info = X11WindowQuery(connection_, window, parts).collect();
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
        if (attribute == kAXWindowsAttribute) {
            return copyWindows(element.pid);
        }
        if (attribute == kAXRoleAttribute) {
            return {AXError::success, PlatformValue::string("AXApplication")};
        }
        return {AXError::attributeUnsupported, std::nullopt};
    }
    if (element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    const auto window = static_cast<xcb_window_t>(element.windowRef);
    if (attribute == kAXPositionAttribute || attribute == kAXSizeAttribute) {
        // A read right after a set sees the frame that was set.
        settlePendingMove(window);
    }
    return copyWindowAttribute(window, attribute);
}

std::optional<X11Accessibility::PendingMove> X11Accessibility::takePendingMove(
    xcb_window_t window) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<xcb_window_t, PendingMove>> unsent;
    std::optional<PendingMove> taken;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
            PendingMove& move = it->second;
            // A position held back past its moment goes out now.
            if (!move.sent && now - move.madeAt >= heldMoveDelay) {
                move.sent = true;
                unsent.emplace_back(it->first, move);
            }
            // A set nobody waited for is forgotten in the end.
            it = now - move.madeAt > pendingLifetime ? pendingMoves_.erase(it) : std::next(it);
        }
        if (const auto found = pendingMoves_.find(window); found != pendingMoves_.end()) {
            taken = found->second;
            pendingMoves_.erase(found);
        }
    }
    for (const auto& [other, move] : unsent) {
        sendMove(other, move);
    }
    return taken;
}

void X11Accessibility::flushHeldMoves() {
    std::vector<std::pair<xcb_window_t, PendingMove>> unsent;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto& [window, move] : pendingMoves_) {
            if (!move.sent) {
                move.sent = true;
                unsent.emplace_back(window, move);
            }
        }
    }
    for (const auto& [window, move] : unsent) {
        sendMove(window, move);
    }
}

bool X11Accessibility::sendMove(xcb_window_t window, const PendingMove& move) {
    std::uint32_t flags = northWestGravity | sourcePager;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection_.atoms().netMoveresizeWindow;
    if (move.position) {
        // The request places the window manager's frame; a client's shadow
        // lies between that corner and the visible frame.
        flags |= hasX | hasY;
        message.data.data32[1] =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(move.target.x - move.shadow.left));
        message.data.data32[2] =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(move.target.y - move.shadow.top));
    }
    if (move.size) {
        // The request carries the client size: the window manager's frame
        // adds its decoration, and the client's shadow is part of it.
        const Size client = clientSize(move, move.target.size());
        flags |= hasWidth | hasHeight;
        message.data.data32[3] = static_cast<std::uint32_t>(std::clamp(client.width, 1.0, 32767.0));
        message.data.data32[4] =
            static_cast<std::uint32_t>(std::clamp(client.height, 1.0, 32767.0));
    }
    message.data.data32[0] = flags;
    // Sets go out back to back; whoever needs them applied waits once.
    return connection_.postToWindowManager(message);
}

Size X11Accessibility::clientSize(const PendingMove& move, const Size& visible) {
    return Size{visible.width - move.extents.left - move.extents.right + move.shadow.left +
                    move.shadow.right,
                visible.height - move.extents.top - move.extents.bottom + move.shadow.top +
                    move.shadow.bottom};
}

bool X11Accessibility::carriedOut(const PendingMove& move, const Rect& current,
                                  const std::vector<Rect>* areas) {
    // A part counts as carried out once it changed or has the value asked
    // for.
    const bool placed =
        !move.position || current.origin() != move.before.origin() ||
        current.origin() == move.target.origin() ||
        (areas != nullptr && pulledBackOnScreen(move.target.origin(), current, *areas));
    if (!move.size || current.size() != move.before.size() ||
        current.size() == move.target.size()) {
        return placed;
    }
    // An unchanged size is where the window can be when the client's hints
    // (resize increments, minimum, maximum) round the request back to it.
    const Size asked = clientSize(move, move.target.size());
    const Size now = clientSize(move, current.size());
    const bool sized =
        areas != nullptr ? move.hints.withinReach(asked, now) : move.hints.reachable(asked) == now;
    return placed && sized;
}

void X11Accessibility::readSizeHints(std::vector<std::pair<xcb_window_t, PendingMove>>& moves) {
    std::vector<std::pair<std::size_t, XcbProperty::Reply>> replies;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].second.size) {
            replies.emplace_back(
                i, XcbProperty::request(connection_.raw(), moves[i].first, XCB_ATOM_WM_NORMAL_HINTS,
                                        4096, XCB_ATOM_WM_SIZE_HINTS));
        }
    }
    for (auto& [i, reply] : replies) {
        moves[i].second.hints =
            X11SizeHints::parse(XcbProperty::cardinals(reply, XCB_ATOM_WM_SIZE_HINTS));
    }
}

std::vector<bool> X11Accessibility::awaitMoves(
    std::vector<std::pair<xcb_window_t, PendingMove>> moves,
    std::chrono::steady_clock::time_point deadline) {
    // A request the client's hints round back to its current size changes
    // nothing: knowing that, the wait ends at once for it.
    readSizeHints(moves);
    // The window manager applies requests asynchronously and in order. The
    // event thread hears its ConfigureNotify: waiting for it costs no
    // polling. Windows it does not follow are polled.
    std::vector<bool> done(moves.size(), false);
    std::vector<std::size_t> polled;
    std::vector<std::size_t> late;
    if (cache_ != nullptr) {
        std::vector<std::pair<xcb_window_t, X11WindowCache::FrameTest>> tests;
        tests.reserve(moves.size());
        for (const auto& [window, move] : moves) {
            tests.emplace_back(window,
                               [&move](const Rect& frame) { return carriedOut(move, frame); });
        }
        const std::vector<X11FrameWait> answers = cache_->awaitFrames(connection_, tests, deadline);
        for (std::size_t i = 0; i < moves.size(); ++i) {
            done[i] = answers[i] == X11FrameWait::applied;
            if (answers[i] == X11FrameWait::unknown) {
                polled.push_back(i);
            } else if (answers[i] == X11FrameWait::unanswered) {
                late.push_back(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < moves.size(); ++i) {
            polled.push_back(i);
        }
    }
    const auto framesOf = [&](const std::vector<std::size_t>& indices) {
        std::vector<xcb_window_t> windows;
        windows.reserve(indices.size());
        for (const std::size_t i : indices) {
            windows.push_back(moves[i].first);
        }
        return queryWindows(connection_, windows, X11WindowQuery::Geometry);
    };
    if (!polled.empty()) {
        X11Wait::until(
            [&] {
                const auto infos = framesOf(polled);
                std::vector<std::size_t> open;
                for (std::size_t k = 0; k < polled.size(); ++k) {
                    const std::optional<Rect> current = infos[k].outerFrame();
                    if (current && carriedOut(moves[polled[k]].second, *current)) {
                        done[polled[k]] = true;
                    } else if (current) {
                        open.push_back(polled[k]);
                    }
                    // A window gone stays not done and is not asked about again.
                }
                polled = std::move(open);
                return polled.empty();
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(deadline - std::chrono::steady_clock::now(),
                         std::chrono::steady_clock::duration::zero())));
        late.insert(late.end(), polled.begin(), polled.end());
    }
    if (late.empty()) {
        return done;
    }
    // Time is up: a window as near to its target as the window manager lets
    // it be is where it can be; one far from it was refused.
    const auto infos = framesOf(late);
    const std::vector<Rect> areas = usableAreas();
    for (std::size_t k = 0; k < late.size(); ++k) {
        const std::optional<Rect> current = infos[k].outerFrame();
        done[late[k]] = current && carriedOut(moves[late[k]].second, *current, &areas);
    }
    return done;
}

void X11Accessibility::settlePendingMove(xcb_window_t window) {
    {
        std::lock_guard lock(pendingMutex_);
        if (pendingMoves_.empty()) {
            return;
        }
    }
    if (std::optional<PendingMove> move = takePendingMove(window)) {
        if (!move->sent) {
            sendMove(window, *move);
        }
        awaitMoves({{window, *move}}, std::chrono::steady_clock::now() + applyWait);
        noteSetsInFlight();
    }
}

void X11Accessibility::noteSetsInFlight() {
    if (cache_ == nullptr) {
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    bool inFlight = false;
    {
        std::lock_guard lock(pendingMutex_);
        inFlight = std::any_of(pendingMoves_.begin(), pendingMoves_.end(),
                               [&](const auto& entry) { return entry.second.setter == self; });
    }
    cache_->setSetsInFlight(inFlight);
}

std::vector<AXUIElement> X11Accessibility::awaitAttributeSets(
    const std::vector<AXUIElement>& elements, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    flushHeldMoves();
    std::vector<std::pair<xcb_window_t, PendingMove>> moves;
    std::vector<const AXUIElement*> movedElements;
    for (const AXUIElement& element : elements) {
        if (!element.isWindow() || element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
            continue;
        }
        const auto window = static_cast<xcb_window_t>(element.windowRef);
        if (std::optional<PendingMove> move = takePendingMove(window)) {
            moves.emplace_back(window, *move);
            movedElements.push_back(&element);
        }
    }
    noteSetsInFlight();
    std::vector<AXUIElement> unanswered;
    if (moves.empty()) {
        return unanswered;
    }
    const std::vector<bool> done = awaitMoves(moves, deadline);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!done[i]) {
            unanswered.push_back(*movedElements[i]);
        }
    }
    return unanswered;
}

AXError X11Accessibility::moveResize(xcb_window_t window, const std::optional<Point>& position,
                                     const std::optional<Size>& size) {
    const auto now = std::chrono::steady_clock::now();
    // A position set just before (the runtime sets the position, then the
    // size) was held back: this request carries it along. A set sent a
    // while ago has had its time and is no base for this one.
    std::optional<PendingMove> pending = takePendingMove(window);
    if (pending && pending->sent && now - pending->madeAt > applyWait) {
        pending.reset();
    }
    PendingMove move;
    if (pending) {
        move = *pending;
    } else if (const auto base = cachedBase(window)) {
        move = *base;
    } else {
        const X11WindowInfo before =
            X11WindowQuery(connection_, window, X11WindowQuery::Geometry | X11WindowQuery::State)
                .collect();
        const std::optional<Rect> frame = before.outerFrame();
        if (!frame) {
            return AXError::invalidUIElement;
        }
        move.before = *frame;
        move.target = *frame;
        move.extents = before.frameExtents.value_or(FrameExtents{});
        move.shadow = before.shadowExtents.value_or(FrameExtents{});
        move.maximized = X11Maximize::isMaximized(connection_.atoms(), before.states);
    }
    if (!pending) {
        move.madeAt = now;
    }
    move.setter = std::this_thread::get_id();
    if (position) {
        // X positions are 16-bit; anything beyond is no place a window can be.
        move.target.x = std::clamp(std::round(position->x), -32768.0, 32767.0);
        move.target.y = std::clamp(std::round(position->y), -32768.0, 32767.0);
        move.position = true;
    }
    if (size) {
        move.target.width = std::round(size->width);
        move.target.height = std::round(size->height);
        move.size = true;
    }
    if (!pending && move.target == move.before) {
        return AXError::success;
    }
    // Window managers ignore frame requests for a maximized window.
    if (move.maximized && !unmaximize(window, move)) {
        return AXError::invalidUIElement;
    }
    if (!size) {
        // Held back for a moment: the size set that usually follows goes out
        // in the same request, so the window manager moves the window once.
        // Any call about this window, or the main queue a moment later,
        // sends it otherwise.
        move.sent = false;
        {
            std::lock_guard lock(pendingMutex_);
            pendingMoves_[window] = move;
        }
        mainQueue_->asyncAfter(heldMoveDelay, [weak = std::weak_ptr<bool>(lifetime_), this] {
            if (weak.lock()) {
                flushHeldMoves();
            }
        });
        return AXError::success;
    }
    if (!sendMove(window, move)) {
        return AXError::cannotComplete;
    }
    // A frame that fills a screen's usable area ends maximized there: the
    // window manager handles client messages in order, so it maximizes the
    // window where the move put it.
    if (X11Maximize::filledArea(move.target, usableAreas())) {
        X11Maximize::request(connection_, window, true);
    }
    // Not waited for here: awaitAttributeSets, or a read of the frame,
    // waits for it.
    move.sent = true;
    {
        std::lock_guard lock(pendingMutex_);
        pendingMoves_[window] = move;
    }
    if (cache_ != nullptr) {
        cache_->setSetsInFlight(true);
    }
    return AXError::success;
}

bool X11Accessibility::unmaximize(xcb_window_t window, PendingMove& move) {
    // Unmaximized, the window gets back its earlier frame and the decoration
    // of a normal window (openbox and xfwm4 drop the borders of a maximized
    // one): the request is measured against those. Rare enough to wait for.
    X11Maximize::request(connection_, window, false);
    X11Wait::until([&] { return X11Maximize::isUnmaximized(connection_, window); }, applyWait);
    const auto read = [&] {
        return X11WindowQuery(connection_, window, X11WindowQuery::Geometry).collect();
    };
    X11WindowInfo now = read();
    // A client that draws its own title bar (GTK) draws no shadow while
    // maximized and publishes its shadow again only once it has seen the
    // state go, unfocused in steps over a fifth of a second: measured
    // without its final shadow, the window would land up to a shadow's width
    // off its target. That shadow is the one it had before it was maximized,
    // whichever step it shows now (a display change keeps the window manager
    // busy long enough for the first); a window never seen without the state
    // is waited for.
    const bool shadowless = now.shadowExtents == FrameExtents{};
    std::optional<FrameExtents> resting;
    if (const auto facts = cache_ != nullptr ? cache_->client(window) : std::nullopt) {
        resting = facts->restingShadow;
    }
    if (shadowless && !resting) {
        X11Wait::until(
            [&] {
                now = read();
                return !now.outerFrame() || now.shadowExtents != FrameExtents{};
            },
            applyWait);
    }
    const std::optional<Rect> frame = now.outerFrame();
    if (!frame) {
        return false;
    }
    move.before = *frame;
    move.extents = now.frameExtents.value_or(FrameExtents{});
    move.shadow =
        resting && now.shadowExtents ? *resting : now.shadowExtents.value_or(FrameExtents{});
    move.maximized = false;
    return true;
}

std::vector<Rect> X11Accessibility::usableAreas() {
    if (cache_ != nullptr) {
        if (const std::optional<X11RootFacts> root = cache_->root();
            root && !root->monitorAreas.empty()) {
            std::vector<Rect> areas;
            for (const Rect& monitor : root->monitorAreas) {
                areas.push_back(X11Displays::usableArea(monitor, root->workarea));
            }
            return areas;
        }
    }
    return X11Maximize::queryUsableAreas(connection_);
}

std::optional<X11Accessibility::PendingMove> X11Accessibility::cachedBase(xcb_window_t window) {
    if (cache_ == nullptr || !cache_->vouch(connection_, X11WindowCache::readerReuse)) {
        return std::nullopt;
    }
    const std::optional<X11ClientFacts> facts = cache_->client(window);
    const std::optional<Rect> frame = cache_->frame(window);
    if (!facts || !frame) {
        return std::nullopt;
    }
    PendingMove move;
    move.before = *frame;
    move.target = *frame;
    move.extents = facts->frameExtents.value_or(FrameExtents{});
    move.shadow = facts->shadowExtents.value_or(FrameExtents{});
    move.maximized = X11Maximize::isMaximized(connection_.atoms(), facts->states);
    return move;
}

AXError X11Accessibility::AXUIElementSetAttributeValue(const AXUIElement& element,
                                                       std::string_view attribute,
                                                       const PlatformValue& value) {
    if (!element.isWindow() || element.windowRef == 0 || element.windowRef > 0xFFFFFFFFu) {
        return element.isApplication() ? AXError::attributeUnsupported : AXError::invalidUIElement;
    }
    const auto window = static_cast<xcb_window_t>(element.windowRef);
    if (attribute == kAXPositionAttribute) {
        const std::optional<Point> point = value.axPointValue();
        if (!point) {
            return AXError::illegalArgument;
        }
        return moveResize(window, point, std::nullopt);
    }
    if (attribute == kAXSizeAttribute) {
        const std::optional<Size> size = value.axSizeValue();
        if (!size || !(size->width > 0) || !(size->height > 0)) {
            return AXError::illegalArgument;
        }
        return moveResize(window, std::nullopt, size);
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
    pid = element.pid;
    return AXError::success;
}

AXError X11Accessibility::AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                                           std::shared_ptr<AXObserver>& observer) {
    if (!callback || pid <= 0) {
        return AXError::illegalArgument;
    }
    auto created = std::make_shared<Observer>(pid, std::move(callback));
    {
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [](const std::weak_ptr<Observer>& o) { return o.expired(); });
        observers_.push_back(created);
    }
    observer = std::move(created);
    return AXError::success;
}

AXUIElementGetWindowFunction X11Accessibility::resolveAXUIElementGetWindow() {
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
        observers = observers_;
    }
    {
        std::lock_guard lock(queuedPosts_->mutex);
        if (!queuedPosts_->keys.insert(key).second) {
            return;
        }
        queuedPosts_->posts.emplace_back(std::move(key), std::move(observers));
        if (queuedPosts_->posts.size() > 1) {
            return;  // the batch is on its way
        }
    }
    mainQueue_->asyncAfter(deliveryInterval, [queued = queuedPosts_] {
        std::vector<std::pair<QueuedPost, std::vector<std::weak_ptr<Observer>>>> posts;
        {
            std::lock_guard lock(queued->mutex);
            posts.swap(queued->posts);
            queued->keys.clear();
        }
        for (const auto& [key, observers] : posts) {
            const auto& [window, pid, notification] = key;
            const AXUIElement element = AXUIElement::window(pid, window);
            for (const auto& weak : observers) {
                if (auto observer = weak.lock(); observer && observer->pid() == pid) {
                    observer->deliver(element, notification);
                }
            }
        }
    });
}

void X11Accessibility::windowChanged(xcb_window_t window, std::int32_t pid, bool moved,
                                     bool resized) {
    if (pid <= 0) {
        return;
    }
    if (moved) {
        post(window, pid, kAXMovedNotification);
    }
    if (resized) {
        post(window, pid, kAXResizedNotification);
    }
}

bool X11Accessibility::isObserved(std::int32_t pid, std::string_view notification) {
    std::lock_guard lock(mutex_);
    return std::any_of(
        observers_.begin(), observers_.end(), [&](const std::weak_ptr<Observer>& weak) {
            const auto observer = weak.lock();
            return observer && observer->pid() == pid && observer->hears(notification);
        });
}

void X11Accessibility::windowCreated(xcb_window_t window, std::int32_t pid) {
    if (pid > 0) {
        post(window, pid, kAXWindowCreatedNotification);
    }
}

}  // namespace tessarine
