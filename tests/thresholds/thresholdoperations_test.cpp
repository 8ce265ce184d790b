// Upload and Set of the threshold table, end to end against the meter stand-in.
#include "thresholds/thresholdoperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "meter/meterlink.h"
#include "meter/pause.h"
#include "meter/wire.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::RecordingHost;

constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr int kProgress = ids::kThresholdProgress;
constexpr int kStatus = ids::kThresholdStatus;

Model ModelOf(DeviceType type) { return static_cast<Model>(static_cast<int>(type)); }

// A meter of one device type and command family, and the link time its tests run at.
struct Meter {
    DeviceType type;
    Family family;
    const char* name;
    double scale = tarvex::test::kProbeScale;
};
const Meter kRq7a{DeviceType::RQ7A, Family::AaFrames, "RQ7A"};
// The RV7B probe's 79-byte reply takes 90 ms at 9600 baud: the probe's wait must outlast it,
// or its tail would arrive as the start of the first row's reply.
const Meter kRv7b{DeviceType::RV7B, Family::AaFrames, "RV7B", 0.5};
const Meter kRq8aFrames{DeviceType::RQ8A, Family::TwoLetterFrames, "RQ8A frames"};
const Meter kRq8aText{DeviceType::RQ8A, Family::Text, "RQ8A text"};
const Meter kRq8cFrames{DeviceType::RQ8C, Family::TwoLetterFrames, "RQ8C frames"};
const Meter kRq8cText{DeviceType::RQ8C, Family::Text, "RQ8C text"};

// The Set's question on a table the meter's values are not known for (no Upload before it).
const std::string kFreshQuestion = std::string(kConfirmSet) + "\n\n" + kMeterNotKnown;

// RQ7A's Set writes the cursor row alone, and its question says which (No. counts from 1).
std::string Rq7aConfirmSet(int number) {
    return std::string(kConfirmSet) + "\n\nOnly No. " + std::to_string(number) +
           ", the row with the cursor, is written.\n\n" + kMeterNotKnown;
}

// One Threshold page's worth of link, host, table and operations on a stand-in meter.
class ThresholdFixture {
  public:
    explicit ThresholdFixture(const Meter& m)
        : meter({ModelOf(m.type), m.family, 12, 1, true, {}}),
          ports({meter.PortPath()}),
          link(m.type, PageKind::Threshold, ports.SysfsRoot()),
          table(m.type),
          operations(m.type, link, host,
                     {&table, [this] { return cursorRow; }, [this] { ++repaints; }}) {
        SetPauseScaleForTests(m.scale);
        table.InitRows();
    }

    // Every value cell filled in and ordered and every row named, as an operator would before a
    // Set: a blank cell and a placeholder name are never written.
    void FillTable(bool nameRows = true) {
        const TableShape& shape = table.Shape();
        for (int r = 0; r < kRowCount; ++r) {
            if (shape.hasName && nameRows) table.SetNameFromText(r, "Row " + std::to_string(r + 1));
            for (int k = 0; k < shape.ValueCount(); ++k) {
                const std::string value = std::to_string(-10 * (k % 3 + 1) - r);
                table.SetValueFromText(r, shape.FirstValueColumn() + k, value);
            }
        }
    }

    // The requests the meter received, skipping the probes.
    std::vector<sim::ReceivedRequest> Requests() const {
        std::vector<sim::ReceivedRequest> requests;
        for (const auto& request : meter.Requests()) {
            if (request.kind != "probe") requests.push_back(request);
        }
        return requests;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const auto& request : Requests()) {
            std::string text(request.bytes.begin(), request.bytes.end());
            commands.push_back(text.substr(0, text.find('\0')));
        }
        return commands;
    }
    std::size_t Count(const std::string& kind) const {
        const auto requests = Requests();
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(), [&](const auto& r) { return r.kind == kind; }));
    }
    bool Probed() const {
        const auto requests = meter.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.kind == "probe"; });
    }
    bool ButtonsEnabled() const {
        return host.Enabled(ids::kThresholdUpload) && host.Enabled(ids::kThresholdSet);
    }

    MeterSim meter;
    test::PortSetup ports;
    CMeterLink link;
    RecordingHost host;
    ThresholdTable table;
    int cursorRow = 0;
    int repaints = 0;
    ThresholdOperations operations;
};

class ThresholdTest : public ::testing::Test {
  protected:
    void SetUp() override { SetPauseScaleForTests(tarvex::test::kProbeScale); }
    void TearDown() override { SetPauseScaleForTests(1.0); }
};

// Bytes [from, to) of a request.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, int from, int to) {
    return {bytes.begin() + from, bytes.begin() + to};
}

// What the grid should show for a value the meter holds; a value the meter cannot report as a
// number shows blank.
std::string Shown(float dbm) { return std::isfinite(dbm) ? wire::FormatFixed2(dbm) : " "; }

// The groups of the meter's table that the page's table shows, group by group; a group the wire
// form does not carry is -1.
std::vector<int> MeterGroups(const Meter& m) {
    std::vector<int> groups = sim::WavelengthsOf(ModelOf(m.type));
    if (m.type == DeviceType::RQ8C && m.family == Family::TwoLetterFrames) {
        groups[3] = groups[4] = -1;
    }
    return groups;
}

