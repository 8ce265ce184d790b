// Adjust value operations against the meter stand-in at the meter's line rate and the real waits:
// wall time over what the meter's timing mandates (goal: at most 1.05). Mandated per operation:
// the probe's waits, and per exchange the request's line time, the first reply byte's line time,
// the 10 ms after it and the 200 ms settle time.
// The Upload runs fast too (reads taken the moment they are complete), over its line floor: the
// fast probes' line and silences (bench/floors.h) and per exchange the request's and the whole
// reply's line time, the stand-in's 8 ms end-of-request gap and the link's guard of 4 byte
// times; and the speed-up over paced.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "factors/adjustfactors.h"
#include "floors.h"
#include "meter/meterlink.h"
#include "meter/pacing.h"
#include "sim/meterbrain.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;
using sim::Family;

constexpr unsigned kBaud = 9600;
constexpr double kAfterFirstByteMs = 10;
constexpr double kSettleMs = 200;

double LineMs(std::size_t bytes) { return bench::LineMs(bytes, kBaud); }

struct Operation {
    const char* name;
    void (adjust::AdjustFactorOperations::*run)();
};

struct Timing {
    double wallMs = 0;
    double mandatedMs = 0;   // paced: what the meter's described timing mandates
    double lineFloorMs = 0;  // fast: what the line and the stand-in allow
    int exchanges = 0;
    std::string message;
};

Timing Time(Family family, const Operation& operation, bool paced) {
    AskDescribedPacing(paced);
    const sim::SimOptions options{sim::Model::RQ8A, family, 12, 1, true, {}};
    sim::MeterSim meter(options);
    test::PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
    test::RecordingHost host;
    for (int id : {1025, 1026, 1027, 1028}) host.Type(id, "0.5");
    adjust::AdjustFactorOperations operations(DeviceType::RQ8A, link, host);

    const auto start = Clock::now();
    (operations.*operation.run)();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    // The same requests through a meter of the same data give each reply's length.
    sim::MeterBrain brain(options.model, options.family,
                          sim::MakeMeterData(options.model, options.records, options.seed));
    const double probesMs = bench::ProbesMs(meter.Requests(), brain, kBaud, paced);
    Timing timing{wallMs, probesMs, probesMs, 0, {}};
    for (const auto& request : meter.Requests()) {
        const sim::Answer answer = brain.Respond(request.bytes);
        if (request.kind == "probe") continue;
        const double requestMs = LineMs(request.bytes.size());
        timing.mandatedMs += requestMs + LineMs(1) + kAfterFirstByteMs + kSettleMs;
        timing.lineFloorMs += bench::FastExchangeMs(request.bytes.size(),
                                                    answer.reply ? answer.reply->size() : 0, kBaud);
        ++timing.exchanges;
    }
    if (!host.Messages().empty()) timing.message = host.Messages().back();
    return timing;
}

const char* FamilyName(Family family) { return family == Family::Text ? "text" : "frames"; }

void Measure(Family family, const Operation& operation) {
    const Timing paced = Time(family, operation, true);
    std::printf("%-6s %-7s %2d exchanges  wall %7.1f ms  mandated %7.1f ms  ratio %.3f  %s\n",
                FamilyName(family), operation.name, paced.exchanges, paced.wallMs, paced.mandatedMs,
                paced.wallMs / paced.mandatedMs, paced.message.c_str());
}

void MeasureFast(Family family, const Operation& upload) {
    const Timing fast = Time(family, upload, false);
    const Timing paced = Time(family, upload, true);
    std::printf(
        "%-6s %-7s fast %7.1f ms  line floor %7.1f ms  ratio %.3f  paced %7.1f ms  "
        "speed-up %.2f\n",
        FamilyName(family), upload.name, fast.wallMs, fast.lineFloorMs,
        fast.wallMs / fast.lineFloorMs, paced.wallMs, paced.wallMs / fast.wallMs);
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
    std::printf("goal: ratio <= 1.05\n\n");
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        MeasureFast(family, operations[0]);
    }
    std::printf("goal: fast ratio <= 1.15\n");
}
