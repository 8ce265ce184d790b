// Upload, Set and Reset of the calibration factors, end to end against the meter stand-in.
#include "factors/adjustfactors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>

#include "meter/frames.h"
#include "meter/meterlink.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/commalocale.h"
#include "support/portsetup.h"
#include "support/quietline.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using tarvex::adjust::AdjustFactorOperations;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::RecordingHost;

constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";
const std::vector<int> kButtons{ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset};

// One Adjust value page's worth of link, host and operations on a stand-in meter, which can be
// unplugged and replaced by a fresh one (a meter plugged in again appears as a new device).
class AdjustFixture {
  public:
    AdjustFixture(DeviceType type, Model model, Family family, bool lineRate = false)
        : options{model, family, 12, 1, lineRate, {}},
          meter(std::make_unique<MeterSim>(options)),
          ports(std::make_unique<test::PortSetup>(std::vector<std::string>{meter->PortPath()})),
          link(type, PageKind::AdjustValue, ports->SysfsRoot()),
          operations(type, link, host) {}

    void PlugInAgain() {
        ports.reset();  // its environment goes before the new one is set
        meter = std::make_unique<MeterSim>(options);
        ports = std::make_unique<test::PortSetup>(std::vector<std::string>{meter->PortPath()});
    }

    // The requests the meter received, as text up to their padding, skipping the probes.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const auto& request : Requests()) {
            std::string text(request.bytes.begin(), request.bytes.end());
            commands.push_back(text.substr(0, text.find('\0')));
        }
        return commands;
    }
    std::vector<sim::ReceivedRequest> Requests() const {
        std::vector<sim::ReceivedRequest> requests;
        for (const auto& request : meter->Requests()) {
            if (request.kind != "probe") requests.push_back(request);
        }
        return requests;
    }
    std::size_t RequestsOfKind(const std::string& kind) const {
        const auto all = meter->Requests();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const auto& request) { return request.kind == kind; }));
    }
    bool AllButtonsEnabled() const {
        return std::all_of(kButtons.begin(), kButtons.end(),
                           [this](int id) { return host.Enabled(id); });
    }
    // Until the stand-in has been quiet for a stretch: every request answered, nothing on the line.
    void WaitForQuietLine() const { test::WaitForQuietLine(*meter); }
    // Values for every factor edit, distinct from what the stand-in holds.
    void TypeValues() {
        for (const auto& [id, text] : kTypedValues) host.Type(id, text);
    }

    static inline const std::map<int, std::string> kTypedValues{
        {1025, "1.25"}, {1026, "-0.5"}, {1027, "0.75"}, {1028, "2"},
        {1030, "0.5"},  {1031, "-1"},   {1032, "0.25"}};

    sim::SimOptions options;
    std::unique_ptr<MeterSim> meter;
    std::unique_ptr<test::PortSetup> ports;
    CMeterLink link;
    RecordingHost host;
    AdjustFactorOperations operations;
};

class AdjustTest : public ::testing::Test {
  protected:
    void SetUp() override { SetPauseScaleForTests(tarvex::test::kProbeScale); }
    void TearDown() override { SetPauseScaleForTests(1.0); }
};

