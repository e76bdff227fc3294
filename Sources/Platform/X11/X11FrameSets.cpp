// Frame sets: the window manager's requests, the wait and its verdict.
#include "Platform/X11/X11FrameSets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11Gravity.h"
#include "Platform/X11/X11Maximize.h"
#include "Platform/X11/X11RootState.h"
#include "Platform/X11/X11ScreenEdges.h"
#include "Platform/X11/X11Wait.h"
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

// A client's shadow counts as steady once it has not changed for this long
// (GTK animates it in steps a few frames apart, further apart under load);
// it is not waited for longer than the limit, and polled at this pace.
constexpr auto shadowQuiet = std::chrono::milliseconds(250);
constexpr auto shadowSettleLimit = std::chrono::milliseconds(2000);
constexpr auto shadowPoll = std::chrono::milliseconds(10);

// How long a position set is held back for the size set that may follow.
constexpr auto heldMoveDelay = std::chrono::milliseconds(2);

// `_NET_WM_DESKTOP` of a window on every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// How long a set nobody waited for is remembered.
constexpr auto pendingLifetime = std::chrono::seconds(10);

// Whether a client's shadow, last changed at `changedAt`, counts as steady
// at `at`: drawn and unchanged for a while, or not drawn within
// `firstShadowWithin` of `since` (when the wait began), or waited for long
// enough.
bool shadowSettled(const std::optional<FrameExtents>& shadow,
                   std::chrono::steady_clock::time_point at,
                   std::chrono::steady_clock::time_point since,
                   std::chrono::steady_clock::time_point changedAt,
                   std::chrono::milliseconds firstShadowWithin) {
    const bool shadowed = shadow && *shadow != FrameExtents{};
    return (shadowed && at - changedAt >= shadowQuiet) ||
           (!shadowed && at - since >= firstShadowWithin) || at - since >= shadowSettleLimit;
}

}  // namespace

X11FrameSets::X11FrameSets(const XcbConnection& connection,
                           std::shared_ptr<DispatchQueue> mainQueue, X11WindowCache* cache)
    : connection_(connection), mainQueue_(std::move(mainQueue)), cache_(cache) {}

X11FrameSets::~X11FrameSets() {
    flushHeldMoves();
}

std::optional<X11FrameSets::PendingMove> X11FrameSets::takePendingMove(xcb_window_t window,
                                                                       bool forRead) {
    const auto now = std::chrono::steady_clock::now();
    Moves unsent;
    std::optional<PendingMove> taken;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
            PendingMove& move = it->second;
            // A position held back past its moment goes out now.
            if (!move.sent && !move.unmaximizing && now - move.madeAt >= heldMoveDelay) {
                move.sent = true;
                move.sentAt = now;
                unsent.emplace_back(it->first, move);
            }
            // A set nobody waited for is forgotten in the end.
            it = now - move.madeAt > pendingLifetime ? pendingMoves_.erase(it) : std::next(it);
        }
        // Another thread reading the frame meanwhile (capture hearing the
        // window leave the maximized state) would take the set from the
        // restore's single wait and wait for it alone.
        if (const auto found = pendingMoves_.find(window);
            found != pendingMoves_.end() && !(forRead && found->second.unmaximizing &&
                                              found->second.setter != std::this_thread::get_id())) {
            taken = found->second;
            pendingMoves_.erase(found);
        }
    }
    for (const auto& [other, move] : unsent) {
        sendMove(other, move);
    }
    return taken;
}

void X11FrameSets::flushHeldMoves() {
    Moves unsent;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto& [window, move] : pendingMoves_) {
            if (!move.sent && !move.unmaximizing) {
                move.sent = true;
                move.sentAt = std::chrono::steady_clock::now();
                unsent.emplace_back(window, move);
            }
        }
    }
    for (const auto& [window, move] : unsent) {
        sendMove(window, move);
    }
}

bool X11FrameSets::moveResizeSupported() {
    const xcb_atom_t message = connection_.atoms().netMoveresizeWindow;
    if (cache_ != nullptr) {
        if (const std::optional<X11RootFacts> root = cache_->root()) {
            return std::find(root->supported.begin(), root->supported.end(), message) !=
                   root->supported.end();
        }
    }
    return X11RootState::read(connection_).supports(message);
}

