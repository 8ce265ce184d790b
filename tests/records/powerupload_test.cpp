// Upload of the stored power records, end to end against the meter stand-in, per wire variant.
#include "records/powerupload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "meter/meterlink.h"
#include "meter/pause.h"
#include "records/powercsv.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::RecordingHost;
using Strings = std::vector<std::string>;

constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";
constexpr int kUpload = ids::kPowerUpload;
constexpr int kProgress = ids::kPowerProgress;
constexpr int kStatus = ids::kPowerStatus;

struct Meter {
    DeviceType type;
    Model model;
    Family family;
};
constexpr Meter kRq7a{DeviceType::RQ7A, Model::RQ7A, Family::AaFrames};
constexpr Meter kRq8aText{DeviceType::RQ8A, Model::RQ8A, Family::Text};
constexpr Meter kRq8cText{DeviceType::RQ8C, Model::RQ8C, Family::Text};
constexpr Meter kRq8aFrames{DeviceType::RQ8A, Model::RQ8A, Family::TwoLetterFrames};
constexpr Meter kRq8cFrames{DeviceType::RQ8C, Model::RQ8C, Family::TwoLetterFrames};
constexpr Meter kRv7b{DeviceType::RV7B, Model::RV7B, Family::AaFrames};

// One Optical Power page's link, host, tables and upload on a stand-in meter at line rate.
class PowerFixture {
  public:
    PowerFixture(Meter m, int records, int rows = kGridRows, std::vector<Fault> faults = {})
        : meter(std::make_unique<MeterSim>(
              sim::SimOptions{m.model, m.family, records, 1, true, std::move(faults)})),
          ports(std::make_unique<test::PortSetup>(Strings{meter->PortPath()})),
          link(m.type, PageKind::OpticalPower, ports->SysfsRoot()),
          table(m.type, rows),
          upload(link, host, table) {}

    // Plugs in another meter in place of the first (a new device node).
    void Replug(Meter m, int records) {
        ports.reset();
        meter = std::make_unique<MeterSim>(
            sim::SimOptions{m.model, m.family, records, 1, true, {}});
        ports = std::make_unique<test::PortSetup>(Strings{meter->PortPath()});
    }

    std::vector<sim::ReceivedRequest> Requests() const {
        std::vector<sim::ReceivedRequest> requests;
        for (const auto& request : meter->Requests()) {
            if (request.kind != "probe") requests.push_back(request);
        }
        return requests;
    }
    Strings Kinds() const {
        Strings kinds;
        for (const auto& request : Requests()) kinds.push_back(request.kind);
        return kinds;
    }
    Strings Commands() const {
        Strings commands;
        for (const auto& request : Requests()) {
            const std::string text(request.bytes.begin(), request.bytes.end());
            commands.push_back(text.substr(0, text.find('\0')));
        }
        return commands;
    }
    bool Probed() const {
        const auto requests = meter->Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.kind == "probe"; });
    }
    Strings Row(int row) const {
        Strings cells;
        for (int col = 0; col < table.ColumnCount(); ++col) cells.push_back(table.CellText(col, row));
        return cells;
    }
    bool RowEmpty(int row) const {
        const Strings cells = Row(row);
        return std::all_of(cells.begin() + 1, cells.end(), [](const auto& c) { return c.empty(); });
    }
    // The progress events, in order.
    Strings ProgressEvents() const {
        Strings events;
        for (const auto& event : host.Events()) {
            if (event.find(" 1014") != std::string::npos) events.push_back(event);
        }
        return events;
    }

    std::unique_ptr<MeterSim> meter;
    std::unique_ptr<test::PortSetup> ports;
    CMeterLink link;
    RecordingHost host;
    PowerRecords table;
    PowerUpload upload;
};

// Half the link time: the port search's wait must still cover a 79-byte probe and its reply
// at 9600 baud, since the stand-in delivers at line rate.
constexpr double kLineRateScale = 0.5;