TEST_F(AdjustTest, TextUploadReadsEachFactorInKeyOrder) {
    struct Case {
        DeviceType type;
        Model model;
        std::vector<std::string> commands;
        std::map<int, std::string> edits;
    };
    const Case cases[] = {
        {DeviceType::RQ8A,
         Model::RQ8A,
         {"get wave[CW1310] offset\n", "get wave[BU1310] offset\n", "get wave[CW1490] offset\n",
          "get wave[CW1550] offset\n"},
         {{1025, "0.26"}, {1026, "0.50"}, {1027, "-0.31"}, {1028, "1.50"}}},
        {DeviceType::RQ8C,
         Model::RQ8C,
         {"get wave[CW1270] offset\n", "get wave[BU1270] offset\n", "get wave[CW1310] offset\n",
          "get wave[BU1310] offset\n", "get wave[CW1490] offset\n", "get wave[CW1550] offset\n",
          "get wave[CW1577] offset\n"},
         {{1030, "0.12"},
          {1032, "-0.05"},
          {1025, "0.26"},
          {1026, "0.50"},
          {1027, "-0.31"},
          {1028, "1.50"},
          {1031, "0.00"}}},
    };
    for (const Case& c : cases) {
        AdjustFixture page(c.type, c.model, Family::Text);
        page.operations.UploadFactors();
        EXPECT_EQ(page.Commands(), c.commands);
        for (const auto& [id, text] : c.edits) EXPECT_EQ(page.host.Text(id), text) << id;
        EXPECT_TRUE(page.host.Messages().empty()) << "an upload ends without a message";
        EXPECT_TRUE(page.AllButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
        for (const auto& request : page.Requests()) EXPECT_EQ(request.bytes.size(), 50u);
    }
}

TEST_F(AdjustTest, FrameUploadFillsTheFourFrameFactorsOnly) {
    for (const auto& [type, model] :
         {std::pair{DeviceType::RQ8A, Model::RQ8A}, std::pair{DeviceType::RQ8C, Model::RQ8C}}) {
        AdjustFixture page(type, model, Family::TwoLetterFrames);
        for (int id : {1030, 1031, 1032}) page.host.Type(id, "keep");
        page.operations.UploadFactors();
        ASSERT_EQ(page.Requests().size(), 1u);
        EXPECT_EQ(page.Requests()[0].kind, "factor-get");
        EXPECT_EQ(page.host.Text(1025), "0.26");
        EXPECT_EQ(page.host.Text(1026), "0.50");
        EXPECT_EQ(page.host.Text(1027), "-0.31");
        EXPECT_EQ(page.host.Text(1028), "1.50");
        for (int id : {1030, 1031, 1032}) EXPECT_EQ(page.host.Text(id), "keep") << id;
        EXPECT_TRUE(page.host.Messages().empty());
    }
}

// The operation's end enables the three buttons in one step, before its message.
TEST_F(AdjustTest, OperationEndsWithOneButtonStepBeforeItsMessage) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.operations.ResetFactors();
    const auto events = page.host.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"end 1006,1024,1010", "message Reset Successed !"}));
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("end ", 0) == 0; }),
              1);
}

// Set sends the trimmed values as typed, then reads back and shows what the meter now holds.
TEST_F(AdjustTest, TextSetSendsTrimmedValuesAndShowsWhatTheMeterHolds) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.host.Type(1025, "  1.5 \t");
    page.host.Type(1026, "+0.25");
    page.host.Type(1027, "-0.75");
    page.host.Type(1028, "2");
    page.operations.SetFactors();
    const auto commands = page.Commands();
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{
                  "cal wave[CW1310] offset[1.5]\n", "cal wave[BU1310] offset[+0.25]\n",
                  "cal wave[CW1490] offset[-0.75]\n", "cal wave[CW1550] offset[2]\n"}));
    EXPECT_EQ(commands[4], "get wave[CW1310] offset\n");
    EXPECT_EQ(page.host.Said(), std::vector<std::string>{"Set Successed !"});
    const auto factors = page.meter->Data().factors;
    EXPECT_FLOAT_EQ(factors.at("CW1310"), 1.5f);
    EXPECT_FLOAT_EQ(factors.at("BU1310"), 0.25f);
    EXPECT_FLOAT_EQ(factors.at("CW1490"), -0.75f);
    EXPECT_EQ(page.host.Text(1025), "1.50");
    EXPECT_EQ(page.host.Text(1026), "0.25");
    EXPECT_TRUE(page.AllButtonsEnabled());
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(AdjustTest, FrameSetWritesTheFourFactorsAndLeavesTheOthers) {
    AdjustFixture page(DeviceType::RQ8C, Model::RQ8C, Family::TwoLetterFrames);
    page.host.Type(1025, "1.25");
    page.host.Type(1026, "-2.5");
    page.host.Type(1027, " 0");
    page.host.Type(1028, "0.5 ");
    page.host.Type(1030, "");  // 1270 and 1577 travel only in text commands
    page.operations.SetFactors();
    const auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, "factor-set");
    EXPECT_EQ(requests[0].bytes.size(), 36u);
    EXPECT_EQ(requests[1].kind, "factor-get") << "the values are read back";
    const auto factors = page.meter->Data().factors;
    EXPECT_FLOAT_EQ(factors.at("CW1310"), 1.25f);
    EXPECT_FLOAT_EQ(factors.at("BU1310"), -2.5f);
    EXPECT_FLOAT_EQ(factors.at("CW1490"), 0.0f);
    EXPECT_FLOAT_EQ(factors.at("CW1550"), 0.5f);
    EXPECT_FLOAT_EQ(factors.at("CW1270"), 0.12f) << "1270 is not in the frame";
    EXPECT_EQ(page.host.Text(1026), "-2.50");
    EXPECT_EQ(page.host.Said(), std::vector<std::string>{"Set Successed !"});
}

