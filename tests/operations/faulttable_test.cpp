// One fault table for every operation of every page: each fault of the stand-in (the meter
// vanishing before, during or after a reply included), starting at the operation's first
// exchange after the port search or at its last, ends the operation as described: the buttons
// come back before at most one message, a silent meter keeps its port for the next operation or
// the page tells the operator why not, an unplugged one gets the no-meter message, any other
// fault closes the port; nothing is written into the meter that the operator did not ask for;
// an upload keeps the rows it read before the fault; the next Upload works (after an unplug, on
// the meter plugged in again); no descriptor or thread is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <thread>
#include <tuple>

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
// The faults in two groups, each run as its own test so that no one test takes minutes: what
// the meter's replies carry, and the line itself (silence, the meter vanishing).
constexpr FaultName kReplyFaults[] = {
    {FaultKind::WrongLead, "wrong-lead"}, {FaultKind::NoLineFeed, "no-line-feed"},
    {FaultKind::Truncate, "truncate"},    {FaultKind::SlowDrip, "slow-drip"},
    {FaultKind::Garbage, "garbage"},
};
constexpr FaultName kLineFaults[] = {
    {FaultKind::Silence, "silence"},
    {FaultKind::Unplug, "unplug"},
    {FaultKind::UnplugMidReply, "unplug-mid-reply"},
    {FaultKind::UnplugAfterReply, "unplug-after-reply"},
};
struct FaultGroup {
    const char* name;
    std::span<const FaultName> faults;
};
const FaultGroup kFaultGroups[] = {{"reply_faults", kReplyFaults}, {"line_faults", kLineFaults}};
void PrintTo(const FaultGroup& group, std::ostream* out) { *out << group.name; }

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