class PowerUploadTest : public ::testing::Test {
  protected:
    void SetUp() override { SetPauseScaleForTests(kLineRateScale); }
    void TearDown() override { SetPauseScaleForTests(1.0); }
};

// ---- every variant reads every record, in order, and ends with the success message

// For the window's status line: the meter found (a pseudo-terminal tells no identity), then the
// records with a reply so far, unreadable ones among them (text: exchanges 0-1 the probes, 2
// the count, then the records).
TEST_F(PowerUploadTest, TheUploadTellsItsMeterAndHowFarItHasCome) {
    const std::string garbled = "garbled\n";
    PowerFixture page(kRq8aText, 3, kGridRows,
                      {Fault{FaultKind::Replace, "record", 4, {garbled.begin(), garbled.end()}}});
    page.upload.UploadRecords();
    EXPECT_EQ(page.host.Connections(), Strings{page.meter->PortPath() + " none"});
    EXPECT_EQ(page.host.Steps(), (Strings{"reading 0/3 records", "reading 1/3 records",
                                          "reading 2/3 records", "reading 3/3 records"}));
    EXPECT_EQ(page.table.UnreadableCount(), 2);
}

TEST_F(PowerUploadTest, SlotRecordsReadTheIndexThenTheSlotsInRecordNumberOrder) {
    PowerFixture page(kRq7a, 8);
    page.upload.UploadRecords();

    const auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 1u + 60u + 8u);
    EXPECT_EQ(requests[0].bytes, (std::vector<std::uint8_t>{0xAA, 0x20, 0xFE, 0x07, 0x02,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (int k = 0; k < 60; ++k) {
        const auto& bytes = requests[1 + k].bytes;
        ASSERT_EQ(bytes.size(), 40u);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5),
                  (std::vector<std::uint8_t>{0xAA, 0x23, std::uint8_t(30 * k),
                                             std::uint8_t((30 * k) >> 8), 0x02}));
    }
    // The slots, mapped back through the meter's own index, hold records 0, 1, 2, ... in turn.
    const auto index = page.meter->Data().slotIndex;
    for (int r = 0; r < 8; ++r) {
        const auto& bytes = requests[61 + r].bytes;
        EXPECT_EQ(bytes[1], 0x20);
        EXPECT_EQ(bytes[4], 0x20);
        const int slot = ((bytes[2] | bytes[3] << 8) - 2048) / 32;
        EXPECT_EQ(index.at(slot), r) << "slot request " << r;
    }
    EXPECT_EQ(page.Row(0), (Strings{"1", "-", "LO", "CW", "-", "-20.00dBm", "-", "HI"}));
    EXPECT_EQ(page.Row(1), (Strings{"2", "-10.00dBm", "-10.00dB", "Burst", "-10.00dBm",
                                    "-20.00dB", "-10.00dBm", "30.00dB"}));
    EXPECT_EQ(page.Row(5)[2], "") << "unknown pulse: no 1310 power";
    EXPECT_EQ(page.table.RecordCount(), 8);
    EXPECT_EQ(page.ProgressEvents().front(), "range 1014 0 8");
    EXPECT_EQ(page.host.Progress(kProgress), 8);
    EXPECT_FALSE(page.host.Visible(kProgress));
    EXPECT_FALSE(page.host.Visible(kStatus));
    const Strings events = page.host.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "text 1022 Data preparing\u2026\u2026"),
              events.end());
    EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
    EXPECT_TRUE(page.host.Enabled(kUpload));
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(PowerUploadTest, TextCommandsAskForEachRecordFromOne) {
    struct Case {
        Meter meter;
        int records;
        std::vector<std::pair<int, Strings>> rows;
    };
    const Case cases[] = {
        {kRq8aText, 3,
         {{0, {"1", "-", "-12.34dbm", "-10.00dbm", "1.50db", "-", "-20.00dbm", ""}},
          {1, {"2", "-", "HI", "-", "-", "-", "LOW", ""}},
          {2, {"3", "-", "10.00dbm", "-", "LOW", "-", "-", ""}}}},
        {kRq8cText, 4,
         {{3, {"4", "-", "-8.00dbm", "-", "-", "-", "-", "-", "-", "-10.00dbm", "2.00db", ""}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.meter.type));
        PowerFixture page(c.meter, c.records);
        page.upload.UploadRecords();
        Strings expected{"get history\n"};
        for (int i = 1; i <= c.records; ++i) {
            expected.push_back("get history[" + std::to_string(i) + "]\n");
        }
        EXPECT_EQ(page.Commands(), expected);
        for (const auto& request : page.Requests()) EXPECT_EQ(request.bytes.size(), 120u);
        for (const auto& [row, cells] : c.rows) EXPECT_EQ(page.Row(row), cells) << row;
        EXPECT_EQ(page.table.RecordCount(), c.records);
        EXPECT_EQ(page.ProgressEvents().front(), "pos 1014 0");
        EXPECT_EQ(page.host.Progress(kProgress), 100);
        EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
        EXPECT_FALSE(page.link.IsOpen());
    }
}

TEST_F(PowerUploadTest, TwoLetterFramesAskOnceForCountAndLimitsThenEachRecord) {
    const std::pair<Meter, std::vector<std::pair<int, Strings>>> cases[] = {
        {kRq8aFrames,
         {{0, {"1", "-10.00 dBm", "High", "-10.00 dBm", "-2.25 dB", "-10.00 dBm", "0.00 dB", ""}},
          {2, {"3", "-", "High", "-", "Low", "-", "High", ""}}}},
        {kRq8cFrames,
         {{1, {"2", "", "", "-", "-12.34 dBm", "-", "-20.50 dBm", "-", "-30.00 dBm", "", "", ""}}}},
    };
    for (const auto& [meter, rows] : cases) {
        SCOPED_TRACE(static_cast<int>(meter.type));
        PowerFixture page(meter, 4);
        page.upload.UploadRecords();
        EXPECT_EQ(page.Kinds(), (Strings{"count", "limits", "record", "record", "record", "record"}));
        EXPECT_EQ(page.Requests()[0].bytes,
                  (std::vector<std::uint8_t>{0x53, 0x4E, 0x14, 0x00, 0xB5, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0}));
        const auto requests = page.Requests();
        EXPECT_EQ(std::vector<std::uint8_t>(requests[1].bytes.begin(), requests[1].bytes.begin() + 5),
                  (std::vector<std::uint8_t>{0x47, 0x4E, 0x14, 0x00, 0xA9}));
        EXPECT_EQ(std::vector<std::uint8_t>(requests[2].bytes.begin(), requests[2].bytes.begin() + 5),
                  (std::vector<std::uint8_t>{0x44, 0x4E, 0x14, 0x00, 0xA6}));
        for (const auto& [row, cells] : rows) EXPECT_EQ(page.Row(row), cells) << row;
        // Four records: after record t the bar shows t of four, so it stops at 75.
        EXPECT_EQ(page.ProgressEvents(),
                  (Strings{"pos 1014 0", "range 1014 0 100", "pos 1014 0", "show 1014",
                           "pos 1014 0", "pos 1014 25", "pos 1014 50", "pos 1014 75",
                           "hide 1014"}));
        EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
        EXPECT_FALSE(page.link.IsOpen());
    }
}

TEST_F(PowerUploadTest, QRecordsAskByIndexAndSkipRepliesWithoutTheirLead) {
    PowerFixture page(kRv7b, 9);
    page.upload.UploadRecords();
    const auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 10u);
    std::vector<std::uint8_t> countRequest(79, 0);
    countRequest[0] = 0xAA;
    countRequest[1] = 0x50;
    EXPECT_EQ(requests[0].bytes, countRequest);
    for (int e = 0; e < 9; ++e) {
        const auto& bytes = requests[1 + e].bytes;
        ASSERT_EQ(bytes.size(), 79u);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
                  (std::vector<std::uint8_t>{0xAA, 0x51, 0x00, std::uint8_t(e)}));
    }
    const Strings zeros(12, "0");
    auto row = [&](int r) {
        const Strings cells = page.Row(r);
        return Strings(cells.begin() + 1, cells.end() - 1);
    };
    EXPECT_EQ(row(0)[1], "0.50 uw");
    EXPECT_EQ(row(1)[3], "0.00 mw");
    EXPECT_EQ(row(3)[6], "-10.00 dbm");
    EXPECT_EQ(row(3)[7], "-10.00 db");
    EXPECT_EQ(row(7), zeros) << "code 2: zeros in all twelve cells";
    EXPECT_TRUE(page.RowEmpty(8)) << "unit 3: nothing written";
    EXPECT_TRUE(page.ProgressEvents() == Strings{"hide 1014"}) << "no progress bar on RV7B";
    EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
    EXPECT_FALSE(page.link.IsOpen());
}