// A Set asks first, listing what changes against the meter's last reading (or that the meter's
// values are not known) and naming values far outside a calibration factor; a Cancel sends
// nothing. A Reset asks with the factors the meter holds.
TEST_F(AdjustTest, SetAndResetAskWithWhatChanges) {
    const std::string notKnown =
        "The meter's factors are not known here (none read since the program started): these "
        "values replace what it holds:";
    struct Case {
        const char* name;
        Family family;
        bool uploadFirst;
        std::map<int, std::string> typed;  // CW1310, BU1310, CW1490, CW1550
        std::string list;
    };
    const Case cases[] = {
        {"text, nothing read",
         Family::Text,
         false,
         {{1025, "0.25"}, {1026, "0.5"}, {1027, "-0.31"}, {1028, "99"}},
         notKnown + "\nONU:1310nm(CW): 0.25 dB\nONU:1310nm: 0.5 dB\nOLT:1490nm: -0.31 dB"
                    "\nVIDEO:1550nm: 99 dB\n\nFar outside a calibration factor (beyond 3.00 dB "
                    "either way): VIDEO:1550nm 99 dB."},
        {"text, after an upload",
         Family::Text,
         true,
         {{1025, "0.25"}, {1026, "0.5"}, {1027, "-0.31"}, {1028, "-4"}},
         "Changes against the meter's last reading:\nONU:1310nm(CW): 0.257 -> 0.25 dB"
         "\nVIDEO:1550nm: 1.5 -> -4 dB\n\nFar outside a calibration factor (beyond 3.00 dB "
         "either way): VIDEO:1550nm -4 dB."},
        {"frames, after an upload, nothing differs",
         Family::TwoLetterFrames,
         true,
         {{1025, "0.257"}, {1026, "0.5"}, {1027, "-0.31"}, {1028, "1.5"}},
         "Nothing differs from what the meter gave at the last reading."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, c.family);
        if (c.uploadFirst) page.operations.UploadFactors();
        for (const auto& [id, text] : c.typed) page.host.Type(id, text);
        page.host.answer = MessageAnswer::Cancel;
        page.host.ForgetEvents();
        page.operations.SetFactors();
        EXPECT_EQ(
            page.host.Messages(),
            std::vector<std::string>{std::string(adjust::kConfirmFactorSet) + "\n\n" + c.list});
        EXPECT_EQ(page.RequestsOfKind("factor-set"), 0u);
    }
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.host.answer = MessageAnswer::Cancel;
    page.operations.ResetFactors();
    page.operations.UploadFactors();
    page.operations.ResetFactors();
    EXPECT_EQ(page.host.Messages(),
              (std::vector<std::string>{
                  std::string(adjust::kConfirmReset) +
                      "\n\nThe meter's factors are not known here (none read since the program "
                      "started).",
                  std::string(adjust::kConfirmReset) +
                      "\n\nThe meter holds now: ONU:1310nm(CW) 0.257 dB, ONU:1310nm 0.5 dB, "
                      "OLT:1490nm -0.31 dB, VIDEO:1550nm 1.5 dB."}));
    EXPECT_EQ(page.RequestsOfKind("factor-reset"), 0u);
}

// Over frames a factor that only text commands carry cannot be set: a value typed for it is
// refused with the field named, and nothing is written.
TEST_F(AdjustTest, FrameSetRefusesAValueForATextOnlyFactor) {
    AdjustFixture page(DeviceType::RQ8C, Model::RQ8C, Family::TwoLetterFrames);
    page.TypeValues();
    page.operations.SetFactors();
    EXPECT_EQ(page.RequestsOfKind("factor-set"), 0u);
    EXPECT_EQ(page.host.Messages(),
              std::vector<std::string>{"The meter takes ONU:1270nm(CW) only as a text command, "
                                       "which it does not speak on this connection. Nothing was "
                                       "set."});
    EXPECT_TRUE(page.AllButtonsEnabled());
}

