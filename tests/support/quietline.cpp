/*
 * Polls the simulated meter about every millisecond and returns once each look over 100 ms has
 * found it quiet; one busy look starts the count again.
 */
#include "support/quietline.h"

#include <chrono>
#include <thread>

namespace tarvex::test {

void WaitForQuietLine(const sim::MeterSim& meter) {
    using Clock = std::chrono::steady_clock;
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::milliseconds(100)) {
        if (!meter.Quiet()) quietSince = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace tarvex::test
