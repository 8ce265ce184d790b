/*
 * Starts each operation on its own thread, paired with a finished flag that lets Run reclaim ended
 * threads without blocking on live ones. One stop source serves them all and is not renewed, so an
 * operation started after CancelAndJoin is cancelled from the outset.
 */
#include "ui/operationrunner.h"

#include <algorithm>

#include "meter/pause.h"

OperationRunner::~OperationRunner() { CancelAndJoin(); }

void OperationRunner::Run(std::function<void()> operation) {
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();  // its function has returned: this does not wait
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([operation = std::move(operation), finished, cancel = CancelToken()] {
        {
            // The braces end this object's life before the flag is raised, so a join after that
            // waits just for the thread's exit.
            const tarvex::PauseCancellation cancellation(cancel);
            operation();
        }
        finished->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(finished)});
}

void OperationRunner::CancelAndJoin() {
    m_cancel.request_stop();
    for (Worker& worker : m_workers) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    m_workers.clear();
}