// Checks every value cell, name and colour of the page's table against the meter's table.
void ExpectTableOfMeter(ThresholdFixture& page, const Meter& m, const sim::MeterData& data) {
    ThresholdTable& table = page.table;
    const std::vector<int> groups = MeterGroups(m);
    const int first = table.Shape().FirstValueColumn();
    for (int r = 0; r < kRowCount; ++r) {
        if (table.Shape().hasName) {
            EXPECT_EQ(table.CellText(1, r), data.thresholds[r].name);
        }
        for (int g = 0; g < table.Shape().GroupCount(); ++g) {
            const int w = groups[g];
            const auto& dbm = w >= 0 ? data.thresholds[r].dbm[w] : std::array<float, 3>{};
            for (int member = 0; member < 3; ++member) {
                const std::string expected = w >= 0 ? Shown(dbm[member]) : " ";
                EXPECT_EQ(table.CellText(first + 3 * g + member, r), expected)
                    << "row " << r << " group " << g << " member " << member;
            }
            const bool ordered =
                m.type == DeviceType::RV7B || (w >= 0 && dbm[0] > dbm[1] && dbm[1] > dbm[2]);
            EXPECT_EQ(table.CellBackground(first + 3 * g, r),
                      ordered ? kOrderedColour : kDisorderedColour)
                << "row " << r << " group " << g;
        }
    }
}

TEST_F(ThresholdTest, UploadShowsTheMetersTableOnEveryModelAndFamily) {
    struct Case {
        Meter meter;
        std::size_t requestBytes;
        std::size_t requestsPerRow;
    };
    const Case cases[] = {{kRq7a, 40, 1},     {kRv7b, 79, 1},       {kRq8aFrames, 40, 1},
                          {kRq8aText, 40, 4}, {kRq8cFrames, 40, 1}, {kRq8cText, 40, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter.name);
        ThresholdFixture page(c.meter);
        page.operations.UploadThresholds();
        ExpectTableOfMeter(page, c.meter, page.meter.Data());
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kUploadedMessage});
        EXPECT_EQ(page.Requests().size(), 10 * c.requestsPerRow);
        for (const auto& request : page.Requests()) EXPECT_EQ(request.bytes.size(), c.requestBytes);
        EXPECT_EQ(page.host.Progress(kProgress), 10);
        EXPECT_FALSE(page.host.Visible(kProgress));
        EXPECT_FALSE(page.host.Visible(kStatus));
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_GT(page.repaints, 0);
    }
}

// For the window's status line: the meter found (a pseudo-terminal tells no identity), then
// the rows read, or written, so far.
TEST_F(ThresholdTest, OperationsTellTheirMeterAndHowFarTheyHaveCome) {
    const auto steps = [](const char* verb, int from, int to, int total) {
        std::vector<std::string> said;
        for (int done = from; done <= to; ++done) {
            said.push_back(std::string(verb) + " " + std::to_string(done) + "/" +
                           std::to_string(total) + " rows");
        }
        return said;
    };
    struct Case {
        Meter meter;
        int rowsSet;
    };
    for (const Case& c : {Case{kRq8aText, 10}, Case{kRq7a, 1}}) {
        SCOPED_TRACE(c.meter.name);
        ThresholdFixture page(c.meter);
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Connections(),
                  std::vector<std::string>{page.meter.PortPath() + " none"});
        EXPECT_EQ(page.host.Steps(), steps("reading", 0, 10, 10));
        page.host.ForgetEvents();
        page.FillTable();
        page.cursorRow = 2;
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Steps(), steps("writing", 0, c.rowsSet - 1, c.rowsSet));
        EXPECT_EQ(page.host.Connections().size(), 1u);
    }
}

TEST_F(ThresholdTest, TextUploadAsksRowByRowForEachWavelengthThenTheName) {
    ThresholdFixture page(kRq8aText);
    page.operations.UploadThresholds();
    const auto commands = page.Commands();
    ASSERT_EQ(commands.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"get threshold[1] 1310\n", "get threshold[1] 1490\n",
                                        "get threshold[1] 1550\n", "get threshold[1] name\n"}));
    EXPECT_EQ(commands.back(), "get threshold[10] name\n");
}

