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
#include <utility>
#include <vector>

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
//
// It also keeps each application's window indexes. A window's index is its
// identity: among the windows an application's list numbers, a window keeps
// its index for as long as it lives, and a new one takes the lowest index
// that no live window of the application holds. Closing one of three
// terminals of a class leaves the other two their indexes, so what is saved
// under each index stays that window's.
class X11Applications {
  public:
    X11Applications(std::int32_t ownPid, std::string ownBundleIdentifier);

    // The application of a window owned by `ownerPid` (absent when unknown)
    // whose WM_CLASS class is `wmClass`. Windows of this process belong to it
    // whatever their class; another window that names no class belongs to no
    // application.
    std::optional<X11Application> of(std::optional<std::int32_t> ownerPid,
                                     const std::optional<std::string>& wmClass);

    // One numbered window: its application's identifier and the X window.
    struct Window {
        std::int32_t application = 0;
        std::uint32_t window = 0;
    };

    // Event thread: the numbered windows of every application as they are
    // now. Forgets the windows not among them, gives each new one the lowest
    // index that no window of its application holds, in the order given, and
    // answers each window's index in that order.
    std::vector<std::int64_t> numberWindows(const std::vector<Window>& windows);

    // The windows of application `id` that a reader sees (numbered ones, in
    // the window manager's order) at their indexes: none at an index that no
    // window given holds. A window not numbered yet takes the lowest index
    // that no numbered window of the application holds, and stays unnumbered.
    std::vector<std::optional<std::uint32_t>> windowsByIndex(
        std::int32_t id, const std::vector<std::uint32_t>& windows);

    // Windows laid out at their indexes: none where no window holds one.
    static std::vector<std::optional<std::uint32_t>> byIndex(
        const std::vector<std::pair<std::uint32_t, std::int64_t>>& indexed);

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
    // Per application, its numbered windows' indexes.
    std::map<std::int32_t, std::map<std::uint32_t, std::int64_t>> indexes_;
};

}  // namespace tessarine
