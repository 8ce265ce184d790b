// Threshold Upload and Set wall time per command form, against the meter stand-in delivering at
// the line rate, at real link time. Each figure is the time from the first table request leaving
// to the operation's end (the port search before it is not counted), over the least time the
// operation's own waits and the line allow:
//   for each exchange: the request's line time + the longer of (10 ms after the first reply byte
//   + the settle time) and the reply's line time; plus the upload's 750 ms of waits at its end.
// The time starts when the first request's first byte reaches the meter (the stand-in notes it
// as the write leaves: a pseudo-terminal has no line delay of its own).
// Goal: at most 1.03. A second ratio also grants the meter its response time: the stand-in
// answers once the whole request has come down the line and the line has been quiet for 8 ms,
// which for a request shorter than 8 ms of line time is the longer of the two.
// Each Upload runs twice: paced (every exchange as described, over the floor above) and fast
// (reads taken the moment they are complete, over the line floor: each exchange's request and
// reply line time, the stand-in's response gap and the link's guard of 4 byte times).
// Goal: fast at most 1.15 x its floor, and at least 5 x faster than paced. A Set keeps the
// described pacing in both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "floors.h"
#include "meter/meterlink.h"
#include "meter/pacing.h"
#include "meter/pagehost.h"
#include "sim/meterbrain.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"
#include "thresholds/thresholdoperations.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvex;
using tarvex::sim::Family;
using tarvex::sim::Model;

constexpr double kAfterFirstReplyMs = 10;
constexpr double kUploadEndWaitsMs = 750;
using bench::kMeterResponseMs;

struct Form {
    const char* name;
    DeviceType type;
    Family family;
};

double LineMs(std::size_t bytes, DeviceType type) { return bench::LineMs(bytes, BaudRateOf(type)); }

// The settle time of each exchange, as the operations wait it: a write's, or a row read's (a
// Set over two-letter frames reads each row's name before writing it).
double SettleMs(Family family, const std::string& requestKind) {
    if (requestKind.ends_with("-set")) return 200;
    return family == Family::Text ? 500 : 800;
}

struct Run {
    double wallMs = 0;
    double leastMs = 0;
    double withMeterMs = 0;
    double lineFloorMs = 0;  // fast reads: the line, the stand-in's response and the guard
    std::size_t exchanges = 0;
    std::string outcome;
};

Run Measure(const Form& form, bool upload, bool paced) {
    AskDescribedPacing(paced);
    const sim::SimOptions options{
        static_cast<Model>(static_cast<int>(form.type)), form.family, 12, 1, true, {}};
    sim::MeterSim meter(options);
    test::PortSetup ports({meter.PortPath()});
    CMeterLink link(form.type, PageKind::Threshold, ports.SysfsRoot());
    test::RecordingHost host;
    threshold::ThresholdTable table(form.type);
    table.InitRows();
    const int first = table.Shape().FirstValueColumn();
    for (int r = 0; r < threshold::kRowCount; ++r) {
        for (int k = 0; k < table.Shape().ValueCount(); k += 3) {
            table.SetValueFromText(r, first + k, "-5");
            table.SetValueFromText(r, first + k + 1, "-15");
            table.SetValueFromText(r, first + k + 2, "-25");
        }
    }
    threshold::ThresholdOperations operations(form.type, link, host,
                                              {&table, [] { return 0; }, [] {}});
    upload ? operations.UploadThresholds() : operations.SetThresholds();
    const auto end = Clock::now();

    // The same requests through a meter of the same data give each reply's length.
    sim::MeterBrain brain(options.model, options.family,
                          sim::MakeMeterData(options.model, options.records, options.seed));
    Run run;
    std::optional<Clock::time_point> start;
    double meterMs = 0;  // what the stand-in's response gap adds to the least time
    for (const auto& request : meter.Requests()) {
        const sim::Answer answer = brain.Respond(request.bytes);
        if (request.kind == "probe") continue;
        if (!start) start = request.time;
        const double reply = answer.reply ? LineMs(answer.reply->size(), form.type) : 0;
        const double requestMs = LineMs(request.bytes.size(), form.type);
        run.leastMs +=
            requestMs + std::max(kAfterFirstReplyMs + SettleMs(form.family, answer.kind), reply);
        meterMs += std::max(requestMs, kMeterResponseMs) - requestMs;
        run.lineFloorMs += bench::FastExchangeMs(
            request.bytes.size(), answer.reply ? answer.reply->size() : 0, BaudRateOf(form.type));
        ++run.exchanges;
    }
    if (upload) run.leastMs += kUploadEndWaitsMs;
    run.withMeterMs = run.leastMs + meterMs;
    if (start) run.wallMs = std::chrono::duration<double, std::milli>(end - *start).count();
    const auto messages = host.Messages();
    run.outcome = messages.empty() ? "(no message)" : messages.back();
    return run;
}

}  // namespace

int main() {
    const Form forms[] = {
        {"AA RQ7A", DeviceType::RQ7A, Family::AaFrames},
        {"AA RV7B", DeviceType::RV7B, Family::AaFrames},
        {"two-letter RQ8A", DeviceType::RQ8A, Family::TwoLetterFrames},
        {"text RQ8A", DeviceType::RQ8A, Family::Text},
        {"text RQ8C", DeviceType::RQ8C, Family::Text},
    };
    std::printf("%-16s %-6s %9s %9s %6s %8s %5s  %s\n", "form", "op", "wall ms", "least ms",
                "ratio", "+meter", "exch", "message");
    for (const Form& form : forms) {
        for (const bool upload : {true, false}) {
            const Run run = Measure(form, upload, true);
            const double withMeter = run.withMeterMs;
            std::printf("%-16s %-6s %9.0f %9.0f %6.3f %8.3f %5zu  %s\n", form.name,
                        upload ? "upload" : "set", run.wallMs, run.leastMs,
                        run.leastMs > 0 ? run.wallMs / run.leastMs : 0.0,
                        withMeter > 0 ? run.wallMs / withMeter : 0.0, run.exchanges,
                        run.outcome.c_str());
        }
    }
    std::printf("goal: ratio <= 1.03\n\n");
    std::printf("%-16s %9s %9s %6s %9s %6s %8s  %s\n", "upload", "fast ms", "floor ms", "ratio",
                "paced ms", "ratio", "speed-up", "message");
    for (const Form& form : forms) {
        const Run fast = Measure(form, true, false);
        const Run paced = Measure(form, true, true);
        std::printf("%-16s %9.0f %9.0f %6.3f %9.0f %6.3f %8.2f  %s\n", form.name, fast.wallMs,
                    fast.lineFloorMs, fast.lineFloorMs > 0 ? fast.wallMs / fast.lineFloorMs : 0.0,
                    paced.wallMs, paced.leastMs > 0 ? paced.wallMs / paced.leastMs : 0.0,
                    fast.wallMs > 0 ? paced.wallMs / fast.wallMs : 0.0, fast.outcome.c_str());
    }
    std::printf("goal: fast ratio <= 1.15, speed-up >= 5\n");
}
