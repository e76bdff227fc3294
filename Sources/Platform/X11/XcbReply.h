// A move-only owner of one xcb request's reply: the request is sent when the
// wrapper is built, the reply is fetched on first use and freed with the
// wrapper, so many requests can be sent before any reply is awaited.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tessarine {

template <typename F>
struct XcbReplyFunctionTraits;

template <typename R, typename C>
struct XcbReplyFunctionTraits<R* (*)(xcb_connection_t*, C, xcb_generic_error_t**)> {
    using Reply = R;
    using Cookie = C;
};

// `ReplyFunction` is the xcb `*_reply` function of the request, for example
// `XcbReply<xcb_get_property_reply>`. Any X error of the request is absorbed:
// the reply is then null and `errorCode()` tells which error came back.
// Thread: one wrapper is used by one thread; different wrappers on one
// connection may live on different threads (xcb is thread-safe).
// Lifetime: the connection must outlive the wrapper.
template <auto ReplyFunction>
class XcbReply {
    using Traits = XcbReplyFunctionTraits<decltype(ReplyFunction)>;

  public:
    using Reply = typename Traits::Reply;
    using Cookie = typename Traits::Cookie;

    XcbReply() = default;
    XcbReply(xcb_connection_t* connection, Cookie cookie)
        : connection_(connection), cookie_(cookie), pending_(connection != nullptr) {}

    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;
    XcbReply(XcbReply&& other) noexcept { *this = std::move(other); }
    XcbReply& operator=(XcbReply&& other) noexcept {
        if (this != &other) {
            release();
            connection_ = std::exchange(other.connection_, nullptr);
            cookie_ = other.cookie_;
            pending_ = std::exchange(other.pending_, false);
            reply_ = std::exchange(other.reply_, nullptr);
            errorCode_ = other.errorCode_;
        }
        return *this;
    }
    ~XcbReply() { release(); }

    // The reply, or null when the request failed or the connection broke.
    Reply* get() {
        if (pending_) {
            pending_ = false;
            xcb_generic_error_t* error = nullptr;
            reply_ = ReplyFunction(connection_, cookie_, &error);
            if (error != nullptr) {
                errorCode_ = error->error_code;
                std::free(error);
            }
        }
        return reply_;
    }
    Reply* operator->() { return get(); }
    explicit operator bool() { return get() != nullptr; }

    // The X error code of the request (0 when none came back); fetches the reply.
    std::uint8_t errorCode() {
        get();
        return errorCode_;
    }

  private:
    void release() {
        if (pending_ && connection_ != nullptr) {
            // An unread reply would otherwise stay queued in xcb forever.
            xcb_discard_reply(connection_, cookie_.sequence);
        }
        pending_ = false;
        std::free(reply_);
        reply_ = nullptr;
    }

    xcb_connection_t* connection_ = nullptr;
    Cookie cookie_{};
    bool pending_ = false;
    Reply* reply_ = nullptr;
    std::uint8_t errorCode_ = 0;
};

}  // namespace tessarine