// Text replies as a meter may send them: the first three non-empty fields are Pass, Warn, Fail;
// a CR before the line feed is no part of a name. Row k gets reply k.
TEST_F(ThresholdTest, TextRepliesFillTheirFieldsAndNamesLoseTheirCarriageReturn) {
    struct Case {
        std::string reply;
        std::array<std::string, 3> shown;
    };
    const Case cases[] = {{"-10.00,-20.00,-30.00\n", {"-10.00", "-20.00", "-30.00"}},
                          {"-10,,-30\n", {"-10.00", "-30.00", "0.00"}},
                          {"-5.00,-11.50,-18.00\r\n", {"-5.00", "-11.50", "-18.00"}},
                          {",,-1,-2,,-3,-4\n", {"-1.00", "-2.00", "-3.00"}},
                          {"1,2,3,4,5,6,7,8,9,10,11,12\n", {"1.00", "2.00", "3.00"}},
                          {"-1,-2\n", {"-1.00", "-2.00", "0.00"}}};
    ThresholdFixture page(kRq8aText);
    // A meter speaking text answers exchanges 0 and 1 (the probes), then four a row. The first
    // fault in the list that applies wins, so the later rows come first.
    std::vector<Fault> faults;
    for (int k = std::size(cases) - 1; k >= 0; --k) {
        const std::string& reply = cases[k].reply;
        faults.push_back(
            {FaultKind::Replace, "threshold-get", 2 + 4 * k, {reply.begin(), reply.end()}});
    }
    faults.push_back({FaultKind::Replace, "name-get", 0, {'L', 'o', 'b', '\r', '\n'}});
    page.meter.SetFaults(faults);
    page.operations.UploadThresholds();
    for (int k = 0; k < static_cast<int>(std::size(cases)); ++k) {
        for (int member = 0; member < 3; ++member) {
            EXPECT_EQ(page.table.CellText(2 + member, k), cases[k].shown[member]) << cases[k].reply;
        }
    }
    EXPECT_EQ(page.table.CellText(1, 9), "Lob");
}

// A value line without a number in a field read (or without any field) says no value: the
// upload stops as on any bad reply and the table keeps what it held.
TEST_F(ThresholdTest, TextRepliesWithoutANumberAreBadReplies) {
    for (const std::string reply : {"nan,inf,-inf\n", "error\n", "\n", "-1,,oops\n", ",,\r\n"}) {
        ThresholdFixture page(kRq8aText);
        page.table.SetValueFromText(0, 2, "-7");
        page.meter.SetFaults(
            {{FaultKind::Replace, "threshold-get", 0, {reply.begin(), reply.end()}}});
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kCommunicationError}) << reply;
        EXPECT_EQ(page.table.CellText(2, 0), "-7.00") << reply;
        EXPECT_EQ(page.Count("threshold-get"), 1u) << reply;
    }
}

// An AA reply carrying the linear power 0.001 mW (-30 dBm) as the Pass of group 0 (its third
// float), everything else 0, with the given leading bytes.
std::vector<std::uint8_t> AaReply(const Meter& m, std::vector<std::uint8_t> lead) {
    const bool rq7a = m.type == DeviceType::RQ7A;
    std::vector<std::uint8_t> reply(rq7a ? 40 : 79, 0);
    std::copy(lead.begin(), lead.end(), reply.begin());
    const std::vector<std::uint8_t> milliwatt =
        rq7a ? std::vector<std::uint8_t>{0x6F, 0x12, 0x83, 0x3A}
             : std::vector<std::uint8_t>{0x3A, 0x83, 0x12, 0x6F};
    std::copy(milliwatt.begin(), milliwatt.end(), reply.begin() + (rq7a ? 12 : 13));
    return reply;
}

TEST_F(ThresholdTest, AaRepliesAreTakenWhenEitherLeadingTestHolds) {
    struct Case {
        const char* name;
        Meter meter;
        std::vector<std::uint8_t> lead;
        bool taken;
    };
    const Case cases[] = {{"RQ7A 55 06", kRq7a, {0x55, 0x06}, true},
                          {"RQ7A 55 07", kRq7a, {0x55, 0x07}, false},
                          {"RV7B AA, row not echoed", kRv7b, {0xAA, 0x00, 0x77}, true},
                          {"RV7B 55, row not echoed", kRv7b, {0x55, 0x40, 0x77}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThresholdFixture page(c.meter);
        page.meter.SetFaults({{FaultKind::Replace, "threshold-get", 0, AaReply(c.meter, c.lead)}});
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Messages(),
                  std::vector<std::string>{c.taken ? kUploadedMessage : kCommunicationError});
        if (!c.taken) continue;
        EXPECT_EQ(page.table.CellText(1, 5), "-30.00");
        EXPECT_EQ(page.table.CellText(2, 5), " ") << "linear 0 is blank, never -inf";
        EXPECT_EQ(page.table.CellText(3, 5), " ");
    }
}

