// Turns the signals that ask a program to end (SIGTERM from the session or
// `kill`, SIGINT from Ctrl+C, SIGHUP when its terminal goes) into a call on
// the main thread, so that quitting by signal takes the same orderly road as
// the Quit menu entry.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

namespace tessarine {

// One per process, made and destroyed on the main thread. The handler only
// writes the signal's number into a pipe that the event loop watches (nothing
// else is safe inside a signal handler); `onSignal` then runs on the main
// thread with that number, once per signal. Destroying it gives the signals
// their default action back: a second Ctrl+C while quitting ends the process.
class QuitSignals {
  public:
    explicit QuitSignals(std::function<void(int signal)> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for any other.
    static std::string name(int signal);

  private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tessarine
