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
// The calling thread's operation's token, owned by the PauseCancellation that set it; none when the
// operation cannot be cancelled. A plain pointer: a thread-local object with a destructor is
// destroyed after its storage is freed by MinGW's thread-local storage at thread exit.
thread_local const std::stop_token* t_cancel = nullptr;
const std::stop_token kNoCancellation;

const std::stop_token& Cancellation() { return t_cancel != nullptr ? *t_cancel : kNoCancellation; }
}  // namespace

PauseCancellation::PauseCancellation(std::stop_token token)
    : m_token(std::move(token)), m_previous(std::exchange(t_cancel, &m_token)) {}

PauseCancellation::~PauseCancellation() { t_cancel = m_previous; }

CancellationHeld::CancellationHeld() : m_held(std::exchange(t_cancel, nullptr)) {}

CancellationHeld::~CancellationHeld() { t_cancel = m_held; }

std::chrono::steady_clock::duration LinkDuration(int ms) {
    const double scaled = ms * g_pauseScale.load() * 1000.0;  // microseconds
    return std::chrono::microseconds(static_cast<long long>(std::llround(scaled)));
}

int LinkTimeoutMs(int ms) {
    if (ms <= 0) return 0;
    const auto real = std::chrono::ceil<Millis>(LinkDuration(ms)).count();
    return real < 1 ? 1 : static_cast<int>(real);
}

bool OperationCancelled() { return Cancellation().stop_requested(); }

std::stop_token CurrentCancellation() { return Cancellation(); }

bool Pause(int ms) {
    const std::stop_token& cancel = Cancellation();
    if (!cancel.stop_possible()) {
        if (ms > 0) std::this_thread::sleep_for(LinkDuration(ms));
        return true;
    }
    if (ms > 0) {
        std::mutex mutex;  // only for the wait; nothing is shared
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, cancel, LinkDuration(ms), [] { return false; });
    }
    return !cancel.stop_requested();
}

void SetPauseScaleForTests(double scale) { g_pauseScale.store(scale); }

}  // namespace tarvex