// A value that is not a plain number the meter can take is refused before the port search:
// nothing reaches the meter, not even a probe, and the message names the field as on screen.
TEST_F(AdjustTest, ValuesAreCheckedBeforeThePortSearch) {
    struct Case {
        Family family;
        int edit;
        std::string typed;
        const char* label;
    };
    const Case cases[] = {
        {Family::Text, 1025, "", "ONU:1310nm(CW)"},
        {Family::Text, 1026, "abc", "ONU:1310nm"},
        {Family::Text, 1027, "1e39", "OLT:1490nm"},
        {Family::Text, 1028, "nan", "VIDEO:1550nm"},
        {Family::Text, 1025, "1\xC4\x8A", "ONU:1310nm(CW)"},  // U+010A: a line feed's low byte
        {Family::Text, 1025, "0]", "ONU:1310nm(CW)"},
        {Family::TwoLetterFrames, 1025, "", "ONU:1310nm(CW)"},
        {Family::TwoLetterFrames, 1027, "-2.5dB", "OLT:1490nm"},
        {Family::TwoLetterFrames, 1028, "inf", "VIDEO:1550nm"},
        {Family::TwoLetterFrames, 1026, "1e3", "ONU:1310nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, c.family);
        page.TypeValues();
        page.host.Type(c.edit, c.typed);
        const auto before = page.meter->Data().factors;
        page.operations.SetFactors();
        EXPECT_TRUE(page.meter->Requests().empty()) << "something was sent";
        ASSERT_EQ(page.host.Messages().size(), 1u);
        const std::string message = page.host.Messages()[0];
        EXPECT_NE(message.find(c.label), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing was set"), std::string::npos) << message;
        EXPECT_EQ(page.meter->Data().factors, before);
        EXPECT_TRUE(page.AllButtonsEnabled());
    }
}

// A first Set before any Upload: blank edits are refused rather than written as zeros.
TEST_F(AdjustTest, SetBeforeAnyUploadWipesNothing) {
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        AdjustFixture page(DeviceType::RQ8C, Model::RQ8C, family);
        const auto before = page.meter->Data().factors;
        page.operations.SetFactors();
        EXPECT_EQ(page.meter->Data().factors, before);
        EXPECT_EQ(page.host.Messages().size(), 1u);
    }
}

// The 1270 and 1577 factors travel only in text commands: on a text meter a blank one is refused
// once the family is known, still before anything is sent.
TEST_F(AdjustTest, TextOnlyFactorsAreCheckedOnceTheFamilyIsKnown) {
    AdjustFixture page(DeviceType::RQ8C, Model::RQ8C, Family::Text);
    page.TypeValues();
    page.host.Type(1031, "");
    page.operations.SetFactors();
    EXPECT_TRUE(page.Requests().empty());
    ASSERT_EQ(page.host.Messages().size(), 1u);
    EXPECT_NE(page.host.Messages()[0].find("OLT:1577nm"), std::string::npos);
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(AdjustTest, ResetRestoresTheMetersDefaultsAndShowsThem) {
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, family);
        page.TypeValues();
        page.host.Type(1025, "3");
        page.operations.SetFactors();
        ASSERT_FLOAT_EQ(page.meter->Data().factors.at("CW1310"), 3.0f);
        page.meter->ClearRequests();
        page.operations.ResetFactors();
        EXPECT_FLOAT_EQ(page.meter->Data().factors.at("CW1310"), 0.257f);
        const auto commands = page.Commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), family == Family::Text ? "set cal reset\n" : "RN$")
            << "RN, length 36 ('$'), then the check sum";
        EXPECT_EQ(page.Requests().front().bytes.size(), 36u);
        EXPECT_EQ(page.host.Messages().back(), "Reset Successed !");
        EXPECT_EQ(page.host.Text(1025), "0.26") << "the reset values are shown at once";
    }
}