// A fault in the middle of an upload: both messages (the status saying how many rows were read
// whole), the values from before, the names of the rows already read, the port closed.
TEST_F(ThresholdTest, ReplyFaultMidUploadKeepsTheOldValuesAndTheNamesRead) {
    struct Case {
        Meter meter;
        Fault fault;
    };
    const Case cases[] = {{kRq7a, {FaultKind::Truncate, "threshold-get", 4, {}}},
                          {kRv7b, {FaultKind::Garbage, "threshold-get", 4, {}}},
                          {kRq8aFrames, {FaultKind::WrongLead, "threshold-get", 5, {}}},
                          {kRq8cText, {FaultKind::NoLineFeed, "threshold-get", 16, {}}},
                          {kRq8aText, {FaultKind::NoLineFeed, "name-get", 10, {}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter.name);
        ThresholdFixture page(c.meter);
        const int first = page.table.Shape().FirstValueColumn();
        page.table.SetValueFromText(9, first, "-7.5");
        page.meter.SetFaults({c.fault});
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kCommunicationError});
        const bool text = c.meter.family == Family::Text;
        // Text form: a row's name arrives after its values; frames: with them.
        const std::size_t rowsDone =
            text ? page.Count("name-get") - (c.fault.requestKind == "name-get")
                 : page.Count("threshold-get") - 1;
        ASSERT_GT(rowsDone, 0u);
        ASSERT_LT(rowsDone, 9u);
        EXPECT_EQ(page.host.Text(kStatus), std::string(kInterruptedStatus) + " " +
                                               std::to_string(rowsDone) + " of 10 rows read.");
        EXPECT_TRUE(page.host.Visible(kStatus));
        EXPECT_FALSE(page.host.Visible(kProgress));
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_EQ(page.table.CellText(first, 9), "-7.50");
        EXPECT_EQ(page.table.CellText(first, 0), " ") << "no value changes before the end";
        if (!page.table.Shape().hasName) continue;
        const auto data = page.meter.Data();
        for (std::size_t r = 0; r < rowsDone; ++r) {
            EXPECT_EQ(page.table.CellText(1, static_cast<int>(r)), data.thresholds[r].name);
        }
        EXPECT_EQ(page.table.CellText(1, static_cast<int>(rowsDone)), text ? "" : "Pon")
            << "the text form clears the name of the row it reads";
        EXPECT_EQ(page.table.CellText(1, 9), "Pon");
    }
}

TEST_F(ThresholdTest, UnplugMidUploadRecoversOnTheNextPress) {
    for (const Meter& m : {kRq7a, kRq8aText}) {
        SCOPED_TRACE(m.name);
        ThresholdFixture page(m);
        page.meter.SetFaults({{FaultKind::Unplug, "threshold-get", 5, {}}});
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kNoMeter});
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_EQ(page.table.CellText(page.table.Shape().FirstValueColumn(), 0), " ");

        // Plugged in again: a new device node, which the next press finds.
        MeterSim fresh({ModelOf(m.type), m.family, 12, 1, true, {}});
        const test::PortSetup freshPorts({fresh.PortPath()});
        page.operations.UploadThresholds();
        EXPECT_EQ(page.host.Messages().back(), kUploadedMessage);
        ExpectTableOfMeter(page, m, fresh.Data());
    }
}

TEST_F(ThresholdTest, SilenceMidUploadKeepsThePortAndTheProgressForTheNextPress) {
    ThresholdFixture page(kRq8aFrames);
    page.meter.SetFaults({{FaultKind::Silence, "threshold-get", 3, {}}});
    page.operations.UploadThresholds();
    EXPECT_TRUE(page.host.Messages().empty());
    EXPECT_TRUE(page.link.IsOpen());
    EXPECT_TRUE(page.host.Visible(kProgress));
    EXPECT_TRUE(page.ButtonsEnabled());
    const std::size_t probes = page.meter.Requests().size() - page.Requests().size();
    page.meter.SetFaults({});
    page.operations.UploadThresholds();
    EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kUploadedMessage});
    EXPECT_EQ(page.meter.Requests().size() - page.Requests().size(), probes)
        << "the open port is used again, without a search";
}

// Edits the first value group of rows 0 and 4 and row 0's name, Sets, then uploads again.
void EditSetAndUploadAgain(const Meter& m, const std::string& setMessage) {
    ThresholdFixture page(m);
    page.FillTable();
    const int first = page.table.Shape().FirstValueColumn();
    const char* edited[] = {"5", "-12.5", "-30"};
    const char* shown[] = {"5.00", "-12.50", "-30.00"};
    for (int member = 0; member < 3; ++member) {
        page.table.SetValueFromText(0, first + member, edited[member]);
        page.table.SetValueFromText(4, first + 3 + member, edited[member]);
    }
    page.table.SetNameFromText(0, "Edited");
    page.cursorRow = 4;
    page.meter.ClearRequests();
    page.operations.SetThresholds();
    EXPECT_TRUE(page.ButtonsEnabled());
    EXPECT_FALSE(page.link.IsOpen());

    // Upload into a fresh table, so what shows comes from the meter.
    ThresholdTable& table = page.table;
    table.InitRows();
    page.operations.UploadThresholds();
    const bool onlyCursorRow = m.type == DeviceType::RQ7A;
    const std::string question = onlyCursorRow ? Rq7aConfirmSet(5) : kFreshQuestion;
    EXPECT_EQ(page.host.Messages(),
              (std::vector<std::string>{question, setMessage, kUploadedMessage}));
    for (int member = 0; member < 3; ++member) {
        EXPECT_EQ(table.CellText(first + 3 + member, 4), shown[member]);
        if (!onlyCursorRow) {
            EXPECT_EQ(table.CellText(first + member, 0), shown[member]);
        }
    }
    if (onlyCursorRow) {
        EXPECT_EQ(table.CellText(first, 0), Shown(page.meter.Data().thresholds[0].dbm[1][0]));
        EXPECT_NE(table.CellText(first, 0), "5.00") << "RQ7A writes only the cursor's row";
    }
    if (table.Shape().hasName) {
        EXPECT_EQ(table.CellText(1, 0), "Edited");
    }
}

