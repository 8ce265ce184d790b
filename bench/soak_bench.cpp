// Soak: many mixed page operations with random stand-in faults, at a test-only link time.
// Prints the process's open descriptors, threads and resident memory after a warm-up (every
// page made and used once) and at the end: they should not grow.
// Usage: bench_soak [operations, default 1000] [seed, default 1]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/pagescenarios.h"
#include "support/portsetup.h"

namespace {

using namespace tarvex;
using sim::FaultKind;

constexpr double kLinkScale = 0.05;
constexpr FaultKind kFaults[] = {
    FaultKind::Silence,  FaultKind::WrongLead, FaultKind::NoLineFeed,     FaultKind::Truncate,
    FaultKind::SlowDrip, FaultKind::Garbage,   FaultKind::Unplug,         FaultKind::UnplugMidReply,
    FaultKind::UnplugAfterReply};

struct Held {
    std::size_t descriptors;
    std::size_t threads;
    long residentKb;
};

std::size_t EntriesIn(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

Held UsageNow() {
    long sizePages = 0;
    long residentPages = 0;
    std::ifstream("/proc/self/statm") >> sizePages >> residentPages;
    return {EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task"),
            residentPages * sysconf(_SC_PAGESIZE) / 1024};
}

void Print(const char* when, const Held& usage) {
    std::printf("%-6s descriptors %zu, threads %zu, resident %ld kB\n", when, usage.descriptors,
                usage.threads, usage.residentKb);
    std::fflush(stdout);
}

// The stand-in of one case, with the port list that leads to it.
struct StandIn {
    explicit StandIn(const test::MeterCase& c)
        : meter({test::ModelOf(c.scenario.type), c.family, 12, 1, false, {}}),
          ports({meter.PortPath()}) {}
    sim::MeterSim meter;
    test::PortSetup ports;
};

// The pages live for the whole run, as a running program's do; their meters come and go.
class Soak {
  public:
    explicit Soak(std::uint32_t seed) : m_random(seed), m_cases(test::AllMeterCases()) {}

    void WarmUp() {
        for (std::size_t i = 0; i < m_cases.size(); ++i) Operate(i, false);
    }

    void Run(int operations) {
        for (int done = 0, reported = 0; done < operations;) {
            const std::size_t pick = Uniform(m_cases.size());
            // A few operations in a row on one page and its meter, as an operator works.
            for (std::size_t n = 1 + Uniform(5); n > 0 && done < operations; --n, ++done) {
                Operate(pick, Uniform(2) == 0);
            }
            if (done - reported >= 100) {
                reported = done;
                Print(std::to_string(done).c_str(), HeldWithoutStandIn());
            }
        }
    }

    // What the pages hold, measured with no stand-in running (its line and thread are not the
    // program's).
    Held HeldWithoutStandIn() {
        m_standIn.reset();
        m_standInFor.clear();
        return UsageNow();
    }

  private:
    std::size_t Uniform(std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(m_random);
    }

    void Operate(std::size_t which, bool withFault) {
        const test::MeterCase& c = m_cases[which];
        const std::string name = test::NameOf(c);
        if (m_standInFor != name || m_standIn->meter.Unplugged()) {
            m_standIn.reset();  // its environment goes before the new one is set
            m_standIn = std::make_unique<StandIn>(c);
            m_standInFor = name;
        }
        auto& page = m_pages[name];
        if (!page) page = std::make_unique<test::ScenarioPage>(c.scenario, m_standIn->ports.SysfsRoot());
        m_standIn->meter.SetFaults({});
        if (withFault) {
            const int from = static_cast<int>(m_standIn->meter.Requests().size() + Uniform(12));
            m_standIn->meter.SetFaults({{kFaults[Uniform(std::size(kFaults))], "", from, {}}});
        }
        Uniform(3) == 0 ? page->Upload() : page->Run();
    }

    std::mt19937 m_random;
    const std::vector<test::MeterCase> m_cases;
    std::map<std::string, std::unique_ptr<test::ScenarioPage>> m_pages;
    std::unique_ptr<StandIn> m_standIn;
    std::string m_standInFor;
};

}  // namespace

int main(int argc, char** argv) {
    const int operations = argc > 1 ? std::atoi(argv[1]) : 1000;
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    SetPauseScaleForTests(kLinkScale);
    Soak soak(seed);
    soak.WarmUp();
    const Held start = soak.HeldWithoutStandIn();
    Print("start", start);
    soak.Run(operations);
    const Held end = soak.HeldWithoutStandIn();
    Print("end", end);
    std::printf("growth: descriptors %+ld, threads %+ld, resident %+ld kB over %d operations\n",
                static_cast<long>(end.descriptors) - static_cast<long>(start.descriptors),
                static_cast<long>(end.threads) - static_cast<long>(start.threads),
                end.residentKb - start.residentKb, operations);
    return 0;
}
