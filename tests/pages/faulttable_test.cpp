// One fault table for every operation of every page: each fault of the stand-in, starting at
// the operation's first exchange after the port search or at its last, ends the operation as
// described: the buttons come back before at most one message, a silent meter keeps its port
// for the next operation or the page tells the operator why not, an unplugged one gets the no-meter
// message, any other fault closes the port; nothing is written into
// the meter that the operator did not ask for; the next Upload works (after an unplug, on the
// meter plugged in again); no descriptor or thread is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <thread>

#include "meter/meteroperation.h"
#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/pagescenarios.h"
#include "support/portsetup.h"
#include "support/quietline.h"
#include "support/scenariotest.h"

namespace {

using namespace tarvex;
using sim::FaultKind;
using test::MeterCase;
using test::Operation;

struct FaultName {
    FaultKind kind;
    const char* name;
};
constexpr FaultName kFaults[] = {
    {FaultKind::Silence, "silence"},       {FaultKind::WrongLead, "wrong-lead"},
    {FaultKind::NoLineFeed, "no-line-feed"}, {FaultKind::Truncate, "truncate"},
    {FaultKind::SlowDrip, "slow-drip"},     {FaultKind::Garbage, "garbage"},
    {FaultKind::Unplug, "unplug"},
};

// What this process holds: its open descriptors and its threads.
struct Held {
    std::size_t descriptors;
    std::size_t threads;
    friend bool operator==(const Held&, const Held&) = default;
};

std::size_t EntriesIn(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

Held HeldNow() { return {EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task")}; }

// What this process holds is what it held at `start`, once it has had a few seconds to settle:
// a joined thread can still be listed for a moment, as the kernel wakes the joining thread
// before it takes the exiting one off the list.
void ExpectNothingLeftBehind(const Held& start) {
    Held now = HeldNow();
    for (int tries = 0; tries < 100 && now != start; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = HeldNow();
    }
    EXPECT_EQ(now, start) << "a descriptor or thread was left behind";
}

// The operator's message once the buttons came back; empty for none. The events after the
// buttons come back are at most that one message.
std::string EndingMessage(const std::vector<std::string>& events) {
    const auto lastEnd = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) {
        return e.rfind("end ", 0) == 0;
    });
    EXPECT_NE(lastEnd, events.rend()) << "the buttons never came back";
    if (lastEnd == events.rend() || lastEnd == events.rbegin()) return {};
    EXPECT_EQ(lastEnd - events.rbegin(), 1) << "more than one step after the buttons came back";
    EXPECT_EQ(events.back().rfind("message ", 0), 0u) << events.back();
    return events.back().substr(std::string("message ").size());
}

bool Writes(Operation operation) {
    return operation != Operation::AdjustUpload && operation != Operation::ThresholdUpload &&
           operation != Operation::PowerUpload;
}

// Every value the meter holds is the one it held, or one the operator typed (or, for a reset,
// the factory's). Names are left out: a Set writes the names of the table it sends.
void ExpectOnlyAskedWrites(const sim::MeterData& before, const sim::MeterData& after,
                           Operation operation) {
    const bool writes = Writes(operation);
    for (std::size_t row = 0; row < before.thresholds.size(); ++row) {
        for (std::size_t w = 0; w < before.thresholds[row].dbm.size(); ++w) {
            for (std::size_t k = 0; k < 3; ++k) {
                const float was = before.thresholds[row].dbm[w][k];
                const float is = after.thresholds[row].dbm[w][k];
                EXPECT_TRUE(is == was || (writes && is == std::stof(test::kThresholdTyped)))
                    << "threshold row " << row << " [" << w << "][" << k << "] = " << is;
            }
        }
    }
    const auto defaults = sim::DefaultFactors();
    for (const auto& [key, was] : before.factors) {
        const float is = after.factors.at(key);
        const bool typed = writes && is == std::stof(test::kFactorTyped);
        const bool reset = operation == Operation::AdjustReset && is == defaults.at(key);
        EXPECT_TRUE(is == was || typed || reset) << key << " = " << is;
    }
}

// The stand-in and the port list that leads to it; plugged in again as a new device.
class Bench {
  public:
    explicit Bench(const MeterCase& c) : m_options{test::ModelOf(c.scenario.type), c.family, 6, 1,
                                                    false, {}} {
        PlugIn();
    }
    void PlugIn() {
        m_ports.reset();  // its environment goes before the new one is set
        m_meter = std::make_unique<sim::MeterSim>(m_options);
        m_ports = std::make_unique<test::PortSetup>(std::vector<std::string>{m_meter->PortPath()});
    }
    sim::MeterSim& Meter() { return *m_meter; }
    const std::string& SysfsRoot() const { return m_ports->SysfsRoot(); }

  private:
    sim::SimOptions m_options;
    std::unique_ptr<sim::MeterSim> m_meter;
    std::unique_ptr<test::PortSetup> m_ports;
};

// Where the faults start: the first exchange after the port search, and the last exchange;
// none when the operation ended before it spoke to the meter.
std::set<int> FaultPositions(const std::vector<sim::ReceivedRequest>& requests) {
    std::set<int> positions;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].kind != "probe") {
            positions.insert(static_cast<int>(i));
            break;
        }
    }
    if (!requests.empty() && requests.back().kind != "probe") {
        positions.insert(static_cast<int>(requests.size()) - 1);
    }
    return positions;
}