TEST_F(ThresholdTest, EditSetAndUploadAgainReturnsTheEditedValues) {
    EditSetAndUploadAgain(kRq8aText, kSetFinished);
    EditSetAndUploadAgain(kRq8cText, kSetFinished);
    EditSetAndUploadAgain(kRq8aFrames, kSetFinished);
    EditSetAndUploadAgain(kRv7b, "successfully");
    EditSetAndUploadAgain(kRq7a, "Set No. 5 threshold successfully");
}

// The Set's question lists what it changes against the meter's last Upload, cell by cell: a
// one-cell edit names exactly that cell; after a Set the meter's values are no longer known.
TEST_F(ThresholdTest, TheQuestionNamesWhatTheSetChanges) {
    ThresholdFixture page(kRq8aText);
    page.operations.UploadThresholds();
    const sim::MeterData meter = page.meter.Data();
    page.host.answer = MessageAnswer::Cancel;
    const auto question = [&page] {
        page.host.ForgetEvents();
        page.operations.SetThresholds();
        return page.host.Messages().empty() ? std::string() : page.host.Messages().front();
    };
    const std::string warn = Shown(meter.thresholds[2].dbm[MeterGroups(kRq8aText)[0]][1]);
    EXPECT_EQ(question(), std::string(kConfirmSet) +
                              "\n\nNothing differs from what the meter gave at the last Upload.");

    page.table.SetValueFromText(2, 3, "-18");  // row 3's 1310 nm Warn
    EXPECT_EQ(question(), std::string(kConfirmSet) +
                              "\n\nChanges against the meter's last Upload:\nNo. 3 1310nm WARN: " +
                              warn + " -> -18.00");

    page.table.SetNameFromText(0, "OLT-A");
    EXPECT_EQ(question(), std::string(kConfirmSet) +
                              "\n\nChanges against the meter's last Upload:\nNo. 1 Name: \"" +
                              meter.thresholds[0].name +
                              "\" -> \"OLT-A\"\nNo. 3 1310nm WARN: " + warn + " -> -18.00");
    EXPECT_EQ(page.Count("threshold-set") + page.Count("name-set"), 0u) << "Cancel sends nothing";

    page.host.answer = MessageAnswer::Ok;
    page.operations.SetThresholds();
    page.host.answer = MessageAnswer::Cancel;
    EXPECT_EQ(question(), kFreshQuestion);
}

// What a Set says of its rows: only rows the meter took are "Written"; a row it answered but
// refused is named as refused, never as written or as not written.
TEST(SetSummary, NamesWrittenRefusedFailedAndUnwrittenRows) {
    struct Case {
        std::vector<int> written;
        std::vector<int> refused;
        int failedRow;
        bool partRows;
        const char* summary;
    };
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {all, {}, -1, false, "Written: No. 1-10."},
        {{0, 1, 3, 4, 5, 6, 7, 8, 9},
         {2},
         -1,
         false,
         "Written: No. 1-2, 4-10. Refused by the meter: No. 3."},
        {{}, all, -1, false, "No row was written. Refused by the meter: No. 1-10."},
        {{0, 1},
         {2},
         3,
         true,
         "Written: No. 1-2. Refused by the meter: No. 3. No. 4 may be partly written. Not "
         "written: No. 5-10."},
        {{},
         {},
         0,
         false,
         "No row was written. No. 1 may or may not have been taken. Not written: "
         "No. 2-10."},
    };
    for (const Case& c : cases) {
        const SetProgress progress{all, c.written, c.refused, c.failedRow, c.partRows};
        EXPECT_EQ(progress.Summary(), c.summary);
    }
}

// A two-letter row frame must carry a name: where the table's is a fresh placeholder, the Set reads
// that row from the meter just before and writes the meter's own name bytes back with the values.
TEST_F(ThresholdTest, FreshNamesOverFramesWriteBackTheMetersOwnNames) {
    ThresholdFixture page(kRq8aFrames);
    page.FillTable(false);
    page.table.SetNameFromText(3, "Typed");
    const sim::MeterData before = page.meter.Data();
    page.operations.SetThresholds();
    EXPECT_EQ(page.host.Messages().back(),
              std::string(kSetFinished) +
                  "\n\nNo name was given for No. 1-3, 5-10 (\"Pon\" only stands in): the "
                  "meter's own names were written back there.");
    EXPECT_EQ(page.Count("threshold-get"), 9u);
    EXPECT_EQ(page.Count("threshold-set"), 10u);
    for (int r = 0; r < kRowCount; ++r) {
        const std::string expected = r == 3 ? "Typed" : before.thresholds[r].name;
        EXPECT_EQ(page.meter.Data().thresholds[r].name, expected) << r;
    }
}

// Types `typed` into cell (col, row), Sets all ten rows and gives the frame sent for `row`.
std::vector<std::uint8_t> FrameSetFor(ThresholdFixture& page, int row, int col, const char* typed) {
    page.FillTable();
    page.table.SetValueFromText(row, col, typed);
    page.operations.SetThresholds();
    const auto requests = page.Requests();
    EXPECT_EQ(requests.size(), 10u);
    return requests.size() == 10 ? requests[row].bytes : std::vector<std::uint8_t>{};
}

