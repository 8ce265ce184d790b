#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

// Runs a page's meter operations on worker threads. An operation may still be finishing (showing
// its last message) when the operator starts the next, so earlier workers are never waited for
// on the UI thread while they could be waiting for it; they are reclaimed once finished, and all
// are cancelled and joined when the page closes. Called on the UI thread only.
class OperationRunner {
  public:
    OperationRunner() = default;
    ~OperationRunner();
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    // Asks to stop once the page closes; the page's host stops waiting for the UI then.
    std::stop_token CancelToken() const { return m_cancel.get_token(); }

    // Starts `operation` on a worker thread whose link waits end early when the page closes or
    // the operation is stopped.
    void Run(std::function<void()> operation);

    // The operator's Stop: the operation started last ends as a cancelled one does, but the page
    // stays and hears how it ended. Nothing when it has ended already.
    void StopLatest();

    // Cancels every running operation and waits for it to end (moments, never a link limit).
    void CancelAndJoin();

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
        std::stop_source stop;  // this operation's own: the page closing asks it too
    };

    std::stop_source m_cancel;
    std::vector<Worker> m_workers;
};
