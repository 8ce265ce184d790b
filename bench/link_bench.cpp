// Link latency and idle cost, on a pseudo-terminal at real link time:
//  - from the meter's first reply byte to SendAndWait returning (goal: at most 15 ms median);
//  - the CPU used by a silent 5000 ms wait, watcher included (goal: under 1 % of one core).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "meter/vantrelcomm.h"
#include "support/ptypair.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvex::test::Bytes;
using tarvex::test::PtyPair;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReplyLatency(int rounds) {
    PtyPair meter;
    CVantrelComm comm;
    if (comm.OpenPort(meter.SlavePath(), 9600) < 0) return;
    const Bytes command(20, 0x41);
    std::vector<double> latencies;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> think(1000, 30000);
    for (int i = 0; i < rounds; ++i) {
        auto firstByte = std::async(std::launch::async, [&] {
            meter.Read(command.size(), std::chrono::milliseconds(2000));
            // A meter answers after some thinking; a random delay keeps the reply's phase
            // against the 5 ms poll realistic instead of always right after the send.
            std::this_thread::sleep_for(std::chrono::microseconds(think(rng)));
            const auto sent = Clock::now();
            meter.Write(Bytes{0x6F, 0x6B, 0x0A});
            return sent;
        });
        const bool answered = comm.SendAndWait(command);
        const auto returned = Clock::now();
        if (answered) latencies.push_back(Millis(returned - firstByte.get()));
        Bytes reply(50);
        comm.ReadBytes(reply, 100);
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "first reply byte -> SendAndWait returns: median %.2f ms, min %.2f, max %.2f "
        "(%zu exchanges; goal <= 15 ms)\n",
        latencies[latencies.size() / 2], latencies.front(), latencies.back(), latencies.size());
}

void SilentWaitCpu() {
    PtyPair meter;
    CVantrelComm comm;
    if (comm.OpenPort(meter.SlavePath(), 9600) < 0) return;
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    comm.SendAndWait(Bytes(20, 0x41));
    const double wall = Millis(Clock::now() - start) / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("silent wait: %.0f ms wall, %.2f ms CPU = %.3f %% of one core (goal < 1 %%)\n",
                wall * 1000.0, cpu * 1000.0, 100.0 * cpu / wall);
}

}  // namespace

int main() {
    ReplyLatency(200);
    SilentWaitCpu();
    return 0;
}