TEST_F(ThresholdTest, SetSendsTheDocumentedCommandsAndFrames) {
    {
        ThresholdFixture page(kRq8aText);
        for (int col = 2; col < 5; ++col) page.table.SetValueFromText(0, col, "-10");
        page.table.SetValueFromText(0, 3, "-20");
        page.table.SetValueFromText(0, 4, "-30");
        page.table.SetNameFromText(0, "A-b");
        page.operations.SetThresholds();
        // Groups left blank and the fresh table's placeholder names are not sent (the meter
        // keeps its own) and are named at the end.
        const auto commands = page.Commands();
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0], "set threshold[1] 1310[-10.00,-20.00,-30.00]\n");
        EXPECT_EQ(commands[1], "set threshold[1] name[A-b]\n");
        for (const auto& request : page.Requests()) EXPECT_EQ(request.bytes.size(), 120u);
        EXPECT_EQ(page.host.Messages().back(),
                  std::string(kSetFinished) +
                      "\n\nBlank groups were not sent; the meter keeps its own values there: "
                      "1310nm in No. 2, 3, 4, 5, 6, 7, 8, 9, 10; 1490nm in No. 1, 2, 3, 4, 5, 6, "
                      "7, 8, 9, 10; 1550nm in No. 1, 2, 3, 4, 5, 6, 7, 8, 9, 10.\n\nNo name was "
                      "given for No. 2-10 (\"Pon\" only stands in): the meter keeps its own "
                      "names there.");
        const sim::MeterData before = sim::MakeMeterData(Model::RQ8A, 12, 1);
        EXPECT_EQ(page.meter.Data().thresholds[1].dbm[1], before.thresholds[1].dbm[1])
            << "a blank group keeps what the meter held";
        for (int r = 1; r < kRowCount; ++r) {
            EXPECT_EQ(page.meter.Data().thresholds[r].name, before.thresholds[r].name) << r;
        }
    }
    {
        ThresholdFixture page(kRv7b);
        const auto frame = FrameSetFor(page, 0, 1, "-30");
        ASSERT_EQ(frame.size(), 79u);
        EXPECT_EQ(Slice(frame, 0, 5), (std::vector<std::uint8_t>{0xAA, 0x41, 0x00, 0x00, 0x00}));
        // Group 0 in the order Fail, Warn, Pass, linear power big-endian: Fail -30 dBm
        // (0.001 mW), Warn -20 dBm (0.01 mW), then the typed Pass -30 dBm.
        EXPECT_EQ(Slice(frame, 5, 17),
                  (std::vector<std::uint8_t>{0x3A, 0x83, 0x12, 0x6F, 0x3C, 0x23, 0xD7, 0x0A, 0x3A,
                                             0x83, 0x12, 0x6F}));
        page.operations.UploadThresholds();
        EXPECT_EQ(page.table.CellText(1, 0), "-30.00");
        EXPECT_EQ(page.table.CellText(2, 0), "-20.00");
        EXPECT_EQ(page.table.CellText(3, 0), "-30.00");
    }
    {
        ThresholdFixture page(kRq8aFrames);
        const auto frame = FrameSetFor(page, 2, 2, "-8");
        ASSERT_EQ(frame.size(), 56u);
        EXPECT_EQ(Slice(frame, 0, 3), (std::vector<std::uint8_t>{'W', '2', 56}));
        EXPECT_EQ(Slice(frame, 5, 9), (std::vector<std::uint8_t>{'R', 'o', 'w', ' '}));
        EXPECT_EQ(Slice(frame, 20, 28),
                  (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xC1, 0x00, 0x00, 0xB0, 0xC1}))
            << "-8 and row 2's Warn -22, little-endian";
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < 56; ++i) sum += i == 3 || i == 4 ? 0 : frame[i];
        EXPECT_EQ(frame[3], sum >> 8);
        EXPECT_EQ(frame[4], sum & 0xFF);
    }
}

// A name the meter sent is kept whole; one that cannot go back as it is (too long for a name
// entry, or over text commands with a bracket or control character) refuses the Set, naming its
// row, before anything is written: changed on the way, the meter would hold a name nobody gave.
TEST_F(ThresholdTest, NamesThatCannotGoBackWholeRefuseTheSet) {
    struct Case {
        const char* name;
        Meter meter;
        std::string held;     // row 4's name as a meter sent it
        std::string refusal;  // empty: the Set goes
    };
    const Case cases[] = {
        {"text, a bracket", kRq8aText, "A]b",
         "No. 4: the name \"A]b\" holds a square bracket or a control character, which no text "
         "command carries. Nothing was set."},
        {"text, a control character", kRq8aText, "Tab\there",
         "No. 4: the name \"Tab?here\" holds a square bracket or a control character, which no "
         "text command carries. Nothing was set."},
        {"text, 18 characters", kRq8aText, "0123456789ABCDEFGH",
         "No. 4: the name \"0123456789ABCDEFGH\" is longer than the 15 characters a name in the "
         "meter holds. Nothing was set."},
        {"frames, a bracket", kRq8aFrames, "A]b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThresholdFixture page(c.meter);
        page.FillTable();
        page.table.SetNameFromMeter(3, c.held);
        page.operations.SetThresholds();
        if (c.refusal.empty()) {
            EXPECT_EQ(page.host.Messages().back(), kSetFinished);
            EXPECT_EQ(page.meter.Data().thresholds[3].name, c.held);
            continue;
        }
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{c.refusal});
        EXPECT_TRUE(page.Requests().empty()) << "nothing is written";
        EXPECT_TRUE(page.ButtonsEnabled());
    }
}

