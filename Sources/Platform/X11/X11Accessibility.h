// Accessibility on X11: applications are WM_CLASS classes of managed client
// windows (X11Applications), window elements are those clients, their attributes come from
// EWMH/ICCCM properties and geometry, and observers are fed by the event
// thread's ConfigureNotify and `_NET_CLIENT_LIST` changes. Frames are set
// through X11FrameSets.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Accessibility.h"
#include "Platform/Dispatch.h"
#include "Platform/X11/X11Applications.h"
#include "Platform/X11/X11FrameSets.h"
#include "Platform/X11/X11WindowCache.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XcbConnection.h"

namespace tessarine {

// Every call is safe from any thread. The connection and the main queue must
// outlive this object. `prompt` (may be empty) is called when trust is asked
// with the prompt option and missing, with a sentence saying what is missing.
// `applications` (must outlive it) gives the identifier that stands for each
// application where the platform asks for a process identifier.
// `cache` (may be null, else must outlive it) answers for the managed clients
// when it can; the server is asked otherwise.
class X11Accessibility : public Accessibility {
  public:
    X11Accessibility(const XcbConnection& connection, std::shared_ptr<DispatchQueue> mainQueue,
                     std::function<void(const std::string& missing)> prompt,
                     X11Applications& applications, X11WindowCache* cache = nullptr);
    ~X11Accessibility() override;

    bool AXIsProcessTrustedWithOptions(bool prompt) override;
    bool AXIsProcessTrusted() override;
    // The part of EWMH the window manager lacks (none without a server).
    AXTrustShortfall trustShortfall() override;
    AXUIElement AXUIElementCreateApplication(std::int32_t pid) override;
    AXAttributeResult AXUIElementCopyAttributeValue(const AXUIElement& element,
                                                    std::string_view attribute) override;
    AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                         const PlatformValue& value) override;
    // Frame sets go through X11FrameSets: this waits for them.
    std::vector<AXUIElement> awaitAttributeSets(const std::vector<AXUIElement>& elements,
                                                std::chrono::milliseconds timeout) override;
    AXError AXUIElementSetMessagingTimeout(const AXUIElement& element,
                                           float timeoutSeconds) override;
    AXError AXUIElementGetPid(const AXUIElement& element, std::int32_t& pid) override;
    AXError AXObserverCreate(std::int32_t pid, AXObserverCallback callback,
                             std::shared_ptr<AXObserver>& observer) override;
    AXUIElementGetWindowFunction resolveAXUIElementGetWindow() override;

    // Fed by the event thread (any thread) with the window's application
    // identifier; observers hear of it on the main queue.
    void windowChanged(xcb_window_t window, std::int32_t pid, bool moved, bool resized);
    void windowCreated(xcb_window_t window, std::int32_t pid);

    // Whether `notification` about a window of application `pid` would reach an observer
    // now: one whose run-loop source is on the main run loop and that
    // subscribed to it. Any thread.
    bool isObserved(std::int32_t pid, std::string_view notification);

    // Where frames are set (desktop moves are told to it).
    X11FrameSets& frameSets() { return frameSets_; }

    // The subrole a window of these EWMH/ICCCM facts reports.
    static std::string subrole(const XcbAtoms& atoms,
                               const std::optional<std::vector<xcb_atom_t>>& windowTypes,
                               bool transient);
    // Whether a window of these facts is one the application's window list
    // numbers: a standard window or a dialog, as the callers arrange them.
    static bool numbered(const XcbAtoms& atoms,
                         const std::optional<std::vector<xcb_atom_t>>& windowTypes, bool transient);

  private:
    class Observer;

    std::optional<std::string> missingTrust();
    void post(xcb_window_t window, std::int32_t pid, std::string_view notification);
    AXAttributeResult copyWindows(std::int32_t id);
    AXAttributeResult copyWindowAttribute(xcb_window_t window, std::string_view attribute);
    // The attribute as the event thread's cache holds it.
    AXAttributeResult cachedWindowAttribute(const X11ClientFacts& facts,
                                            std::string_view attribute);

    const XcbConnection& connection_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    std::function<void(const std::string&)> prompt_;
    X11Applications& applications_;
    X11WindowCache* cache_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    X11FrameSets frameSets_;
    // The notifications waiting for their batch on the main queue, in order,
    // each with the observers there were when it was posted.
    using QueuedPost = std::tuple<xcb_window_t, std::int32_t, std::string>;
    struct QueuedPosts {
        std::mutex mutex;
        std::set<QueuedPost> keys;
        std::vector<std::pair<QueuedPost, std::vector<std::weak_ptr<Observer>>>> posts;
    };
    std::shared_ptr<QueuedPosts> queuedPosts_ = std::make_shared<QueuedPosts>();
};

}  // namespace tessarine
