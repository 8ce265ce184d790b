// The port search and the link every page operation shares, against scripted meters on
// pseudo-terminals: the probe frames, which reply each probe takes, the order ports are tried in,
// and a port kept open after the meter stopped answering.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "meter/portfinder.h"
#include "meter/vantrelcomm.h"
#include "factors/adjustfactors.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "thresholds/thresholdmodel.h"
#include "thresholds/thresholdoperations.h"
#include "resources/ids.h"
#include "rows.h"
#include "support/ptypair.h"

namespace {

using namespace tarvex;
using tarvex::rows::Bytes;
using tarvex::rows::Family;
using tarvex::rows::Hex;
using tarvex::rows::Strings;
using tarvex::rows::Text;
using tarvex::test::HeardRequest;
using tarvex::test::ScriptedMeter;

constexpr const char* kNoMeter = "Please check USB connection or state of meter!";

enum class Probe { AA40, AA79, TN };

std::string RunProbe(CPortFinder& finder, Probe probe) {
    switch (probe) {
        case Probe::AA40:
            return finder.ProbeAA40();
        case Probe::AA79:
            return finder.ProbeAA79();
        case Probe::TN:
            return finder.ProbeTN();
    }
    return {};
}

// ---- one port, one probe

struct ProbeRow {
    const char* id;
    Probe probe;
    const char* firstReply;   // to the probe (the two-letter one for TN); nullptr: silence
    const char* secondReply;  // to the text probe; nullptr: silence
    Strings written;          // every request the port receives, in order
    unsigned baud;
    bool accepted;
    bool textProtocol = false;
};

void PrintTo(const ProbeRow& row, std::ostream* out) { *out << row.id; }

const ProbeRow kProbeRows[] = {
    // 2.3-a: ProbeAA40, byte 5 = 00: accepted
    {"2.3-a case 1",
     Probe::AA40,
     "AA 20 00 00 00 00 + 34×00",
     nullptr,
     {"AA 20 00 08 02 01 + 34×00"},
     19200,
     true},
    // 2.3-a: an echo of the probe (byte 5 = 01): rejected
    {"2.3-a case 2",
     Probe::AA40,
     "AA 20 00 08 02 01 + 34×00",
     nullptr,
     {"AA 20 00 08 02 01 + 34×00"},
     19200,
     false},
    // 2.3-a: byte 1 not 20: rejected
    {"2.3-a case 3",
     Probe::AA40,
     "AA 21 00 00 00 00 + 34×00",
     nullptr,
     {"AA 20 00 08 02 01 + 34×00"},
     19200,
     false},
    // 2.3-b: ProbeAA79, byte 5 = AA: accepted
    {"2.3-b case 1",
     Probe::AA79,
     "AA 00 00 00 00 AA + 73×00",
     nullptr,
     {"AA AA + 77×00"},
     9600,
     true},
    // 2.3-b: an echo of the probe (byte 5 = 00): rejected
    {"2.3-b case 2", Probe::AA79, "AA AA + 77×00", nullptr, {"AA AA + 77×00"}, 9600, false},
    // 2.3-c: ProbeTN stage 1 answered "TN": two-letter frames, no text probe
    {"2.3-c",
     Probe::TN,
     "54 4E 03 00 A5",
     nullptr,
     {"54 4E 03 00 A5 00 00 00 00"},
     9600,
     true,
     false},
    // 2.3-d: stage 1 silent, the text probe answered "Pr": text commands
    {"2.3-d",
     Probe::TN,
     nullptr,
     "50 72",
     {"54 4E 03 00 A5 00 00 00 00", "2A 69 64 6E 0A 00"},
     9600,
     true,
     true},
};

// A meter that answers the AA and two-letter probes with `first` and the text probe with `second`.
tarvex::test::Answerer ProbeAnswers(const char* first, const char* second) {
    std::optional<Bytes> firstReply;
    std::optional<Bytes> secondReply;
    if (first) firstReply = Hex(first);
    if (second) secondReply = Hex(second);
    return [firstReply, secondReply](const Bytes& request) -> std::optional<Bytes> {
        return request == tarvex::rows::IdnProbe() ? secondReply : firstReply;
    };
}

class ProbeRows : public tarvex::rows::ExchangeTestWithParam<ProbeRow> {};

TEST_P(ProbeRows, ProbeWritesItsFrameAndJudgesTheReply) {
    const ProbeRow& row = GetParam();
    ScriptedMeter meter(ProbeAnswers(row.firstReply, row.secondReply));
    const tarvex::test::PortSetup ports({meter.PortPath()});
    CPortFinder finder(ports.SysfsRoot());

    EXPECT_EQ(RunProbe(finder, row.probe), row.accepted ? meter.PortPath() : "");
    const std::vector<HeardRequest> heard = meter.Heard();
    ASSERT_EQ(heard.size(), row.written.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(tarvex::rows::HexOf(heard[i].bytes), tarvex::rows::HexOf(Hex(row.written[i])))
            << "request " << i;
        EXPECT_EQ(heard[i].baud, row.baud) << "request " << i;
    }
    if (row.probe == Probe::TN) {
        EXPECT_EQ(finder.TextProtocol(), row.textProtocol);
    }
}

INSTANTIATE_TEST_SUITE_P(Probes, ProbeRows, ::testing::ValuesIn(kProbeRows),
                         tarvex::rows::RowName<ProbeRow>);

// ---- a page's Upload

// The Upload of a page, with the tables it fills, on `link`.
void PressUpload(PageKind page, DeviceType type, CMeterLink& link, IPageHost& host) {
    switch (page) {
        case PageKind::Threshold: {
            threshold::ThresholdTable table(type);
            table.InitRows();
            threshold::ThresholdOperations(type, link, host, {&table, [] { return 0; }, {}})
                .UploadThresholds();
            break;
        }
        case PageKind::OpticalPower: {
            power::PowerRecords records(type);
            power::PowerUpload(link, host, records).UploadRecords();
            break;
        }
        case PageKind::AdjustValue:
            adjust::AdjustFactorOperations(type, link, host).UploadFactors();
            break;
    }
}

int UploadButton(PageKind page) {
    switch (page) {
        case PageKind::Threshold:
            return ids::kThresholdUpload;
        case PageKind::OpticalPower:
            return ids::kPowerUpload;
        case PageKind::AdjustValue:
            return ids::kAdjustUpload;
    }
    return 0;
}

// ---- no meter behind three ports

struct SilentPortsRow {
    const char* id;
    PageKind page;
    DeviceType type;
};

void PrintTo(const SilentPortsRow& row, std::ostream* out) { *out << row.id; }

const SilentPortsRow kSilentPortsRows[] = {
    // 2.3-e: no meter, three ports: each port twice (once per stage), then the no-meter message
    {"2.3-e threshold RQ8A", PageKind::Threshold, DeviceType::RQ8A},
    {"2.3-e power RQ8C", PageKind::OpticalPower, DeviceType::RQ8C},
    {"2.3-e adjust RQ8A", PageKind::AdjustValue, DeviceType::RQ8A},
};

class SilentPortsRows : public tarvex::rows::ExchangeTestWithParam<SilentPortsRow> {};

TEST_P(SilentPortsRows, EveryPortIsTriedInBothStagesThenTheOperatorIsTold) {
    const SilentPortsRow& row = GetParam();
    std::mutex mutex;
    std::vector<std::pair<int, Bytes>> heard;  // (port, request), in the order they came
    std::vector<std::unique_ptr<ScriptedMeter>> meters;
    std::vector<std::string> paths;
    for (int port = 0; port < 3; ++port) {
        meters.push_back(std::make_unique<ScriptedMeter>(
            [&mutex, &heard, port](const Bytes& request) -> std::optional<Bytes> {
                const std::lock_guard lock(mutex);
                heard.emplace_back(port, request);
                return std::nullopt;
            }));
        paths.push_back(meters.back()->PortPath());
    }
    const tarvex::test::PortSetup ports(paths);
    CMeterLink link(row.type, row.page, ports.SysfsRoot());
    tarvex::test::RecordingHost host;
    PressUpload(row.page, row.type, link, host);

    const Bytes tn = Hex("54 4E 03 00 A5 00 00 00 00");
    const Bytes idn = Hex("2A 69 64 6E 0A 00");
    const std::vector<std::pair<int, Bytes>> expected{{0, tn},  {1, tn},  {2, tn},
                                                      {0, idn}, {1, idn}, {2, idn}};
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(heard, expected);
    }
    EXPECT_EQ(host.Messages(), Strings{kNoMeter});
    EXPECT_TRUE(host.Enabled(UploadButton(row.page)));
}