// Every fault of the stand-in at every request of the Adjust page, in both families, at the
// meter's line rate: the operation ends with the right message, nothing is written that the
// operator did not type, and the next operation works (after an unplug, on the meter plugged in
// again).
TEST_F(AdjustTest, EveryFaultAtEveryRequestEndsCleanly) {
    enum class Op { Upload, Set, Reset };
    struct Case {
        Op op;
        Family family;
        FaultKind fault;
        const char* message;      // nullptr: none
        bool writeTaken = false;  // the write was acknowledged; the read-back failed
    };
    constexpr const char* kSet = "Set Successed !";
    constexpr const char* kReset = "Reset Successed !";
    constexpr const char* kFirstOfFourSent =
        "\n\nSent without an answer (the meter may hold it): ONU:1310nm(CW). Not sent: "
        "ONU:1310nm, OLT:1490nm, VIDEO:1550nm.";
    constexpr const char* kFourSentInAFrame =
        "\n\nSent without an answer (the meter may hold it): ONU:1310nm(CW), ONU:1310nm, "
        "OLT:1490nm, VIDEO:1550nm.";
    const std::string faults[] = {"silence",   "wrong-lead", "no-line-feed", "truncate",
                                  "slow-drip", "garbage",    "replace",      "unplug"};
    const Case cases[] = {
        {Op::Upload, Family::Text, FaultKind::WrongLead, kBadReply},
        {Op::Upload, Family::Text, FaultKind::NoLineFeed, kBadReply},
        {Op::Upload, Family::Text, FaultKind::Truncate, kBadReply},
        {Op::Upload, Family::Text, FaultKind::Garbage, kBadReply},
        {Op::Upload, Family::Text, FaultKind::Silence, nullptr},
        {Op::Upload, Family::Text, FaultKind::Unplug, kNoMeter},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::WrongLead, kBadReply},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::Truncate, kBadReply},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::SlowDrip, kBadReply},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::Garbage, kBadReply},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::Silence, nullptr},
        {Op::Upload, Family::TwoLetterFrames, FaultKind::Unplug, kNoMeter},
        // An acknowledgement is judged by its leading bytes: "ok" without its line feed, or the
        // first half of a "CN" frame, still acknowledges. A slow "CN" does too, but its tail is
        // still coming down the line when the values are read back.
        {Op::Set, Family::Text, FaultKind::WrongLead, kBadReply},
        {Op::Set, Family::Text, FaultKind::NoLineFeed, kSet},
        {Op::Set, Family::Text, FaultKind::Truncate, kBadReply},
        {Op::Set, Family::Text, FaultKind::Garbage, kBadReply},
        {Op::Set, Family::Text, FaultKind::Silence, nullptr},
        {Op::Set, Family::Text, FaultKind::Unplug, kNoMeter},
        {Op::Set, Family::TwoLetterFrames, FaultKind::WrongLead, kBadReply},
        {Op::Set, Family::TwoLetterFrames, FaultKind::Truncate, kSet},
        {Op::Set, Family::TwoLetterFrames, FaultKind::SlowDrip, kBadReply, true},
        {Op::Set, Family::TwoLetterFrames, FaultKind::Garbage, kBadReply},
        {Op::Set, Family::TwoLetterFrames, FaultKind::Silence, nullptr},
        {Op::Set, Family::TwoLetterFrames, FaultKind::Unplug, kNoMeter},
        {Op::Reset, Family::Text, FaultKind::WrongLead, kBadReply},
        {Op::Reset, Family::Text, FaultKind::Truncate, kBadReply},
        {Op::Reset, Family::Text, FaultKind::Garbage, kBadReply},
        {Op::Reset, Family::Text, FaultKind::Silence, nullptr},
        {Op::Reset, Family::Text, FaultKind::Unplug, kNoMeter},
        {Op::Reset, Family::TwoLetterFrames, FaultKind::WrongLead, kBadReply},
        {Op::Reset, Family::TwoLetterFrames, FaultKind::Truncate, kReset},
        {Op::Reset, Family::TwoLetterFrames, FaultKind::Garbage, kBadReply},
        {Op::Reset, Family::TwoLetterFrames, FaultKind::Silence, nullptr},
        {Op::Reset, Family::TwoLetterFrames, FaultKind::Unplug, kNoMeter},
    };
    const std::map<Op, std::pair<const char*, void (AdjustFactorOperations::*)()>> ops{
        {Op::Upload, {"factor-get", &AdjustFactorOperations::UploadFactors}},
        {Op::Set, {"factor-set", &AdjustFactorOperations::SetFactors}},
        {Op::Reset, {"factor-reset", &AdjustFactorOperations::ResetFactors}},
    };
    for (const Case& c : cases) {
        const auto& [kind, operation] = ops.at(c.op);
        SCOPED_TRACE(std::string(kind) + " " + faults[static_cast<int>(c.fault)] +
                     (c.family == Family::Text ? " text" : " frames"));
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, c.family, true);
        page.TypeValues();
        const auto before = page.meter->Data().factors;
        page.meter->SetFaults({Fault{c.fault, kind, 0, {}}});
        (page.operations.*operation)();

        // A Set that failed once its values went out says which the meter may hold.
        const bool setFailed =
            c.op == Op::Set && c.message != nullptr && c.message != kSet && !c.writeTaken;
        const std::string said = std::string(c.message ? c.message : "") +
                                 (!setFailed                 ? ""
                                  : c.family == Family::Text ? kFirstOfFourSent
                                                             : kFourSentInAFrame);
        const auto messages = page.host.Said();
        EXPECT_EQ(messages,
                  c.message ? std::vector<std::string>{said} : std::vector<std::string>{});
        EXPECT_EQ(page.host.Questions().size(), c.op == Op::Upload ? 0u : 1u);
        EXPECT_TRUE(page.AllButtonsEnabled());
        EXPECT_EQ(page.link.IsOpen(), c.fault == FaultKind::Silence)
            << "only a silent meter's port is kept for the next operation";
        for (const auto& [key, value] : page.meter->Data().factors) {
            const bool typed =
                std::any_of(AdjustFixture::kTypedValues.begin(), AdjustFixture::kTypedValues.end(),
                            [&](const auto& entry) { return std::stof(entry.second) == value; });
            const bool reset = c.op == Op::Reset && sim::DefaultFactors().at(key) == value;
            EXPECT_TRUE(value == before.at(key) || typed || reset) << key << " = " << value;
        }

        if (c.fault == FaultKind::Unplug) page.PlugInAgain();
        page.WaitForQuietLine();  // a slow reply may still be dripping, a request queued behind it
        page.meter->SetFaults({});
        page.host.Type(1025, "");
        page.operations.UploadFactors();
        EXPECT_EQ(page.host.Said(), messages) << "the next upload failed";
        EXPECT_FALSE(page.host.Text(1025).empty());
    }
}

