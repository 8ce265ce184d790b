// Adjust value operations against the meter stand-in at the meter's line rate and the real waits:
// wall time over what the meter's timing mandates (goal: at most 1.05). Mandated per operation:
// the probe's waits, and per exchange the request's line time, the first reply byte's line time,
// the 10 ms after it and the 200 ms settle time.
#include <chrono>
#include <cstdio>
#include <string>

#include "meter/meterlink.h"
#include "factors/adjustfactors.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;
using sim::Family;

constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 11;
constexpr double kAfterFirstByteMs = 10;
constexpr double kSettleMs = 200;

double LineMs(std::size_t bytes) { return bytes * kBitsPerByte * 1000.0 / kBaud; }

// The two-letter probe answers at once; a text meter is silent to it (500 + 150 ms), then
// answers the text probe (500 ms); either way 100 ms follow the find.
double ProbeMs(Family family) { return family == Family::Text ? 1250 : 600; }

struct Operation {
    const char* name;
    void (adjust::AdjustFactorOperations::*run)();
};

void Measure(Family family, const Operation& operation) {
    sim::MeterSim meter({sim::Model::RQ8A, family, 12, 1, true, {}});
    test::PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
    test::RecordingHost host;
    for (int id : {1025, 1026, 1027, 1028}) host.Type(id, "0.5");
    adjust::AdjustFactorOperations operations(DeviceType::RQ8A, link, host);

    const auto start = Clock::now();
    (operations.*operation.run)();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    double mandatedMs = ProbeMs(family);
    int exchanges = 0;
    for (const auto& request : meter.Requests()) {
        if (request.kind == "probe") continue;
        mandatedMs += LineMs(request.bytes.size()) + LineMs(1) + kAfterFirstByteMs + kSettleMs;
        ++exchanges;
    }
    std::printf("%-6s %-7s %2d exchanges  wall %7.1f ms  mandated %7.1f ms  ratio %.3f  %s\n",
                family == Family::Text ? "text" : "frames", operation.name, exchanges, wallMs,
                mandatedMs, wallMs / mandatedMs,
                host.Messages().empty() ? "" : host.Messages().back().c_str());
}

}  // namespace

int main() {
    const Operation operations[] = {
        {"Upload", &adjust::AdjustFactorOperations::UploadFactors},
        {"Set", &adjust::AdjustFactorOperations::SetFactors},
        {"Reset", &adjust::AdjustFactorOperations::ResetFactors},
    };
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        for (const Operation& operation : operations) Measure(family, operation);
    }
}