TEST_F(ThresholdTest, TextRangeCheckRefusesBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        int row;
        int col;  // RQ8C: column 5 is Pass of 1310 nm
        const char* typed;
        std::string message;
    };
    const std::string refused1310 =
        "Fail\n\nWavelength 1310nm\nThreshold value must between 10.00 And -40.00";
    const Case cases[] = {
        {"10.01 on 1310", 0, 5, "10.01", refused1310},
        {"-40.01 in the last row", 9, 7, "-40.01", refused1310},
        {"1550 has 25 at most", 3, 11, "25.5",
         "Fail\n\nWavelength 1550nm\nThreshold value must between 25.00 And -50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThresholdFixture page(kRq8cText);
        page.FillTable();
        page.table.SetValueFromText(c.row, c.col, c.typed);
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{c.message})
            << "refused before the confirmation";
        EXPECT_TRUE(page.Requests().empty()) << "nothing is written";
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
    }
    ThresholdFixture page(kRq8cText);
    page.FillTable();
    page.table.SetValueFromText(0, 5, "10.00");
    page.table.SetValueFromText(0, 6, "0");
    page.table.SetValueFromText(0, 7, "-40.00");
    page.operations.SetThresholds();
    EXPECT_EQ(page.host.Messages(), (std::vector<std::string>{kFreshQuestion, kSetFinished}));
    EXPECT_EQ(page.meter.Data().thresholds[0].dbm[1], (std::array<float, 3>{10.0f, 0.0f, -40.0f}));
}

// A blank cell is never written as a value: a group blank in some cells but not all is refused on
// every form, and so is any blank in a frame, which carries whole rows; all before the port
// search where the model alone says frames (AA), after it where the meter's answer does.
TEST_F(ThresholdTest, BlankCellsRefuseTheSetBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        Meter meter;
        int row;
        std::vector<int> blanked;  // value indexes of the row cleared
        std::string message;
        bool searched;
    };
    const std::string fill =
        " limit is blank. Fill in all three limits of the group. Nothing was set.";
    const Case cases[] = {
        {"text, Warn of a group", kRq8aText, 3, {4}, "No. 4 1490nm: the Warn" + fill, false},
        {"RV7B, a whole group", kRv7b, 9, {15, 16, 17}, "No. 10 1625nm: the Pass" + fill, false},
        {"RQ7A cursor row", kRq7a, 4, {2}, "No. 5 1310nm: the Fail" + fill, false},
        {"two-letter frames, a whole group",
         kRq8aFrames,
         0,
         {6, 7, 8},
         "No. 1 1550nm: the Pass" + fill,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThresholdFixture page(c.meter);
        page.FillTable();
        for (int k : c.blanked) page.table.SetValue(c.row, k, kEmptyValue);
        page.cursorRow = c.row;
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(page.Requests().empty()) << "nothing is written";
        EXPECT_EQ(page.Probed(), c.searched);
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
    }
    // RQ7A writes the cursor row only: blanks elsewhere do not stop it.
    ThresholdFixture page(kRq7a);
    page.table.SetValueFromText(2, 1, "-10");
    page.table.SetValueFromText(2, 2, "-20");
    for (int k = 2; k < 9; ++k) page.table.SetValueFromText(2, 1 + k, "-30");
    page.cursorRow = 2;
    page.operations.SetThresholds();
    EXPECT_EQ(page.host.Messages(),
              (std::vector<std::string>{Rq7aConfirmSet(3), "Set No. 3 threshold successfully"}));
}

TEST_F(ThresholdTest, SetRefusalsAndTheDeclinedConfirmationSendNothing) {
    struct Case {
        Meter meter;
        int cursorRow;
        MessageAnswer answer;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {kRq7a, -1, MessageAnswer::Ok, {kNoCurrentRow}},
        {kRq7a, 6, MessageAnswer::Cancel, {Rq7aConfirmSet(7)}},
        {kRq8cFrames, 0, MessageAnswer::Ok, {kNoFrameSet}},
        {kRq8aText, 0, MessageAnswer::Cancel, {kFreshQuestion}},
        {kRv7b, 0, MessageAnswer::Cancel, {kFreshQuestion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter.name);
        ThresholdFixture page(c.meter);
        page.FillTable();
        page.cursorRow = c.cursorRow;
        page.host.answer = c.answer;
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Messages(), c.messages);
        EXPECT_TRUE(page.Requests().empty());
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
    }
}

