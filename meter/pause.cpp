#include "meter/pause.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace tarvex {
namespace {
std::atomic<double> g_pauseScale{1.0};
}

std::chrono::steady_clock::duration LinkDuration(int ms) {
    const double scaled = ms * g_pauseScale.load() * 1000.0;  // microseconds
    return std::chrono::microseconds(static_cast<long long>(std::llround(scaled)));
}

int LinkTimeoutMs(int ms) {
    if (ms <= 0) return 0;
    const auto real = std::chrono::ceil<Millis>(LinkDuration(ms)).count();
    return real < 1 ? 1 : static_cast<int>(real);
}

void Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(LinkDuration(ms));
}

void SetPauseScaleForTests(double scale) { g_pauseScale.store(scale); }

}  // namespace tarvex
