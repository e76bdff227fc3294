// A dispatch that hands the application runtime the backend's queues behind a
// gate, so a test can stop every block of the runtime before it destroys the
// objects those blocks use (the running application never tears down; a test
// does, while a snapshot or a flush may still be running on a worker thread).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Platform/Dispatch.h"

namespace tessarine::test {

// Wraps `inner`, which must outlive it. Every call is safe from any thread;
// close() from the main thread, outside any block.
class GatedDispatch : public Dispatch {
  public:
    explicit GatedDispatch(Dispatch& inner);
    ~GatedDispatch() override;

    // Shuts the gate and waits until no block that passed it is still running.
    // Blocks and timer handlers that reach the gate afterwards do nothing;
    // `sync` still runs its block, as its callers need the result.
    void close();

    std::shared_ptr<DispatchQueue> mainQueue() override;
    std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label,
                                                   QualityOfService qos) override;
    std::shared_ptr<DispatchQueue> globalQueue(QualityOfService qos) override;
    std::shared_ptr<DispatchSourceTimer> makeTimerSource(
        std::shared_ptr<DispatchQueue> queue) override;
    void concurrentPerform(std::size_t iterations,
                           const std::function<void(std::size_t)>& body) override;
    std::shared_ptr<RunLoopTimer> scheduledTimer(Duration interval, bool repeats,
                                                 RunLoopTimerBlock block) override;
    bool isMainThread() override;

    // Shared with the queues and blocks handed out, which may outlive the dispatch.
    class Gate {
      public:
        // False once closed; otherwise the caller runs and must call leave().
        bool enter();
        void leave();
        void close();

      private:
        std::mutex mutex_;
        std::condition_variable idle_;
        bool closed_ = false;
        int running_ = 0;
    };

  private:
    Dispatch& inner_;
    std::shared_ptr<Gate> gate_;
};

}  // namespace tessarine::test
