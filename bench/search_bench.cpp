// The port search on one meter per probe, against the meter stand-in at line rate and the real
// waits: fast (a reply judged the moment it has ended) over its line floor, paced (the described
// reads) over the described floor, and the speed-up. A text meter is silent to the two-letter
// probe, whose described window both pacings wait out before the text probe goes; "again" is the
// next search of the same finder, which asks a text meter's port the text probe first when fast.
// Goal: fast at most 1.15 x its floor; at least 2 x faster than paced where the line allows it.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "floors.h"
#include "meter/devicetype.h"
#include "meter/pacing.h"
#include "meter/portfinder.h"
#include "sim/meterbrain.h"
#include "sim/metersim.h"
#include "support/portsetup.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

struct Form {
    const char* name;
    DeviceType type;
    sim::Family family;
    std::string (CPortFinder::*probe)();
    bool again = false;  // timed: the finder's second search
};

struct Search {
    double wallMs = 0;
    double floorMs = 0;
    bool found = false;
};

Search Time(const Form& form, bool paced) {
    AskDescribedPacing(paced);
    const sim::SimOptions options{
        static_cast<sim::Model>(static_cast<int>(form.type)), form.family, 12, 1, true, {}};
    sim::MeterSim meter(options);
    const test::PortSetup ports({meter.PortPath()});
    CPortFinder finder(ports.SysfsRoot());
    if (form.again && (finder.*form.probe)().empty()) return {};
    const std::size_t before = meter.Requests().size();
    const auto start = Clock::now();
    const std::string port = (finder.*form.probe)();
    Search search;
    search.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    search.found = port == meter.PortPath();
    sim::MeterBrain brain(options.model, options.family,
                          sim::MakeMeterData(options.model, options.records, options.seed));
    std::vector<sim::ReceivedRequest> timed = meter.Requests();
    timed.erase(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(before));
    search.floorMs = bench::ProbesMs(timed, brain, BaudRateOf(form.type), paced);
    return search;
}

}  // namespace

int main() {
    const Form forms[] = {
        {"AA40 RQ7A", DeviceType::RQ7A, sim::Family::AaFrames, &CPortFinder::ProbeAA40},
        {"AA79 RV7B", DeviceType::RV7B, sim::Family::AaFrames, &CPortFinder::ProbeAA79},
        {"TN frames RQ8A", DeviceType::RQ8A, sim::Family::TwoLetterFrames, &CPortFinder::ProbeTN},
        {"TN text RQ8C", DeviceType::RQ8C, sim::Family::Text, &CPortFinder::ProbeTN},
        {"TN text again", DeviceType::RQ8C, sim::Family::Text, &CPortFinder::ProbeTN, true},
    };
    std::printf("%-15s %8s %8s %6s %9s %8s %6s %8s\n", "search", "fast ms", "floor", "ratio",
                "paced ms", "floor", "ratio", "speed-up");
    for (const Form& form : forms) {
        const Search fast = Time(form, false);
        const Search paced = Time(form, true);
        if (!fast.found || !paced.found) {
            std::printf("%-15s the meter was not found\n", form.name);
            continue;
        }
        std::printf("%-15s %8.1f %8.1f %6.3f %9.1f %8.1f %6.3f %8.2f\n", form.name, fast.wallMs,
                    fast.floorMs, fast.wallMs / fast.floorMs, paced.wallMs, paced.floorMs,
                    paced.wallMs / paced.floorMs, paced.wallMs / fast.wallMs);
    }
    std::printf("goal: fast ratio <= 1.15; speed-up >= 2 where the line allows it\n");
}
