// Application identity on X11. An application is a WM_CLASS class, not a
// process: terminals, viewers and editors run one process per window, and
// every top-level window of a class belongs to one application whatever
// process owns it, while each window's application comes from its own class.
// The platform addresses applications by process identifier, so each class is
// given one identifier that names it for the life of this process.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace tessarine {

struct X11Application {
    // What the platform calls the application's process identifier.
    std::int32_t id = 0;
    // The class; this process's own windows carry its own bundle identifier.
    std::string bundleIdentifier;

    friend bool operator==(const X11Application&, const X11Application&) = default;
};

// Thread-safe: the event thread and every reader share one, so observers,
// window lists and running applications agree on each identifier. Must
// outlive everything it was handed to.
//
// A class keeps the identifier it was first given for as long as this process
// runs, also after its windows are gone and its first process has quit. That
// identifier is the pid of the class's first window's owner, unless that pid
// is unknown or already names another application: then it is a number above
// any pid Linux hands out, so it can never be taken for another process.
class X11Applications {
  public:
    X11Applications(std::int32_t ownPid, std::string ownBundleIdentifier);

    // The application of a window owned by `ownerPid` (absent when unknown)
    // whose WM_CLASS class is `wmClass`. Windows of this process belong to it
    // whatever their class; another window that names no class belongs to no
    // application.
    std::optional<X11Application> of(std::optional<std::int32_t> ownerPid,
                                     const std::optional<std::string>& wmClass);

    std::int32_t ownId() const { return ownPid_; }
    const std::string& ownBundleIdentifier() const { return ownBundleIdentifier_; }

    // Linux pids stay below 2^22 (PID_MAX_LIMIT); identifiers from here on
    // never name a process.
    static constexpr std::int32_t firstUnrelatedId = 0x40000000;

  private:
    const std::int32_t ownPid_;
    const std::string ownBundleIdentifier_;
    std::mutex mutex_;
    std::map<std::string, std::int32_t> idOfClass_;
    std::set<std::int32_t> taken_;
    std::int32_t nextUnrelatedId_ = firstUnrelatedId;
};

}  // namespace tessarine
