// Dispatch on Linux: the main queue is the Qt event loop, serial queues and
// the global queues run on threads of their own, timers ride on those queues.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Dispatch.h"

namespace tessarine {

// Construct on the main thread after the QCoreApplication exists; the thread
// that constructs it is the main thread from then on. Every other call is safe
// from any thread. Queues handed out hold their own threads, which end when
// the last reference to the queue goes, or at shutDown().
class QtDispatch : public Dispatch {
  public:
    QtDispatch();
    ~QtDispatch() override;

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

    // The end of the process: waits for the blocks running on every queue
    // handed out, drops the pending ones and ends the queues' threads. From
    // then on every queue drops what is queued to it, and sync() runs its
    // block on the caller. Call it once the work that matters has been
    // waited for; never from a block of one of these queues.
    void shutDown();

  private:
    class MainTimer;

    std::shared_ptr<DispatchQueue> makeWorkerQueueLocked(std::string label, QualityOfService qos,
                                                         std::size_t threads);

    std::thread::id mainThread_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<DispatchQueue> main_;
    std::mutex mutex_;
    std::map<QualityOfService, std::shared_ptr<DispatchQueue>> globals_;
    // Every worker queue handed out, so that shutDown() reaches them all.
    std::vector<std::weak_ptr<DispatchQueue>> workerQueues_;
    bool shutDown_ = false;
    // The run loop's references to its timers, dropped when they are invalidated.
    std::set<std::shared_ptr<RunLoopTimer>> timers_;
};

}  // namespace tessarine