// What this process holds once it has stopped changing: a thread joined a moment ago can still
// be listed, as the kernel wakes the joining thread before it takes the exiting one off the list.
Held SettledHeld() {
    Held last = HeldNow();
    for (int same = 0, tries = 0; same < 3 && tries < 250; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Held now = HeldNow();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// What this process holds before the first case, once a first thread has come and gone: a
// sanitizer's runtime starts a thread of its own with the program's first.
Held HeldAtStart() {
    std::thread([] {}).join();
    return SettledHeld();
}

// What this process holds is what it held at `start`, given a few seconds to settle.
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
    const auto lastEnd = std::find_if(events.rbegin(), events.rend(),
                                      [](const std::string& e) { return e.rfind("end ", 0) == 0; });
    EXPECT_NE(lastEnd, events.rend()) << "the buttons never came back";
    if (lastEnd == events.rend() || lastEnd == events.rbegin()) return {};
    EXPECT_EQ(lastEnd - events.rbegin(), 1) << "more than one step after the buttons came back";
    EXPECT_EQ(events.back().rfind("message ", 0), 0u) << events.back();
    return events.back().substr(std::string("message ").size());
}

bool Unplugs(FaultKind fault) {
    return fault == FaultKind::Unplug || fault == FaultKind::UnplugMidReply ||
           fault == FaultKind::UnplugAfterReply;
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
    explicit Bench(const MeterCase& c)
        : m_options{test::ModelOf(c.scenario.type), c.family, 6, 1, false, {}} {
        PlugIn();
    }
    // Once the meter has gone (it may leave a moment after its reply is read), a new one.
    void PlugInAfterUnplug() {
        for (int tries = 0; tries < 500 && !m_meter->Unplugged(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(m_meter->Unplugged());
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

// A clean run of the case: where its exchanges are, what the page held before and after it,
// and how the next Upload should end.
struct CleanRun {
    std::set<int> positions;
    std::string csvBefore;  // the page's CSV before its operation
    std::string csv;
    std::string message;
    std::string uploadMessage;
};

CleanRun RunClean(const MeterCase& c) {
    CleanRun clean;
    {
        const test::PortSetup noPorts({});  // the operation finds no meter and changes nothing
        clean.csvBefore = test::ScenarioPage(c.scenario, noPorts.SysfsRoot()).Run().csv;
    }
    Bench bench(c);
    test::ScenarioPage page(c.scenario, bench.SysfsRoot());
    const test::PageOutcome outcome = page.Run();
    clean.positions = FaultPositions(bench.Meter().Requests());
    clean.csv = outcome.csv;
    clean.message = EndingMessage(outcome.events);
    clean.uploadMessage = EndingMessage(page.Upload().events);
    return clean;
}

// The table of a page's CSV: the rows after the operator lines and the two caption lines, each
// split into its fields (the stand-in's names hold no comma).
struct CsvTable {
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
        fields.push_back(line.substr(from, comma - from));
    }
    fields.push_back(line.substr(from));
    return fields;
}

CsvTable TableOf(const std::string& csv) {
    constexpr int kHeaderLines = 5;
    CsvTable table;
    std::size_t from = 0;
    for (int line = 0; from < csv.size(); ++line) {
        std::size_t end = csv.find('\n', from);
        if (end == std::string::npos) end = csv.size();
        std::string text = csv.substr(from, end - from);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (line == kHeaderLines - 1) table.captions = Fields(text);
        if (line >= kHeaderLines && !text.empty()) table.rows.push_back(Fields(text));
        from = end + 1;
    }
    return table;
}

std::string FieldOf(const CsvTable& table, std::size_t row, std::size_t field) {
    if (row >= table.rows.size() || field >= table.rows[row].size()) return {};
    return table.rows[row][field];
}

// What an upload ended by a fault on its last exchange (which reads the last row or record)
// keeps: every row before the last as the clean run read it. The Optical Power page stores each
// record as it arrives; the Threshold page takes its values only once all ten rows have come
// (so an unfinished upload leaves them as the page held them), its names as they arrive.
void ExpectReadRowsKept(const MeterCase& c, const CleanRun& clean, const std::string& csv,
                        const std::string& message) {
    const Operation operation = c.scenario.operation;
    if (operation != Operation::ThresholdUpload && operation != Operation::PowerUpload) return;
    const CsvTable before = TableOf(clean.csvBefore), read = TableOf(clean.csv),
                   kept = TableOf(csv);
    const bool valuesHeldBack = operation == Operation::ThresholdUpload && message != clean.message;
    const std::size_t firstValue = read.captions.size() > 1 && read.captions[1] == "Name" ? 2 : 1;
    ASSERT_GE(kept.rows.size() + 1, read.rows.size()) << "rows lost";
    for (std::size_t row = 0; row + 1 < read.rows.size(); ++row) {
        for (std::size_t field = 0; field < read.rows[row].size(); ++field) {
            const CsvTable& expected = valuesHeldBack && field >= firstValue ? before : read;
            EXPECT_EQ(FieldOf(kept, row, field), FieldOf(expected, row, field))
                << "row " << row + 1 << " field " << field;
        }
    }
}

// The meter gone: the no-meter message, to which a threshold Set adds which rows it wrote, and a
// factor Set cut while writing what the meter may hold.
void ExpectUnplugMessage(const MeterCase& c, const std::string& message) {
    const Operation operation = c.scenario.operation;
    const bool factorWriteCut = operation == Operation::AdjustSet &&
                                message.find("(the meter may hold it)") != std::string::npos;
    if (operation != Operation::ThresholdSet && !factorWriteCut) {
        EXPECT_EQ(message, kNoMeterMessage);
        return;
    }
    EXPECT_EQ(message.rfind(std::string(kNoMeterMessage) + "\n\n", 0), 0u) << message;
    if (operation == Operation::AdjustSet) return;
    EXPECT_TRUE(message.find("Written: No. ") != std::string::npos ||
                message.find("No row was written.") != std::string::npos)
        << message;
}

void ExpectDescribedEnding(const MeterCase& c, FaultKind fault, const std::string& message,
                           const test::ScenarioPage& page, const CleanRun& clean) {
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
    if (fault == FaultKind::Unplug || fault == FaultKind::UnplugMidReply) {
        ExpectUnplugMessage(c, message);
    }
    if (fault == FaultKind::UnplugAfterReply && message != clean.message) {
        // The meter vanished once it had answered: the next exchange finds no meter, or there
        // was none and the operation ended as it does without a fault.
        ExpectUnplugMessage(c, message);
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
        const test::PageOutcome outcome = page.Run();
        const std::string message = EndingMessage(outcome.events);
        ExpectDescribedEnding(c, fault, message, page, clean);
        if (position == *clean.positions.rbegin()) {
            ExpectReadRowsKept(c, clean, outcome.csv, message);
        }
        ExpectOnlyAskedWrites(data, bench.Meter().Data(), c.scenario.operation);

        if (Unplugs(fault)) bench.PlugInAfterUnplug();
        test::WaitForQuietLine(bench.Meter());
        bench.Meter().SetFaults({});
        EXPECT_EQ(EndingMessage(page.Upload().events), clean.uploadMessage)
            << "the next Upload failed";
    }
    ExpectNothingLeftBehind(start);
}

using FaultTable = test::ScenarioTestOf<std::tuple<MeterCase, FaultGroup>>;

TEST_P(FaultTable, EveryFaultEndsAsDescribed) {
    const auto& [meterCase, group] = GetParam();
    const Held start = HeldAtStart();
    const CleanRun clean = RunClean(meterCase);
    ExpectNothingLeftBehind(start);
    for (const FaultName& fault : group.faults) {
        for (const int position : clean.positions) {
            SCOPED_TRACE(std::string(fault.name) + " from exchange " + std::to_string(position));
            RunFaultCase(meterCase, fault.kind, position, clean, start);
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
    const Held start = HeldAtStart();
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

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultTable,
                         testing::Combine(testing::ValuesIn(test::AllMeterCases()),
                                          testing::ValuesIn(kFaultGroups)),
                         [](const testing::TestParamInfo<FaultTable::ParamType>& param) {
                             return test::NameOf(std::get<0>(param.param)) + "_" +
                                    std::get<1>(param.param).name;
                         });

}  // namespace