bool X11FrameSets::configure(xcb_window_t window, const PendingMove& move) {
    // The window manager takes the request as the client's own: where it
    // puts the frame depends on the client's gravity.
    xcb_connection_t* c = connection_.raw();
    auto reply =
        XcbProperty::request(c, window, XCB_ATOM_WM_NORMAL_HINTS, 4096, XCB_ATOM_WM_SIZE_HINTS);
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(c, window);
    const X11SizeHints hints =
        X11SizeHints::parse(XcbProperty::cardinals(reply, XCB_ATOM_WM_SIZE_HINTS));
    // The request places the client's outer corner, outside its X border; a
    // window manager that draws its border as that border (bspwm) keeps
    // it, and the frame the user sees starts inside it.
    double border = 0;
    if (xcb_get_geometry_reply_t* answer = xcb_get_geometry_reply(c, geometry, nullptr)) {
        border = answer->border_width;
        std::free(answer);
    }
    std::uint16_t mask = 0;
    std::vector<std::uint32_t> values;
    if (move.position) {
        const Point corner{move.target.x - move.shadow.left, move.target.y - move.shadow.top};
        Point at = configurePosition(corner, move.extents, hints.gravity);
        at.x -= border;
        at.y -= border;
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        for (const double value : {at.x, at.y}) {
            values.push_back(static_cast<std::uint32_t>(
                static_cast<std::int32_t>(std::clamp(value, -32768.0, 32767.0))));
        }
    }
    if (move.size) {
        const Size client = clientSize(move, move.target.size());
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values.push_back(static_cast<std::uint32_t>(std::clamp(client.width, 1.0, 32767.0)));
        values.push_back(static_cast<std::uint32_t>(std::clamp(client.height, 1.0, 32767.0)));
    }
    xcb_configure_window(connection_.raw(), window, mask, values.data());
    connection_.flush();
    return connection_.isAlive();
}