// Replies that fail their check stop the operation with the message and close the port.
TEST_F(AdjustTest, BadRepliesStopWithTheMessage) {
    struct Case {
        const char* name;
        Family family;
        void (AdjustFactorOperations::*operation)();
        Fault fault;
        std::size_t requestsSent;
    };
    wire::Bytes nanFrame(36, 0);
    nanFrame[0] = 'O';
    nanFrame[1] = 'N';
    wire::PutF32LE(nanFrame, 24, std::numeric_limits<float>::quiet_NaN());
    const Case cases[] = {
        {"set reply 'o' but not 'ok'",
         Family::Text,
         &AdjustFactorOperations::SetFactors,
         {FaultKind::Replace, "factor-set", 0, {'o', 'x', '\n'}},
         1},
        {"upload reply without line feed",
         Family::Text,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::NoLineFeed, "factor-get", 3, {}},
         2},  // exchanges 0, 1: the probes
        {"reset reply not ok",
         Family::Text,
         &AdjustFactorOperations::ResetFactors,
         {FaultKind::Replace, "factor-reset", 0, {'e', 'r', 'r', '\n'}},
         1},
        {"factor a float cannot hold",
         Family::Text,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::Replace, "factor-get", 0, {'1', 'e', '9', '9', '9', '\n'}},
         1},
        {"wrong ON header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::WrongLead, "factor-get", 0, {}},
         1},
        {"ON frame carrying NaN",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::Replace, "factor-get", 0, nanFrame},
         1},
        {"wrong CN header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::SetFactors,
         {FaultKind::WrongLead, "factor-set", 0, {}},
         1},
        {"wrong RN header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::ResetFactors,
         {FaultKind::WrongLead, "factor-reset", 0, {}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, c.family);
        page.TypeValues();
        page.meter->SetFaults({c.fault});
        (page.operations.*c.operation)();
        ASSERT_EQ(page.host.Said().size(), 1u);
        EXPECT_EQ(page.host.Said()[0].substr(0, std::string(kBadReply).size()), kBadReply)
            << "a Set's message goes on with what was sent";
        EXPECT_EQ(page.Requests().size(), c.requestsSent) << "it went on after the bad reply";
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.AllButtonsEnabled());
        if (c.operation == &AdjustFactorOperations::UploadFactors) {
            EXPECT_EQ(page.host.Text(1027), "0.75") << "a bad reply changed an edit";
        }
    }
}

// A Set of given factors over frames writes the others back as the meter holds them: it reads
// them twice and writes only when both reads agree.
TEST_F(AdjustTest, GivenFactorsOverFramesAreWrittenOnlyWhenTwoReadsAgree) {
    // A sound "ON" frame (length byte and check sum) that holds other factors.
    wire::Bytes otherFrame(36, 0);
    otherFrame[0] = 'O';
    otherFrame[1] = 'N';
    otherFrame[2] = 36;
    wire::PutF32LE(otherFrame, 24, 1.5f);
    unsigned sum = 0;
    for (std::size_t i = 0; i < otherFrame.size(); ++i)
        sum += (i == 3 || i == 4) ? 0 : otherFrame[i];
    wire::PutU16BE(otherFrame, 3, static_cast<std::uint16_t>(sum));
    for (const bool readsAgree : {true, false}) {
        SCOPED_TRACE(readsAgree ? "reads agree" : "second read differs");
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::TwoLetterFrames);
        page.operations.UploadFactors();  // one search and one read: the next run's exchanges
        const auto before = static_cast<int>(page.meter->Requests().size());
        const int secondRead = before + (before - 1) + 1;
        if (!readsAgree) {
            page.meter->SetFaults({{FaultKind::Replace, "factor-get", secondRead, otherFrame}});
        }
        page.host.Type(ids::kFactorCw1310, "0.25");
        for (int id : {ids::kFactorBu1310, ids::kFactorCw1490, ids::kFactorCw1550}) {
            page.host.Type(id, "");
        }
        page.operations.SetGivenFactors();
        EXPECT_EQ(page.RequestsOfKind("factor-get"), readsAgree ? 4u : 3u);
        EXPECT_EQ(page.RequestsOfKind("factor-set"), readsAgree ? 1u : 0u);
        if (!readsAgree) {
            ASSERT_EQ(page.host.Said().size(), 1u);
            EXPECT_NE(page.host.Said()[0].find("read differently twice"), std::string::npos);
        }
    }
}