TEST_F(ThresholdTest, SetAcknowledgementFaults) {
    struct Case {
        const char* name;
        Meter meter;
        Fault fault;
        std::vector<std::string> messages;
        std::size_t requests;
    };
    const Case cases[] = {
        {"unknown is no ok",
         kRq8aText,
         {FaultKind::Replace, "threshold-set", 0, {'u', 'n', 'k', 'n', 'o', 'w', 'n', '\n'}},
         {kFreshQuestion,
          "Set Wavelength=1310,Row = 1 threshold failed\xEF\xBC\x81\n\nNo row was "
          "written. No. 1 may be partly written. Not written: No. 2-10."},
         1},
        {"name refused in row 2",
         kRq8aText,
         {FaultKind::Replace, "name-set", 9, {'e', 'r', 'r', 'o', 'r', '\n'}},  // 0, 1: probes
         {kFreshQuestion,
          "Set Row = 2 threshold failed\xEF\xBC\x81\n\nWritten: No. 1. No. 2 may be "
          "partly written. Not written: No. 3-10."},
         8},
        // Row 5's second group (each row three groups and its name; exchanges 0, 1: probes).
        {"unplugged in the middle of row 5",
         kRq8aText,
         {FaultKind::Unplug, "", 2 + 4 * 4 + 1, {}},
         {kFreshQuestion,
          "Please check USB connection or state of meter!\n\nWritten: No. 1-4. No. 5 "
          "may be partly written. Not written: No. 6-10."},
         18},
        {"frames: unplugged on row 3",
         kRv7b,
         {FaultKind::Unplug, "threshold-set", 3, {}},
         {kFreshQuestion,
          "Please check USB connection or state of meter!\n\nWritten: No. 1-2. No. 3 "
          "may or may not have been taken. Not written: No. 4-10."},
         3},
        {"every W refused, all rows still sent",
         kRq8aFrames,
         {FaultKind::WrongLead, "threshold-set", 0, {}},
         {kFreshQuestion, "Set No. 1 Threshold Failed!", "Set No. 2 Threshold Failed!",
          "Set No. 3 Threshold Failed!", "Set No. 4 Threshold Failed!",
          "Set No. 5 Threshold Failed!", "Set No. 6 Threshold Failed!",
          "Set No. 7 Threshold Failed!", "Set No. 8 Threshold Failed!",
          "Set No. 9 Threshold Failed!", "Set No. 10 Threshold Failed!", kSetFinished},
         10},
        {"RV7B rows not confirmed are named",
         kRv7b,
         {FaultKind::WrongLead, "threshold-set", 3, {}},
         {kFreshQuestion,
          "Set No. 3, 4, 5, 6, 7, 8, 9, 10 threshold was not confirmed by the meter. Please set "
          "again."},
         10},
        // RQ7A's acknowledgement is judged by its byte 0 alone, however short.
        {"RQ7A one-byte acknowledgement",
         kRq7a,
         {FaultKind::Replace, "threshold-set", 0, {0xAA}},
         {Rq7aConfirmSet(1), "Set No. 1 threshold successfully"},
         1},
        {"RQ7A two-byte acknowledgement",
         kRq7a,
         {FaultKind::Replace, "threshold-set", 0, {0xAA, 0x07}},
         {Rq7aConfirmSet(1), "Set No. 1 threshold successfully"},
         1},
        {"RQ7A reply of zeros",
         kRq7a,
         {FaultKind::Replace, "threshold-set", 0, std::vector<std::uint8_t>(40, 0)},
         {Rq7aConfirmSet(1),
          "Set No. 1 threshold was not confirmed by the meter. Please check the "
          "meter and set it again."},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThresholdFixture page(c.meter);
        page.FillTable();
        page.meter.SetFaults({c.fault});
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Messages(), c.messages);
        EXPECT_EQ(page.Requests().size(), c.requests);
        EXPECT_TRUE(page.ButtonsEnabled());
        EXPECT_FALSE(page.host.Visible(kProgress)) << "the progress bar stays at its last row";
        EXPECT_FALSE(page.link.IsOpen());
    }
}

// The documented waits, unscaled, once per command family.
TEST(ThresholdRealWaits, SetAndReadBackInEachFamily) {
    for (const Meter& m : {kRq8aText, kRq8aFrames, kRv7b}) {
        SCOPED_TRACE(m.name);
        ThresholdFixture page(m);
        page.FillTable();
        SetPauseScaleForTests(1.0);
        const int first = page.table.Shape().FirstValueColumn();
        for (int col = first; col < first + page.table.Shape().ValueCount(); col += 3) {
            page.table.SetValueFromText(6, col, "-1");
            page.table.SetValueFromText(6, col + 1, "-2");
            page.table.SetValueFromText(6, col + 2, "-3");
        }
        page.operations.SetThresholds();
        EXPECT_EQ(page.host.Messages().back(),
                  m.type == DeviceType::RV7B ? "successfully" : kSetFinished);
        const sim::MeterData data = page.meter.Data();  // a copy: Data() returns by value
        const auto& row = data.thresholds[6];
        for (int w : sim::WavelengthsOf(ModelOf(m.type))) {
            EXPECT_NEAR(row.dbm[w][0], -1.0f, 1e-4);
            EXPECT_NEAR(row.dbm[w][2], -3.0f, 1e-4);
        }
    }
}

}  // namespace