bool X11FrameSets::sendMove(xcb_window_t window, const PendingMove& move) {
    // Window managers that do not list the message ignore it (bspwm, Window
    // Maker, awesome): they get a plain request on the client instead.
    if (!moveResizeSupported()) {
        return configure(window, move);
    }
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

Size X11FrameSets::clientSize(const PendingMove& move, const Size& visible) {
    return Size{visible.width - move.extents.left - move.extents.right + move.shadow.left +
                    move.shadow.right,
                visible.height - move.extents.top - move.extents.bottom + move.shadow.top +
                    move.shadow.bottom};
}

bool X11FrameSets::landed(const PendingMove& move, const Rect& current) {
    if (move.position && current.origin() != move.target.origin()) {
        return false;
    }
    if (!move.size || current.size() == move.target.size()) {
        return true;
    }
    // A size the client's hints (resize increments, minimum, maximum) round
    // the request to is where the window can be.
    return move.hints.reachable(clientSize(move, move.target.size())) ==
           clientSize(move, current.size());
}

bool X11FrameSets::tolerated(const PendingMove& move, const Rect& current,
                             const std::vector<Rect>& areas) {
    const bool placed = !move.position || current.origin() == move.target.origin() ||
                        pulledBackOnScreen(move.target.origin(), current, areas);
    const bool sized = !move.size || current.size() == move.target.size() ||
                       move.hints.withinReach(clientSize(move, move.target.size()),
                                              clientSize(move, current.size()));
    return placed && sized;
}

bool X11FrameSets::onDesktop(const PendingMove& move, const std::optional<std::uint32_t>& desktop) {
    return !move.desktop || desktop == move.desktop || desktop == allDesktops;
}

void X11FrameSets::readSizeHints(Moves& moves) {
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

std::vector<bool> X11FrameSets::awaitMoves(Moves moves,
                                           std::chrono::steady_clock::time_point deadline) {
    // A request the client's hints round back to its current size changes
    // nothing: knowing that, the wait ends at once for it.
    readSizeHints(moves);
    const std::vector<Rect> areas = usableAreas();
    // A window is done once it is on the desktop sent (if any) and at its
    // target, or where the window manager moved it as near to the target as
    // it lets it be. A window that did not move is done only at its target:
    // a window manager that does not run moves nothing.
    const auto settled = [&areas](const PendingMove& move, const Rect& frame,
                                  const std::optional<std::uint32_t>& desktop) {
        return onDesktop(move, desktop) &&
               (landed(move, frame) || (frame != move.before && tolerated(move, frame, areas)));
    };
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
            tests.emplace_back(window, [&move, &settled](const Rect& frame,
                                                         const std::optional<std::uint32_t>& on) {
                return settled(move, frame, on);
            });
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
        return queryWindows(connection_, windows,
                            X11WindowQuery::Geometry | X11WindowQuery::Desktop);
    };
    if (!polled.empty()) {
        X11Wait::until(
            [&] {
                const auto infos = framesOf(polled);
                std::vector<std::size_t> open;
                for (std::size_t k = 0; k < polled.size(); ++k) {
                    const std::optional<Rect> current = infos[k].outerFrame();
                    if (current && settled(moves[polled[k]].second, *current, infos[k].desktop)) {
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
    // it be is where it can be; one far from it was refused, or never moved.
    const auto infos = framesOf(late);
    for (std::size_t k = 0; k < late.size(); ++k) {
        const std::optional<Rect> current = infos[k].outerFrame();
        const PendingMove& move = moves[late[k]].second;
        done[late[k]] =
            current && onDesktop(move, infos[k].desktop) && tolerated(move, *current, areas);
    }
    return done;
}

void X11FrameSets::settle(xcb_window_t window) {
    {
        std::lock_guard lock(pendingMutex_);
        if (pendingMoves_.empty()) {
            return;
        }
    }
    std::optional<PendingMove> move = takePendingMove(window, true);
    if (!move) {
        return;
    }
    Moves moves{{window, *move}};
    if (move->unmaximizing) {
        if (!finishUnmaximizing(moves)[0] || !sendFrame(window, moves[0].second)) {
            noteSetsInFlight();
            return;
        }
    } else if (!move->sent) {
        sendMove(window, *move);
    }
    awaitMoves(std::move(moves), std::chrono::steady_clock::now() + applyWait);
    noteSetsInFlight();
}

void X11FrameSets::noteSetsInFlight() {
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

std::vector<bool> X11FrameSets::await(const std::vector<xcb_window_t>& windows,
                                      std::chrono::milliseconds timeout) {
    flushHeldMoves();
    Moves moves;
    Moves unmaximizing;
    std::vector<std::size_t> movedIndices;
    std::vector<std::size_t> unmaximizingIndices;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (std::optional<PendingMove> move = takePendingMove(windows[i])) {
            (move->unmaximizing ? unmaximizing : moves).emplace_back(windows[i], *move);
            (move->unmaximizing ? unmaximizingIndices : movedIndices).push_back(i);
        }
    }
    std::vector<bool> unanswered(windows.size(), false);
    // The windows that leave the maximized state settle side by side, so a
    // restore of several waits about as long as one; their frames go out
    // then, and the wait for all frames begins.
    if (!unmaximizing.empty()) {
        const std::vector<bool> alive = finishUnmaximizing(unmaximizing);
        for (std::size_t k = 0; k < unmaximizing.size(); ++k) {
            if (alive[k] && sendFrame(unmaximizing[k].first, unmaximizing[k].second)) {
                moves.push_back(std::move(unmaximizing[k]));
                movedIndices.push_back(unmaximizingIndices[k]);
            } else {
                unanswered[unmaximizingIndices[k]] = true;
            }
        }
    }
    noteSetsInFlight();
    if (moves.empty()) {
        return unanswered;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::vector<bool> done = awaitMoves(std::move(moves), deadline);
    for (std::size_t k = 0; k < done.size(); ++k) {
        unanswered[movedIndices[k]] = !done[k];
    }
    return unanswered;
}

void X11FrameSets::desktopMoved(xcb_window_t window, std::uint32_t desktop) {
    std::optional<PendingMove> sent;
    {
        std::lock_guard lock(pendingMutex_);
        if (const auto found = pendingMoves_.find(window); found != pendingMoves_.end()) {
            found->second.desktop = desktop;
            if (found->second.sent) {
                sent = found->second;
            }
        }
    }
    // Some window managers move a window that changes desktop, to the
    // desktop's monitor (awesome keeps its offset on the screen it leaves):
    // the frame goes out again behind the desktop move, and the window
    // manager, handling requests in order, ends with it. A position held
    // back goes out behind the desktop move anyway.
    if (sent) {
        sendMove(window, *sent);
    }
}

AXError X11FrameSets::set(xcb_window_t window, const std::optional<Point>& position,
                          const std::optional<Size>& size) {
    const auto now = std::chrono::steady_clock::now();
    // A position set just before (the runtime sets the position, then the
    // size) was held back: this request carries it along. A set sent a
    // while ago has had its time and is no base for this one; one that went
    // out on its own just now (a busy machine let its moment pass) is, or
    // the size set would forget the position it asked for.
    std::optional<PendingMove> pending = takePendingMove(window);
    if (pending && pending->sent && now - pending->sentAt > applyWait) {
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
    if (move.target == move.before && (!pending || pending->unasked)) {
        // Nothing to ask for. Remembered all the same: the restore's wait
        // checks that the window stays there (a desktop move may move it).
        move.unasked = true;
        move.sentAt = now;
        std::lock_guard lock(pendingMutex_);
        pendingMoves_[window] = move;
        return AXError::success;
    }
    move.unasked = false;
    // Window managers ignore frame requests for a maximized window: the state
    // goes first. Unmaximized, the window gets back its earlier frame and the
    // decoration of a normal window (openbox and xfwm4 drop the borders of a
    // maximized one), and a client that draws its own title bar its shadow:
    // the request is measured against those once they are there. That takes
    // a while, so the request waits for whoever waits for the set (the
    // restore's single wait, a read of the frame), and the restore's other
    // sets go out meanwhile.
    if (move.maximized && !move.unmaximizing) {
        X11Maximize::request(connection_, window, false);
        move.unmaximizing = true;
        move.unmaximizeAskedAt = now;
        // Should nobody wait for it, the set goes out all the same.
        mainQueue_->asyncAfter(applyWait + shadowSettleLimit + shadowPoll,
                               [weak = std::weak_ptr<bool>(lifetime_), this] {
                                   if (weak.lock()) {
                                       finishAbandonedUnmaximizing();
                                   }
                               });
    }
    if (move.unmaximizing) {
        move.sent = false;
        {
            std::lock_guard lock(pendingMutex_);
            pendingMoves_[window] = move;
        }
        if (cache_ != nullptr) {
            cache_->setSetsInFlight(true);
        }
        return AXError::success;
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
    // Not waited for here: awaitAttributeSets, or a read of the frame,
    // waits for it.
    if (!sendFrame(window, move)) {
        return AXError::cannotComplete;
    }
    {
        std::lock_guard lock(pendingMutex_);
        pendingMoves_[window] = move;
    }
    if (cache_ != nullptr) {
        cache_->setSetsInFlight(true);
    }
    return AXError::success;
}

bool X11FrameSets::sendFrame(xcb_window_t window, PendingMove& move) {
    if (!sendMove(window, move)) {
        return false;
    }
    // A frame that fills a screen's usable area ends maximized there: the
    // window manager handles client messages in order, so it maximizes the
    // window where the move put it.
    if (move.size && X11Maximize::filledArea(move.target, usableAreas())) {
        X11Maximize::request(connection_, window, true);
    }
    move.sent = true;
    move.sentAt = std::chrono::steady_clock::now();
    return true;
}

std::vector<bool> X11FrameSets::finishUnmaximizing(Moves& moves) {
    using Clock = std::chrono::steady_clock;
    // A client that draws its own title bar (GTK) draws no shadow while
    // maximized and publishes its shadow again only once it has seen the
    // state go, unfocused in steps over a fifth of a second (longer on a
    // busy machine): measured without its final shadow, the window would
    // land up to a shadow's width off its target. So each window is watched
    // until its state is gone and its shadow has stopped changing; should
    // the shadow not come back in time, the one the window had before it
    // was maximized is the best guess. A window never seen with a shadow
    // (GTK draws none without a compositor) is given a moment only.
    enum class Stage { state, firstRead, shadow };
    struct Watch {
        Stage stage = Stage::state;
        bool done = false;
        bool alive = true;
        Clock::time_point shadowSince;
        Clock::time_point changedAt;
        X11WindowInfo last;
        std::optional<FrameExtents> resting;
    };
    std::vector<Watch> watches(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (const auto facts = cache_ != nullptr ? cache_->client(moves[i].first) : std::nullopt) {
            watches[i].resting = facts->restingShadow;
        }
    }
    // Every open window is read in one batch a round: growing pauses while
    // the window manager clears the states (as X11Wait), the shadow's pace
    // once only shadows are waited for.
    constexpr auto firstPause = std::chrono::microseconds(100);
    constexpr auto longestPause = std::chrono::microseconds(4000);
    auto pause = firstPause;
    while (true) {
        std::vector<std::size_t> open;
        std::vector<xcb_window_t> windows;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (!watches[i].done) {
                open.push_back(i);
                windows.push_back(moves[i].first);
            }
        }
        if (open.empty()) {
            break;
        }
        std::vector<X11WindowInfo> infos =
            queryWindows(connection_, windows, X11WindowQuery::Geometry | X11WindowQuery::State);
        const auto at = Clock::now();
        for (std::size_t k = 0; k < open.size(); ++k) {
            Watch& watch = watches[open[k]];
            const PendingMove& move = moves[open[k]].second;
            X11WindowInfo& info = infos[k];
            if (!info.outerFrame()) {
                watch.done = true;
                watch.alive = false;
                continue;
            }
            if (watch.stage == Stage::state) {
                // Rare enough to wait for, but briefly. Once the state is
                // gone, the frame and decoration are read again: the window
                // manager may move the window just after it changed the state.
                const auto stateDeadline = move.unmaximizeAskedAt + applyWait;
                if (!X11Maximize::isMaximized(connection_.atoms(), info.states) ||
                    at >= stateDeadline) {
                    watch.stage = Stage::firstRead;
                    watch.shadowSince = std::min(at, stateDeadline);
                    pause = firstPause;
                }
                continue;
            }
            if (watch.stage == Stage::firstRead) {
                watch.stage = Stage::shadow;
                watch.changedAt = at;
                if (!info.shadowExtents) {
                    // The client draws no shadow of its own.
                    watch.last = std::move(info);
                    watch.done = true;
                    continue;
                }
            } else if (info.shadowExtents != watch.last.shadowExtents) {
                watch.changedAt = at;
            }
            watch.last = std::move(info);
            watch.done =
                shadowSettled(watch.last.shadowExtents, at, watch.shadowSince, watch.changedAt,
                              watch.resting ? shadowSettleLimit : applyWait);
        }
        if (std::all_of(watches.begin(), watches.end(), [](const Watch& w) { return w.done; })) {
            break;
        }
        if (std::any_of(watches.begin(), watches.end(),
                        [](const Watch& w) { return !w.done && w.stage != Stage::shadow; })) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, longestPause);
        } else {
            std::this_thread::sleep_for(shadowPoll);
        }
    }
    std::vector<bool> alive;
    alive.reserve(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Watch& watch = watches[i];
        alive.push_back(watch.alive);
        if (!watch.alive) {
            continue;
        }
        PendingMove& move = moves[i].second;
        move.before = *watch.last.outerFrame();
        move.extents = watch.last.frameExtents.value_or(FrameExtents{});
        const bool shadowless = watch.last.shadowExtents == FrameExtents{};
        move.shadow = shadowless && watch.resting
                          ? *watch.resting
                          : watch.last.shadowExtents.value_or(FrameExtents{});
        move.maximized = false;
        move.unmaximizing = false;
    }
    return alive;
}

void X11FrameSets::finishAbandonedUnmaximizing() {
    const auto now = std::chrono::steady_clock::now();
    Moves abandoned;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
            if (it->second.unmaximizing &&
                now - it->second.unmaximizeAskedAt >= applyWait + shadowSettleLimit) {
                abandoned.emplace_back(it->first, it->second);
                it = pendingMoves_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (abandoned.empty()) {
        return;
    }
    // Every wait has run out: one look at the windows measures them.
    const std::vector<bool> alive = finishUnmaximizing(abandoned);
    for (std::size_t k = 0; k < abandoned.size(); ++k) {
        auto& [window, move] = abandoned[k];
        if (alive[k] && sendFrame(window, move)) {
            // Still remembered, so a read of the frame waits for it; a newer
            // set of the window wins.
            std::lock_guard lock(pendingMutex_);
            pendingMoves_.try_emplace(window, move);
        }
    }
}

std::vector<Rect> X11FrameSets::usableAreas() {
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

std::optional<X11FrameSets::PendingMove> X11FrameSets::cachedBase(xcb_window_t window) {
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

}  // namespace tessarine