// The factors not given go back in the "CN" frame as the very bytes the meter sent, not as the
// page's two-decimal texts; the read-back then shows whether the given one was taken.
TEST_F(AdjustTest, GivenFactorsOverFramesSendTheOthersAsTheMetersOwnBytes) {
    wire::Bytes meterFrame(36, 0);
    meterFrame[0] = 'O';
    meterFrame[1] = 'N';
    meterFrame[2] = 36;
    wire::PutF32LE(meterFrame, 20, 0.125f);    // BU1310
    wire::PutF32LE(meterFrame, 24, 0.0833f);   // CW1490
    wire::PutF32LE(meterFrame, 28, -1.2345f);  // CW1550
    wire::PutF32LE(meterFrame, 32, 0.3f);      // CW1310
    frames::SealTwoLetterFrame(meterFrame);
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::TwoLetterFrames);
    // Every read answered with this frame, the read-back after the write too.
    page.meter->SetFaults({{FaultKind::Replace, "factor-get", 0, meterFrame}});
    page.host.Type(ids::kFactorCw1310, "0.25");
    for (int id : {ids::kFactorBu1310, ids::kFactorCw1490, ids::kFactorCw1550})
        page.host.Type(id, "");
    page.operations.SetGivenFactors();

    const auto requests = page.meter->Requests();
    const auto set = std::find_if(requests.begin(), requests.end(),
                                  [](const auto& r) { return r.kind == "factor-set"; });
    ASSERT_NE(set, requests.end());
    wire::Bytes expected(4);
    wire::PutF32LE(expected, 0, 0.25f);
    EXPECT_EQ(wire::Bytes(set->bytes.begin() + 20, set->bytes.begin() + 32),
              wire::Bytes(meterFrame.begin() + 20, meterFrame.begin() + 32));
    EXPECT_EQ(wire::Bytes(set->bytes.begin() + 32, set->bytes.begin() + 36), expected);
    // The question lists the meter's values just read; this meter still answers 0.3 after the
    // write: the Set says so instead of success.
    EXPECT_EQ(page.host.Questions(),
              std::vector<std::string>{std::string(adjust::kConfirmFactorSet) +
                                       "\n\nChanges against the meter's last reading:"
                                       "\nONU:1310nm(CW): 0.3 -> 0.25 dB"});
    EXPECT_EQ(page.host.Said(),
              std::vector<std::string>{"The meter did not take every factor: ONU:1310nm(CW) holds "
                                       "0.30, not 0.25. Please set it again."});
}

// The reply line is the number and nothing else; anything else is a bad reply, and the edit keeps
// what it held.
TEST_F(AdjustTest, UploadShowsTwoDecimalsOfWhatTheMeterSent) {
    const std::pair<std::string, std::string> cases[] = {
        {"0.257\n", "0.26"},
        {"\n", "typed"},  // no value
        {"-1.005\n", "-1.00"},
        {"  2\n", "2.00"},
        {"0.5\r\n", "0.50"},
        // A number with anything after it was damaged on the way ("0.2u7" from "0.257").
        {"-1.005junk\n", "typed"},
        {"0.2u7\n", "typed"},
        {"XX257\n", "typed"},
        {"error\n", "typed"},
        {"1e999\n", "typed"}};
    for (const auto& [reply, shown] : cases) {
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
        page.host.Type(1025, "typed");
        page.meter->SetFaults(
            {{FaultKind::Replace, "factor-get", 0, {reply.begin(), reply.end()}}});
        page.operations.UploadFactors();
        EXPECT_EQ(page.host.Text(1025), shown) << reply;
        EXPECT_EQ(page.host.Messages().empty(), shown != "typed") << reply;
    }
}

// No reply at all: the operation stops silently and leaves the port open; the next operation
// uses that port without searching again.
TEST_F(AdjustTest, SilentMeterStopsQuietlyAndTheNextOperationReusesThePort) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.meter->SetFaults({{FaultKind::Silence, "factor-get", 0, {}}});
    page.operations.UploadFactors();
    EXPECT_TRUE(page.host.Messages().empty());
    EXPECT_TRUE(page.AllButtonsEnabled());
    EXPECT_TRUE(page.link.IsOpen());
    EXPECT_EQ(page.Requests().size(), 1u);

    page.meter->SetFaults({});
    page.meter->ClearRequests();
    page.operations.UploadFactors();
    const auto requests = page.meter->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.front().kind, "probe") << "the port was searched for again";
    EXPECT_EQ(page.host.Text(1025), "0.26");
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(AdjustTest, NoMeterShowsTheConnectionMessage) {
    RecordingHost host;
    test::PortSetup ports({});
    CMeterLink link(DeviceType::RQ8C, PageKind::AdjustValue, ports.SysfsRoot());
    AdjustFactorOperations operations(DeviceType::RQ8C, link, host);
    operations.UploadFactors();
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kNoMeter});
    EXPECT_EQ(host.LastDetails(), "No serial port was found.");
    for (int id : kButtons) EXPECT_TRUE(host.Enabled(id));
}

