// Runs the application's stop step when the process ends through exit()
// instead of leaving its event loop: Qt's X11 platform plugin calls exit()
// when its connection to the X server breaks (the server went away with the
// session), and exit() destroys static objects and Qt's globals while the
// engines' threads may still use them.
#pragma once

#include <functional>
#include <thread>

namespace tessarine {

// At most one at a time; made, run and destroyed on the main thread. exit()
// runs the step only on that thread: from another thread it would wait for
// queues that thread may be running.
class StopBeforeExit {
  public:
    explicit StopBeforeExit(std::function<void()> stop);
    // Dismisses the step without running it.
    ~StopBeforeExit();
    StopBeforeExit(const StopBeforeExit&) = delete;
    StopBeforeExit& operator=(const StopBeforeExit&) = delete;

    // Runs the step now unless it has run; exit() then runs nothing.
    void run();

  private:
    static void atExit();

    std::function<void()> stop_;
    std::thread::id owner_;
};

}  // namespace tessarine