// A clean run of the case: where its exchanges are, and how the next Upload should end.
struct CleanRun {
    std::set<int> positions;
    std::string uploadMessage;
};

CleanRun RunClean(const MeterCase& c) {
    Bench bench(c);
    test::ScenarioPage page(c.scenario, bench.SysfsRoot());
    page.Run();
    CleanRun clean{FaultPositions(bench.Meter().Requests()), {}};
    clean.uploadMessage = EndingMessage(page.Upload().events);
    return clean;
}

void ExpectDescribedEnding(const MeterCase& c, FaultKind fault, const std::string& message,
                           const test::ScenarioPage& page) {
    if (fault == FaultKind::Silence) {
        // Stopped with the port kept for the next operation, or (where the page describes it:
        // an unconfirmed write, an interrupted upload) told why.
        EXPECT_TRUE(page.PortOpen() || !message.empty());
        if (!Writes(c.scenario.operation) && page.PortOpen()) {
            EXPECT_EQ(message, "") << "an upload that stops quietly says nothing";
        }
        return;
    }
    EXPECT_FALSE(page.PortOpen());
    if (fault == FaultKind::Unplug) {
        EXPECT_EQ(message, kNoMeterMessage);
    }
}

// One case of the table, on a fresh page and stand-in; `start` is what the process held before
// any case ran.
void RunFaultCase(const MeterCase& c, FaultKind fault, int position, const CleanRun& clean,
                  const Held& start) {
    {
        Bench bench(c);
        test::ScenarioPage page(c.scenario, bench.SysfsRoot());
        const sim::MeterData data = bench.Meter().Data();
        bench.Meter().SetFaults({{fault, "", position, {}}});
        ExpectDescribedEnding(c, fault, EndingMessage(page.Run().events), page);
        ExpectOnlyAskedWrites(data, bench.Meter().Data(), c.scenario.operation);

        if (fault == FaultKind::Unplug) bench.PlugIn();
        test::WaitForQuietLine(bench.Meter());
        bench.Meter().SetFaults({});
        EXPECT_EQ(EndingMessage(page.Upload().events), clean.uploadMessage)
            << "the next Upload failed";
    }
    ExpectNothingLeftBehind(start);
}

using FaultTable = test::ScenarioTest;

TEST_P(FaultTable, EveryFaultEndsAsDescribed) {
    const Held start = HeldNow();
    const CleanRun clean = RunClean(GetParam());
    ExpectNothingLeftBehind(start);
    for (const FaultName& fault : kFaults) {
        for (const int position : clean.positions) {
            SCOPED_TRACE(std::string(fault.name) + " from exchange " + std::to_string(position));
            RunFaultCase(GetParam(), fault.kind, position, clean, start);
        }
    }
}

// A slice of the table at the meter's real waits: one page, fault and family each.
TEST(FaultTableRealWaits, OneFaultPerFamily) {
    struct Slice {
        const char* scenario;
        sim::Family family;
        FaultKind fault;
    };
    const Slice slices[] = {
        {"threshold_upload_rq7a", sim::Family::AaFrames, FaultKind::Garbage},
        {"adjust_set_rq8c", sim::Family::Text, FaultKind::WrongLead},
        {"power_upload_rq8a", sim::Family::TwoLetterFrames, FaultKind::Unplug},
    };
    const Held start = HeldNow();
    for (const Slice& slice : slices) {
        SCOPED_TRACE(slice.scenario);
        const auto all = test::AllScenarios();
        const auto found = std::find_if(all.begin(), all.end(), [&](const test::Scenario& s) {
            return std::string(s.name) == slice.scenario;
        });
        ASSERT_NE(found, all.end());
        const MeterCase c{*found, slice.family};
        const CleanRun clean = RunClean(c);
        ASSERT_FALSE(clean.positions.empty());
        RunFaultCase(c, slice.fault, *clean.positions.begin(), clean, start);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultTable, testing::ValuesIn(test::AllMeterCases()),
                         test::ScenarioTest::CaseName);

}  // namespace