// A typed value whose command would not fit the meter's 50-byte command is refused before the
// port search, naming the field as on screen; a value that just fits is sent whole.
TEST_F(AdjustTest, OverLongValueIsRefusedWithoutSending) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.TypeValues();
    page.host.Type(1027, std::string(24, '7'));
    page.operations.SetFactors();
    EXPECT_TRUE(page.meter->Requests().empty()) << "the port was searched first";
    ASSERT_EQ(page.host.Messages().size(), 1u);
    EXPECT_NE(page.host.Messages()[0].find("OLT:1490nm"), std::string::npos);
    EXPECT_NE(page.host.Messages()[0].find("23"), std::string::npos);
    EXPECT_FALSE(page.link.IsOpen());
    EXPECT_TRUE(page.AllButtonsEnabled());

    page.host.Type(1027, std::string(23, '7'));
    page.operations.SetFactors();
    EXPECT_EQ(page.Commands().at(2), "cal wave[CW1490] offset[" + std::string(23, '7') + "]\n");
    EXPECT_EQ(page.host.Messages().back(), "Set Successed !");
}

// A page that closes while its Set runs: the operation ends at the next wait and sends nothing
// more.
TEST_F(AdjustTest, CancelledSetSendsNothingMore) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text, true);
    page.TypeValues();
    std::stop_source closing;
    std::thread worker([&] {
        const PauseCancellation cancellation(closing.get_token());
        page.operations.SetFactors();
    });
    while (page.RequestsOfKind("factor-set") == 0) std::this_thread::yield();
    closing.request_stop();
    worker.join();
    EXPECT_EQ(page.RequestsOfKind("factor-set"), 1u);
    EXPECT_EQ(page.RequestsOfKind("factor-get"), 0u);
    EXPECT_TRUE(page.host.Said().empty());
    // The page closed: no message, but the operation knows what went (the command line says it).
    const std::string sent = page.operations.WriteSentSoFar();
    EXPECT_NE(sent.find("ONU:1310nm(CW)"), std::string::npos) << sent;
    EXPECT_TRUE(sent.ends_with("Not sent: ONU:1310nm, OLT:1490nm, VIDEO:1550nm.")) << sent;
    EXPECT_FLOAT_EQ(page.meter->Data().factors.at("BU1310"), 0.5f) << "the second value was sent";
}

TEST_F(AdjustTest, CommaLocaleChangesNoNumber) {
    test::CommaLocale german;
    ASSERT_TRUE(german.Active());
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::TwoLetterFrames);
    page.operations.UploadFactors();
    EXPECT_EQ(page.host.Text(1027), "-0.31");
    page.host.Type(1025, "1.5");
    page.operations.SetFactors();
    EXPECT_FLOAT_EQ(page.meter->Data().factors.at("CW1310"), 1.5f);
    EXPECT_FLOAT_EQ(page.meter->Data().factors.at("CW1490"), -0.31f);
    EXPECT_EQ(page.host.Text(1025), "1.50");
}

// One operation per family at the real waits, with the stand-in's line at the program's baud; a
// meter that sends its short text replies slowly, a byte per 30 ms, is still read whole.
TEST(AdjustRealTime, UploadAtRealWaits) {
    struct Case {
        Family family;
        std::vector<Fault> faults;
    };
    const Case cases[] = {{Family::Text, {}},
                          {Family::TwoLetterFrames, {}},
                          {Family::Text, {Fault{FaultKind::SlowDrip, "factor-get", 0, {}}}}};
    for (const auto& [family, faults] : cases) {
        MeterSim meter({Model::RQ8A, family, 12, 1, true, faults});
        test::PortSetup ports({meter.PortPath()});
        CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
        RecordingHost host;
        AdjustFactorOperations operations(DeviceType::RQ8A, link, host);
        operations.UploadFactors();
        EXPECT_EQ(host.Text(1025), "0.26");
        EXPECT_EQ(host.Text(1028), "1.50");
        EXPECT_TRUE(host.Messages().empty());
    }
}

}  // namespace