// A "Q" reply without its lead skips that record and the upload goes on.
// A meter whose binary replies end with the last byte the decoding reads (the rest of the frame
// never comes) uploads the same records as one that sends whole frames.
TEST_F(PowerUploadTest, FramesEndingAtTheirLastFieldUploadTheSameRecords) {
    auto cut = [](const char* kind, std::size_t keep) {
        return Fault{FaultKind::CutShort, kind, 0, {}, 0, keep};
    };
    struct Case {
        const char* name;
        Meter meter;
        std::vector<Fault> faults;
    };
    const Case cases[] = {
        // count at bytes 8-9, index and slot payloads at 8-37
        {"RQ7A slot records", kRq7a, {cut("count", 10), cut("index", 38), cut("slot", 38)}},
        // count at 20-21, limits at 20-43, a record's floats at 24-47
        {"RQ8A frames", kRq8aFrames, {cut("count", 22), cut("limits", 44), cut("record", 48)}},
        {"RQ8C frames", kRq8cFrames, {cut("count", 22), cut("limits", 44), cut("record", 48)}},
        // count at 5-6, a record's last float at 25-28
        {"RV7B", kRv7b, {cut("count", 7), cut("record", 29)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerFixture whole(c.meter, 14);
        whole.upload.UploadRecords();
        PowerFixture cutShort(c.meter, 14, kGridRows, c.faults);
        cutShort.upload.UploadRecords();
        EXPECT_EQ(cutShort.host.Messages(), Strings{kUploadFinished});
        ASSERT_EQ(cutShort.table.RecordCount(), 14);
        for (int r = 0; r < 14; ++r) EXPECT_EQ(cutShort.Row(r), whole.Row(r)) << r;
    }
}

// A "Q" reply without its lead holds no record: skipped, shown as unreadable, and the ending
// names the records that could not be read.
TEST_F(PowerUploadTest, QReplyWithoutLeadIsSkippedAndCounted) {
    PowerFixture page(kRv7b, 3, kGridRows, {{FaultKind::WrongLead, "record", 0, {}}});
    page.upload.UploadRecords();
    EXPECT_EQ(page.Kinds(), (Strings{"count", "record", "record", "record"}));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(page.table.PowerText(r, 0), "unreadable") << r;
    EXPECT_EQ(page.host.Messages(),
              Strings{"Uploaded 0 records. 3 records could not be read: No. 1-3."});
}

// ---- count 0

TEST_F(PowerUploadTest, CountZeroPerVariant) {
    struct Case {
        Meter meter;
        Strings kinds;
        const char* message;
        bool portKept;
    };
    const Case cases[] = {
        {kRq7a, {"count"}, "No Data", true},
        {kRq8aFrames, {"count"}, "No data", true},
        {kRq8aText, {"count"}, kUploadFinished, false},
        {kRv7b, {"count"}, kUploadFinished, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.meter.type) * 10 + static_cast<int>(c.meter.family));
        PowerFixture page(c.meter, 0);
        page.upload.UploadRecords();
        EXPECT_EQ(page.Kinds(), c.kinds);
        EXPECT_EQ(page.host.Messages(), Strings{c.message});
        EXPECT_EQ(page.link.IsOpen(), c.portKept);
        EXPECT_EQ(page.table.RecordCount(), 0);
        EXPECT_TRUE(page.host.Enabled(kUpload));
        EXPECT_FALSE(page.host.Visible(kProgress));
        if (!c.portKept) continue;
        // The port kept open serves this page's next upload without a new search.
        page.meter->ClearRequests();
        page.upload.UploadRecords();
        EXPECT_FALSE(page.Probed());
        EXPECT_EQ(page.Kinds(), c.kinds);
    }
}

// ---- replies that fail their check

// The first 20 bytes of an RV7B "Q" reply: AA 51, then zeros.
sim::Bytes QCutShort() {
    sim::Bytes reply(20, 0);
    reply[0] = 0xAA;
    reply[1] = 0x51;
    return reply;
}

// A count or limits reply that fails its check leaves nothing to read by: the upload stops.
TEST_F(PowerUploadTest, BadCountOrLimitsStopTheUpload) {
    auto text = [](const char* reply) { return sim::Bytes(reply, reply + std::strlen(reply)); };
    struct Case {
        const char* name;
        Meter meter;
        Fault fault;
        std::size_t requests;
        int rowsKept;
    };
    // Exchanges count from 0 over the meter's requests: frames 0 the probe, 1 "SN", 2 "GN", then
    // the records; text 0-1 the probes, 2 the count, then the records; RV7B 0 the probe, 1 "P".
    const Case cases[] = {
        {"SX instead of SN", kRq8aFrames, {FaultKind::Replace, "count", 0, text("SX")}, 1, 0},
        {"limits with the wrong letter", kRq8aFrames, {FaultKind::WrongLead, "limits", 0, {}}, 2, 0},
        {"limits with a wrong check sum", kRq8aFrames, {FaultKind::WrongCheckSum, "limits", 0, {}},
         2, 0},
        {"count that lost a byte", kRq8aFrames, {FaultKind::LoseByte, "count", 0, {}, 0, 0, 21}, 1,
         0},
        {"count without a dot", kRq8aText, {FaultKind::Replace, "count", 0, text("3\n")}, 1, 0},
        {"count without a line feed", kRq8aText, {FaultKind::NoLineFeed, "count", 0, {}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerFixture page(c.meter, 4, kGridRows, {c.fault});
        page.upload.UploadRecords();
        EXPECT_EQ(page.host.Messages(), Strings{kBadReply});
        EXPECT_EQ(page.Requests().size(), c.requests) << "it went on after the bad reply";
        for (int r = 0; r < 4; ++r) EXPECT_EQ(page.RowEmpty(r), r >= c.rowsKept) << r;
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.host.Enabled(kUpload));
        EXPECT_FALSE(page.host.Visible(kProgress));
    }
}

// A record whose reply is bad (cut short, damaged on the line, not a record) costs only itself:
// it is shown as unreadable, the upload goes on to the last record, and its ending names every
// record that could not be read. Here every record from the third (RV7B: the fourth) on is hit.
TEST_F(PowerUploadTest, BadRecordRepliesAreSkippedNamedAndTheUploadGoesOn) {
    struct Case {
        const char* name;
        Meter meter;
        Fault fault;
        int rowsRead;
    };
    // Exchanges count from 0 over the meter's requests: RQ7A 0 the probe, 1 the count, 2-61 the
    // index, then the slots; frames 0 the probe, 1 "SN", 2 "GN", then the records; text 0-1 the
    // probes, 2 the count, then the records; RV7B 0 the probe, 1 "P".
    const Case cases[] = {
        {"third slot with a wrong lead", kRq7a, {FaultKind::WrongLead, "slot", 64, {}}, 2},
        {"third slot lost a byte", kRq7a, {FaultKind::LoseByte, "slot", 64, {}, 0, 0, 12}, 2},
        {"third DN cut short", kRq8aFrames, {FaultKind::Truncate, "record", 5, {}}, 2},
        {"third DN with a wrong check sum", kRq8aFrames, {FaultKind::WrongCheckSum, "record", 5, {}},
         2},
        {"third DN with a flipped bit", kRq8cFrames, {FaultKind::FlipBit, "record", 5, {}, 0, 0, 31},
         2},
        {"third record without a line feed", kRq8aText, {FaultKind::NoLineFeed, "record", 5, {}},
         2},
        {"third record garbled", kRq8aText, {FaultKind::FlipBit, "record", 5, {}, 0, 0, 1}, 2},
        // A "Q" reply is complete with its last float (bytes 25-28); this one ends at byte 19.
        {"fourth Q cut short", kRv7b, {FaultKind::Replace, "record", 5, QCutShort()}, 3},
        {"fourth Q lost a byte", kRv7b, {FaultKind::LoseByte, "record", 5, {}, 0, 0, 40}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerFixture page(c.meter, 4, kGridRows, {c.fault});
        page.upload.UploadRecords();
        const std::string unreadable = c.rowsRead == 2 ? "2 records could not be read: No. 3-4."
                                                       : "1 record could not be read: No. 4.";
        const std::string ending =
            "Uploaded " + std::to_string(c.rowsRead) + " records. " + unreadable;
        EXPECT_EQ(page.host.Messages(), Strings{ending});
        // The status line and the file say it too, until the next upload.
        EXPECT_TRUE(page.host.Visible(kStatus));
        EXPECT_EQ(page.host.Text(kStatus), ending);
        EXPECT_NE(PowerCsv(page.table, "ACME", "Jo", "Site 4").find("NOTE,Site 4 " + ending),
                  std::string::npos);
        EXPECT_EQ(page.table.RecordCount(), 4);
        for (int r = 0; r < 4; ++r) {
            EXPECT_FALSE(page.RowEmpty(r)) << r;
            EXPECT_EQ(page.table.PowerText(r, 0) == "unreadable", r >= c.rowsRead) << r;
        }
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.host.Enabled(kUpload));
        EXPECT_FALSE(page.host.Visible(kProgress));
    }
}

// A whole 40-byte memory reply that begins AA `command`.
sim::Bytes FrameWithLead(std::uint8_t command) {
    sim::Bytes frame(40, 0);
    frame[0] = 0xAA;
    frame[1] = command;
    return frame;
}

// An index reply that is not whole with its lead, or a slot that gets no reply, interrupts the
// upload: the records read so far stay, and the status line asks for another upload.
TEST_F(PowerUploadTest, SlotRecordsInterrupted) {
    struct Case {
        const char* name;
        Fault fault;
        int rowsKept;
    };
    // Exchanges: 0 the probe, 1 the count, 2-61 the index, then the slots.
    const Case cases[] = {
        {"index lead AA 24", {FaultKind::Replace, "index", 0, FrameWithLead(0x24)}, 0},
        {"index block cut short", {FaultKind::Truncate, "index", 30, {}}, 0},
        {"index block silent", {FaultKind::Silence, "index", 0, {}}, 0},
        {"index block lost a byte", {FaultKind::LoseByte, "index", 30, {}, 0, 0, 20}, 0},
        {"third slot silent", {FaultKind::Silence, "slot", 64, {}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerFixture page(kRq7a, 4, kGridRows, {c.fault});
        page.upload.UploadRecords();
        EXPECT_EQ(page.host.Messages(), Strings{kBadReply});
        for (int r = 0; r < 4; ++r) EXPECT_EQ(page.RowEmpty(r), r >= c.rowsKept) << r;
        EXPECT_EQ(page.host.Text(kStatus), kDataInterrupted);
        EXPECT_TRUE(page.host.Visible(kStatus));
        EXPECT_FALSE(page.host.Visible(kProgress));
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.host.Enabled(kUpload));
        if (&c != &cases[0]) continue;

        // The next upload starts with the status line hidden.
        page.meter->SetFaults({});
        page.upload.UploadRecords();
        EXPECT_FALSE(page.host.Visible(kStatus));
        EXPECT_EQ(page.host.Messages().back(), kUploadFinished);
    }
}

// ---- more records than the page holds

TEST_F(PowerUploadTest, CountsBeyondTheCapacityReadOnlyWhatFits) {
    struct Case {
        Meter meter;
        int records;
        int rows;
        std::size_t requests;
    };
    const Case cases[] = {
        {kRq7a, 5, 3, 1 + 60 + 3},
        {kRq8aText, 5, 3, 1 + 3},
        {kRq8cFrames, 5, 3, 2 + 3},
        {kRv7b, 5, 3, 1 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.meter.type) * 10 + static_cast<int>(c.meter.family));
        PowerFixture page(c.meter, c.records, c.rows);
        page.upload.UploadRecords();
        EXPECT_EQ(page.Requests().size(), c.requests);
        EXPECT_EQ(page.table.RecordCount(), c.rows);
        for (int r = 0; r < c.rows; ++r) EXPECT_FALSE(page.RowEmpty(r)) << r;
        ASSERT_EQ(page.host.Messages().size(), 1u);
        EXPECT_EQ(page.host.Messages()[0],
                  "Uploaded 3 records. The meter holds 5: the other 2 do not fit on this page and "
                  "were not read.");
    }
}

// RQ7A slots hold 900 records at most; a count above that reads the 900.
TEST_F(PowerUploadTest, SlotCountAboveNineHundredKeepsNineHundred) {
    sim::Bytes count = FrameWithLead(0x20);
    count[8] = 0xE8;  // 1000
    count[9] = 0x03;
    PowerFixture page(kRq7a, 2, kGridRows, {{FaultKind::Replace, "count", 0, count}});
    page.upload.UploadRecords();
    EXPECT_EQ(page.table.RecordCount(), 900);
    EXPECT_EQ(page.Requests().size(), 1u + 60u + 2u) << "only the slots the index names";
    EXPECT_EQ(page.ProgressEvents().front(), "range 1014 0 900");
    EXPECT_EQ(page.host.Progress(kProgress), 900);
    EXPECT_EQ(page.host.Messages(),
              Strings{"Uploaded 900 records. The meter holds 1000: the other 100 do not fit on "
                      "this page and were not read."});
}

// ---- the meter unplugged mid-upload, then plugged in again

TEST_F(PowerUploadTest, UnplugMidUploadKeepsRowsAndTheNextPressSearchesAgain) {
    struct Case {
        Meter meter;
        Fault fault;
        int rowsKept;
    };
    const Case cases[] = {
        {kRq7a, {FaultKind::Unplug, "slot", 64, {}}, 2},
        {kRq8aText, {FaultKind::Unplug, "record", 5, {}}, 2},
        {kRq8cFrames, {FaultKind::Unplug, "record", 5, {}}, 2},
        {kRv7b, {FaultKind::Unplug, "record", 5, {}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.meter.type) * 10 + static_cast<int>(c.meter.family));
        PowerFixture page(c.meter, 4, kGridRows, {c.fault});
        page.upload.UploadRecords();
        EXPECT_EQ(page.host.Messages(), Strings{kNoMeter});
        for (int r = 0; r < 4; ++r) EXPECT_EQ(page.RowEmpty(r), r >= c.rowsKept) << r;
        EXPECT_EQ(page.table.Shortfall(),
                  "Interrupted after " + std::to_string(c.rowsKept) + " of 4 records.");
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.host.Enabled(kUpload));

        page.Replug(c.meter, 4);
        page.upload.UploadRecords();
        EXPECT_TRUE(page.Probed());
        EXPECT_EQ(page.host.Messages().back(), kUploadFinished);
        for (int r = 0; r < 4; ++r) EXPECT_FALSE(page.RowEmpty(r)) << r;
        EXPECT_EQ(page.table.RecordCount(), 4);
    }
}

// A meter that stops answering: the upload ends without a message and keeps the port, which
// the next press uses without a new search.
TEST_F(PowerUploadTest, SilentMeterStopsQuietlyAndTheNextPressReusesThePort) {
    PowerFixture page(kRv7b, 3, kGridRows, {{FaultKind::Silence, "record", 3, {}}});
    page.upload.UploadRecords();
    EXPECT_TRUE(page.host.Messages().empty());
    EXPECT_TRUE(page.link.IsOpen());
    EXPECT_TRUE(page.host.Enabled(kUpload));
    EXPECT_FALSE(page.RowEmpty(0));
    EXPECT_TRUE(page.RowEmpty(1) && page.RowEmpty(2));

    page.meter->SetFaults({});
    page.meter->ClearRequests();
    page.upload.UploadRecords();
    EXPECT_FALSE(page.Probed());
    EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
    EXPECT_FALSE(page.RowEmpty(2));
}

TEST_F(PowerUploadTest, NoMeterShowsTheConnectionMessage) {
    RecordingHost host;
    test::PortSetup ports({});
    CMeterLink link(DeviceType::RV7B, PageKind::OpticalPower, ports.SysfsRoot());
    PowerRecords table(DeviceType::RV7B);
    PowerUpload upload(link, host, table);
    upload.UploadRecords();
    EXPECT_EQ(host.Messages(), Strings{kNoMeter});
    EXPECT_TRUE(host.Enabled(kUpload));
}

// A second upload that finds fewer records leaves none of the first on screen.
TEST_F(PowerUploadTest, SecondUploadWithFewerRecordsClearsTheRest) {
    PowerFixture page(kRv7b, 6);
    page.upload.UploadRecords();
    ASSERT_FALSE(page.RowEmpty(5));
    sim::Bytes two(79, 0);
    two[0] = 0xAA;
    two[1] = 0x50;
    two[6] = 2;
    page.meter->SetFaults({{FaultKind::Replace, "count", 0, two}});
    page.upload.UploadRecords();
    EXPECT_EQ(page.table.RecordCount(), 2);
    EXPECT_FALSE(page.RowEmpty(1));
    for (int r = 2; r < 6; ++r) EXPECT_TRUE(page.RowEmpty(r)) << r;
}

// Rows reach the tables through the page, one at a time, as they arrive.
TEST_F(PowerUploadTest, EachRecordIsHandedToThePage) {
    PowerFixture page(kRq8aFrames, 3);
    Strings seen;
    page.table.onCleared = [&] { seen.push_back("cleared"); };
    page.table.onRecordStored = [&](int r) { seen.push_back(std::to_string(r)); };
    page.upload.UploadRecords();
    EXPECT_EQ(seen, (Strings{"cleared", "0", "1", "2"}));
}

// ---- one upload per family at the real waits

TEST(PowerUploadRealTime, EveryVariantAtRealWaits) {
    for (const Meter meter : {kRq7a, kRq8aText, kRq8cFrames, kRv7b}) {
        SCOPED_TRACE(static_cast<int>(meter.type) * 10 + static_cast<int>(meter.family));
        PowerFixture page(meter, 2);
        page.upload.UploadRecords();
        EXPECT_EQ(page.host.Messages(), Strings{kUploadFinished});
        EXPECT_EQ(page.table.RecordCount(), 2);
        EXPECT_FALSE(page.RowEmpty(0));
        EXPECT_FALSE(page.RowEmpty(1));
    }
}

}  // namespace