INSTANTIATE_TEST_SUITE_P(NoMeter, SilentPortsRows, ::testing::ValuesIn(kSilentPortsRows),
                         tarvex::rows::RowName<SilentPortsRow>);

// ---- the family the probe answer selects

struct FamilyRow {
    const char* id;
    Family family;
    bool textProtocol;
    const char* firstCommand;  // the Threshold Upload's first request after the probes
};

void PrintTo(const FamilyRow& row, std::ostream* out) { *out << row.id; }

const FamilyRow kFamilyRows[] = {
    // 2.3-f (a): "Pr" to the text probe: text commands
    {"2.3-f text", Family::Text, true,
     "67 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 0A + 18×00"},
    // 2.3-f (b): "TN" to the two-letter probe: two-letter frames, the text probe never sent
    {"2.3-f two-letter", Family::TwoLetter, false, "50 30 14 00 94 + 35×00"},
};

class FamilyRows : public tarvex::rows::ExchangeTestWithParam<FamilyRow> {};

TEST_P(FamilyRows, ProbeAnswerSelectsTheCommandFamily) {
    const FamilyRow& row = GetParam();
    tarvex::rows::ScriptedLine line(DeviceType::RQ8A, row.family, PageKind::Threshold, {});
    PressUpload(PageKind::Threshold, DeviceType::RQ8A, line.link, line.host);

    EXPECT_EQ(line.link.TextProtocol(), row.textProtocol);
    const std::vector<Bytes> requests = line.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(tarvex::rows::HexOf(requests.front()), tarvex::rows::HexOf(Hex(row.firstCommand)));
    if (!row.textProtocol) {
        for (const HeardRequest& heard : line.Heard()) {
            EXPECT_NE(heard.bytes, tarvex::rows::IdnProbe());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyRows, ::testing::ValuesIn(kFamilyRows),
                         tarvex::rows::RowName<FamilyRow>);

// ---- a port another program holds

struct HeldPortRow {
    const char* id;
    Probe probe;
    DeviceType type;
    Family family;
};

void PrintTo(const HeldPortRow& row, std::ostream* out) { *out << row.id; }

const HeldPortRow kHeldPortRows[] = {
    // 2.3-g: the port held by another program is passed over, whichever probe
    {"2.3-g AA40", Probe::AA40, DeviceType::RQ7A, Family::AaFrames},
    {"2.3-g AA79", Probe::AA79, DeviceType::RV7B, Family::AaFrames},
    {"2.3-g TN", Probe::TN, DeviceType::RQ8A, Family::TwoLetter},
    {"2.3-g TN text", Probe::TN, DeviceType::RQ8C, Family::Text},
};

class HeldPortRows : public tarvex::rows::ExchangeTestWithParam<HeldPortRow> {};

TEST_P(HeldPortRows, SearchMovesOnToTheMetersPort) {
    const HeldPortRow& row = GetParam();
    tarvex::test::PtyPair held;
    CVantrelComm otherProgram;
    ASSERT_GE(otherProgram.OpenPort(held.SlavePath(), 9600), 0);
    const DeviceType type = row.type;
    const Family family = row.family;
    ScriptedMeter meter([type, family](const Bytes& request) {
        return tarvex::rows::ProbeAnswer(type, family, request);
    });
    const tarvex::test::PortSetup ports({held.SlavePath(), meter.PortPath()});
    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(RunProbe(finder, row.probe), meter.PortPath());
}

INSTANTIATE_TEST_SUITE_P(HeldPorts, HeldPortRows, ::testing::ValuesIn(kHeldPortRows),
                         tarvex::rows::RowName<HeldPortRow>);

// ---- a send that got no reply leaves the port open for the next operation

struct KeptPortRow {
    const char* id;
    PageKind page;
    DeviceType type;
    Family family;
    const char* firstCommand;  // the operation's own first request
    Bytes reply;               // the meter's reply to every request, once it answers
};

void PrintTo(const KeptPortRow& row, std::ostream* out) { *out << row.id; }

const KeptPortRow kKeptPortRows[] = {
    // 2.3-h: a silent first exchange, then the same operation again: no port search
    {"2.3-h threshold RQ7A", PageKind::Threshold, DeviceType::RQ7A, Family::AaFrames,
     "AA 06 00 + 37×00",
     Hex("55 06 00 00 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 "
         "B7 D1 38 6F 12 83 3A 0A D7 23 3C")},
    {"2.3-h threshold RV7B", PageKind::Threshold, DeviceType::RV7B, Family::AaFrames,
     "AA 40 00 + 76×00", Hex("AA 40 00 00 00 + 74×00")},
    {"2.3-h threshold RQ8A frames", PageKind::Threshold, DeviceType::RQ8A, Family::TwoLetter,
     "50 30 14 00 94 + 35×00",
     Hex("50 30 00 00 00 50 6F 6E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 C1 00 00 A0 C1 00 "
         "00 F0 C1 00 00 30 C1 00 00 A8 C1 00 00 F8 C1 00 00 40 C1 00 00 B0 C1 00 00 00 C2")},
    {"2.3-h threshold RQ8A text", PageKind::Threshold, DeviceType::RQ8A, Family::Text,
     "67 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 0A + 18×00",
     Text("-10.00,-20.00,-30.00\n")},
    {"2.3-h power RQ7A", PageKind::OpticalPower, DeviceType::RQ7A, Family::AaFrames,
     "AA 20 FE 07 02 + 35×00", Hex("AA 20 + 6×00 + 00 00 + 30×00")},
    {"2.3-h adjust RQ8C text", PageKind::AdjustValue, DeviceType::RQ8C, Family::Text,
     "67 65 74 20 77 61 76 65 5B 43 57 31 32 37 30 5D 20 6F 66 66 73 65 74 0A + 26×00",
     Text("0.00\n")},
};

class KeptPortRows : public tarvex::rows::ExchangeTestWithParam<KeptPortRow> {};

TEST_P(KeptPortRows, NextOperationUsesThePortStillOpen) {
    const KeptPortRow& row = GetParam();
    std::atomic<bool> answering{false};
    const DeviceType type = row.type;
    const Family family = row.family;
    const Bytes reply = row.reply;
    ScriptedMeter meter([&answering, type, family, reply](const Bytes& request) {
        if (tarvex::rows::IsProbe(request)) return tarvex::rows::ProbeAnswer(type, family, request);
        return answering ? std::optional<Bytes>(reply) : std::nullopt;
    });
    const tarvex::test::PortSetup ports({meter.PortPath()});
    CMeterLink link(row.type, row.page, ports.SysfsRoot());
    tarvex::test::RecordingHost host;

    PressUpload(row.page, row.type, link, host);
    EXPECT_EQ(host.Messages(), Strings{}) << "no message at all";
    EXPECT_TRUE(host.Enabled(UploadButton(row.page)));
    EXPECT_TRUE(link.IsOpen());

    const std::size_t before = meter.Heard().size();
    answering = true;
    PressUpload(row.page, row.type, link, host);
    const std::vector<HeardRequest> heard = meter.Heard();
    ASSERT_GT(heard.size(), before);
    EXPECT_EQ(tarvex::rows::HexOf(heard[before].bytes), tarvex::rows::HexOf(Hex(row.firstCommand)));
    for (std::size_t i = before; i < heard.size(); ++i) {
        EXPECT_FALSE(tarvex::rows::IsProbe(heard[i].bytes)) << "request " << i << " is a probe";
    }
}

INSTANTIATE_TEST_SUITE_P(KeptPorts, KeptPortRows, ::testing::ValuesIn(kKeptPortRows),
                         tarvex::rows::RowName<KeptPortRow>);

}  // namespace
