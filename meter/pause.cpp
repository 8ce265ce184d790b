#include "meter/pause.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvex {
namespace {
std::atomic<double> g_pauseScale{1.0};
thread_local std::stop_token t_cancel;  // the calling thread's operation, if it can be cancelled
}  // namespace

PauseCancellation::PauseCancellation(std::stop_token token) : m_previous(t_cancel) {
    t_cancel = std::move(token);
}

PauseCancellation::~PauseCancellation() { t_cancel = m_previous; }

CancellationHeld::CancellationHeld() : m_held(std::exchange(t_cancel, std::stop_token())) {}

CancellationHeld::~CancellationHeld() { t_cancel = std::move(m_held); }

std::chrono::steady_clock::duration LinkDuration(int ms) {
    const double scaled = ms * g_pauseScale.load() * 1000.0;  // microseconds
    return std::chrono::microseconds(static_cast<long long>(std::llround(scaled)));
}

int LinkTimeoutMs(int ms) {
    if (ms <= 0) return 0;
    const auto real = std::chrono::ceil<Millis>(LinkDuration(ms)).count();
    return real < 1 ? 1 : static_cast<int>(real);
}

bool OperationCancelled() { return t_cancel.stop_requested(); }

std::stop_token CurrentCancellation() { return t_cancel; }

bool Pause(int ms) {
    if (!t_cancel.stop_possible()) {
        if (ms > 0) std::this_thread::sleep_for(LinkDuration(ms));
        return true;
    }
    if (ms > 0) {
        std::mutex mutex;  // only for the wait; nothing is shared
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, t_cancel, LinkDuration(ms), [] { return false; });
    }
    return !t_cancel.stop_requested();
}

void SetPauseScaleForTests(double scale) { g_pauseScale.store(scale); }

}  // namespace tarvex
