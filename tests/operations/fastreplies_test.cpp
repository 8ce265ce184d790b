// Reads taken the moment they are complete: every read operation of every page in every wire form
// gives what the meter's described pacing gives, against meters slower than the line too; a
// write is never repeated. At the real waits, with the stand-in at line rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "meter/meteroperation.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/pagescenarios.h"
#include "support/portsetup.h"

namespace {

using namespace tarvex;
using sim::FaultKind;
using test::MeterCase;
using test::Operation;

constexpr int kRecords = 4;
// The described pacing at half its length still leaves every slower meter below its rest, and
// keeps the test short; fast reads do not wait on it at all.
constexpr double kPacedScale = 0.5;

// A meter slower than the line; `pauseMs` is each one's delay. The resting meter needs less rest
// than the described pacing leaves it (wherever that pacing rests at all).
struct SlowMeter {
    const char* name;
    FaultKind kind;
    int pauseMs;
};
constexpr SlowMeter kPausingMidway{"a reply pausing 20 ms midway", FaultKind::PauseMid, 20};
constexpr SlowMeter kSlowStart{"a first byte 150 ms late", FaultKind::SlowStart, 150};
constexpr SlowMeter kResting{"a meter that drops a request sooner than 10 ms after its reply",
                             FaultKind::Rest, 10};

// What the page showed and would save, and what the meter was sent.
struct Result {
    std::string csv;                  // the page's Save (Threshold, Optical Power)
    std::vector<std::string> shown;   // texts and messages the page was given
    std::vector<std::string> writes;  // the write requests, in order
    std::size_t requests = 0;
    bool keepsPacing = false;  // the page was told its port keeps the described pacing
};

bool IsWrite(const std::string& kind) { return kind.ends_with("-set") || kind == "factor-reset"; }

Result RunOn(const MeterCase& c, bool paced, std::vector<sim::Fault> faults = {}) {
    AskDescribedPacing(paced);
    sim::MeterSim meter({test::ModelOf(c.scenario.type), c.family, kRecords, 1, true, faults});
    const test::PortSetup ports({meter.PortPath()});
    test::ScenarioPage page(c.scenario, ports.SysfsRoot());
    const test::PageOutcome outcome = page.Run();
    Result result{outcome.csv, {}, {}, 0};
    for (const std::string& event : outcome.events) {
        if (event.starts_with("text ") || event.starts_with("message ")) {
            result.shown.push_back(event);
        }
        result.keepsPacing = result.keepsPacing || event == "keeps pacing";
    }
    for (const sim::ReceivedRequest& request : meter.Requests()) {
        if (IsWrite(request.kind)) result.writes.push_back(request.kind);
    }
    result.requests = meter.Requests().size();
    return result;
}

Result RunOn(const MeterCase& c, bool paced, const SlowMeter& slow) {
    sim::Fault fault{slow.kind, "", 0, {}};
    fault.pauseMs = slow.pauseMs;
    return RunOn(c, paced, {fault});
}

// `shown` without the note an operation ends with when a read had to be asked again paced; true
// when it was there.
bool TakePacingNote(std::vector<std::string>& shown) {
    const std::string note = kNeededPacing;
    if (shown.empty() || !shown.back().ends_with(note)) return false;
    std::string& last = shown.back();
    last.resize(last.size() - note.size());
    if (last == "message ") {
        shown.pop_back();
    } else if (last.ends_with("\n\n")) {
        last.resize(last.size() - 2);
    }
    return true;
}

bool IsRead(const MeterCase& c) {
    const Operation op = c.scenario.operation;
    return op == Operation::AdjustUpload || op == Operation::ThresholdUpload ||
           op == Operation::PowerUpload;
}

// The AA models' record uploads rest no more than a millisecond between exchanges: no meter
// that needs more is one they serve.
bool DescribedPacingRests(const MeterCase& c) {
    const DeviceType type = c.scenario.type;
    return c.scenario.operation != Operation::PowerUpload ||
           (type != DeviceType::RQ7A && type != DeviceType::RV7B);
}

class FastReplies : public ::testing::TestWithParam<MeterCase> {
  protected:
    void SetUp() override { SetPauseScaleForTests(kPacedScale); }
    void TearDown() override {
        AskDescribedPacing(true);
        SetPauseScaleForTests(1.0);
        ForgetPortsNeedingPacingForTests();
    }
};

// A read gives the same table, records and factors and the same messages fast as paced, and
// fast against each slower meter (the resting one turns the port paced at its first dropped
// request). A write goes once each, fast or not, and against the resting meter too.
TEST_P(FastReplies, EachOperationEndsAsAtTheDescribedPacing) {
    const MeterCase& c = GetParam();
    const Result fast = RunOn(c, false);
    ASSERT_FALSE(fast.shown.empty());
    std::vector<SlowMeter> slowMeters;
    if (IsRead(c)) {
        const Result paced = RunOn(c, true);
        EXPECT_EQ(fast.csv, paced.csv);
        EXPECT_EQ(fast.shown, paced.shown);
        EXPECT_EQ(fast.requests, paced.requests) << "a sound meter is never asked twice";
        slowMeters = {kPausingMidway, kSlowStart};
    }
    if (DescribedPacingRests(c)) slowMeters.push_back(kResting);
    for (const SlowMeter& slow : slowMeters) {
        SCOPED_TRACE(slow.name);
        Result against = RunOn(c, false, slow);
        // Only a meter that needed its pacing is asked again, and the operation says so.
        const bool askedAgain = against.requests > fast.requests;
        EXPECT_EQ(TakePacingNote(against.shown), askedAgain);
        EXPECT_EQ(against.keepsPacing, askedAgain) << "the status line is told with the note";
        EXPECT_EQ(against.csv, fast.csv);
        EXPECT_EQ(against.shown, fast.shown);
        EXPECT_EQ(against.writes, fast.writes) << "a write was repeated or left out";
    }
}

// The two-letter "DN" names no record: the meter gives its next one each time. Fast, a record
// whose reply came damaged is not asked again (that would take the next record in its place
// and move every later one up a row): the upload ends as it does paced, the same records in the
// same rows, each asked once. A record request the meter did not hear is asked again.
TEST(FastRecordsInTurn, ARecordIsAskedAgainOnlyWhenTheMeterDidNotHearIt) {
    // Exchange 0 is the probe, 1 "SN", 2 "GN", 3 the first record.
    sim::Fault flipped{FaultKind::FlipBit, "record", 5, {}, 0, 0, 31};  // caught by the check sum
    flipped.lastExchange = 5;                                           // the third record only
    sim::Fault unheard{FaultKind::Rest, "record", 3, {}};
    unheard.pauseMs =
        20;  // longer than a fast request waits after "GN"'s reply, shorter than paced
    unheard.lastExchange = 3;
    struct Case {
        const char* name;
        sim::Fault fault;
        std::size_t extraRequests;  // fast, over the paced run's
        bool keepsPacing;
    };
    const Case cases[] = {
        {"the third record damaged once", flipped, 0, false},
        {"the first record unheard", unheard, 1, true},
    };
    for (const MeterCase& c : test::AllMeterCases()) {
        if (c.scenario.operation != Operation::PowerUpload ||
            c.family != sim::Family::TwoLetterFrames) {
            continue;
        }
        for (const Case& k : cases) {
            SCOPED_TRACE(test::NameOf(c) + ", " + k.name);
            const Result paced = RunOn(c, true, {k.fault});
            const Result fast = RunOn(c, false, {k.fault});
            ForgetPortsNeedingPacingForTests();
            EXPECT_EQ(paced.requests, 3u + kRecords);
            EXPECT_EQ(fast.requests, paced.requests + k.extraRequests);
            EXPECT_EQ(fast.csv, paced.csv);
            std::vector<std::string> shown = fast.shown;
            EXPECT_EQ(TakePacingNote(shown), k.keepsPacing);
            EXPECT_EQ(shown, paced.shown);
            EXPECT_EQ(fast.keepsPacing, k.keepsPacing);
        }
    }
    AskDescribedPacing(true);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FastReplies, ::testing::ValuesIn([] {
                             std::vector<MeterCase> cases;
                             for (const MeterCase& c : test::AllMeterCases()) {
                                 if (c.scenario.operation != Operation::AdjustReset) {
                                     cases.push_back(c);
                                 }
                             }
                             return cases;
                         }()),
                         [](const auto& param) { return test::NameOf(param.param); });

}  // namespace
