/*
 * Each operation gets its own thread and stop source, and the page's m_cancel is chained to that
 * source, so one operation can be stopped alone or all of them together. The finished flag is
 * shared with the thread, which lets Run reclaim ended workers without waiting.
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
    std::stop_source stop;
    std::thread thread([operation = std::move(operation), finished, stop, closing = CancelToken()] {
        {
            // If the page is already closing, this calls back at once, so the operation starts out
            // stopped.
            const std::stop_callback closingStops(closing,
                                                  [stop]() mutable { stop.request_stop(); });
            const tarvex::PauseCancellation cancellation(stop.get_token());
            operation();
        }
        finished->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(finished), std::move(stop)});
}

void OperationRunner::StopLatest() {
    if (!m_workers.empty()) m_workers.back().stop.request_stop();
}

void OperationRunner::CancelAndJoin() {
    m_cancel.request_stop();
    for (Worker& worker : m_workers) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    m_workers.clear();
}
