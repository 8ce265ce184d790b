// The Optical Power page's Upload against a scripted meter: the requests of each wire variant in
// their order, and how the upload ends on the meter's counts and replies.
#include <gtest/gtest.h>

#include "powerpage.h"
#include "resources/ids.h"

namespace {

using namespace tarvex;
using tarvex::rows::Bytes;
using tarvex::rows::Family;
using tarvex::rows::Hex;
using tarvex::rows::Sealed;
using tarvex::rows::Script;
using tarvex::rows::Strings;
using tarvex::rows::Text;

constexpr const char* kUploaded = "Upload all the data successfully!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";
constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr const char* kInterrupted = "Data is interrupted,please upload again!";

// A valid slot record (unit 0, pulse 0).
const char* const kSlotRecord =
    "AA 20 00 00 00 00 00 00 17 B7 D1 38 6F 12 83 3A 6F 12 83 3A 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00";
const char* const kEmptyIndexBlock = "AA 23 + 6×00 + 30×FF + 00 00";
// Two-letter limits and record replies.
const char* const kLimits =
    "47 4E + 18×00 + 00 00 20 41 00 00 20 C2 00 00 70 41 00 00 48 C2 00 00 C8 41 00 00 48 C2 + "
    "12×00";
// Its 1310 nm power is -12 dBm (it was a NaN, which is now a bad reply: these rows are about the
// requests, and the NaN record has its own row among the record decodings).
const char* const kFrameRecord =
    "44 4E + 18×00 + 01 00 00 00 + 00 00 20 C1 00 00 40 C1 00 00 20 C1 00 00 A0 C1 00 00 20 C1 00 "
    "00 A0 C1 + 8×00";
// An RV7B record (wavelength code 2).
const char* const kQRecord =
    "AA 51 00 00 00 00 00 01 02 00 3F 80 00 00 00 3F 80 00 00 00 3F 80 00 00 00 3F 80 00 00 + "
    "50×00";
const char* const kTextRecord = "1310nm -12.00dbm -10.00dbm\r\n";
// RQ8A's and RV7B's cells of a record whose reply could not be read.
const Strings kUnreadableRow{"", "unreadable", "", "unreadable", "", "unreadable", ""};
const Strings kUnreadableRv7bRow{"", "unreadable", "", "unreadable", "", "unreadable",
                                 "", "unreadable", "", "unreadable", "", "unreadable"};

// `reply` as a line that lost its byte `at` delivers it.
Bytes LostByte(Bytes reply, std::size_t at) {
    reply.erase(reply.begin() + static_cast<long>(at));
    return reply;
}

// Request `index` is `bytes`.
struct Sent {
    int index;
    Bytes bytes;
};

// Row `row`'s cells from column 1, as far as given.
struct Cells {
    int row;
    Strings cells;
};

struct UploadRow {
    const char* id;
    DeviceType type;
    Family family;
    Script script = {};
    std::vector<Sent> sent = {};
    int requestCount = -1;
    std::optional<Strings> messages = std::nullopt;
    std::vector<Cells> rows = {};
    std::vector<int> progress = {};     // the moves of the progress bar, when given
    const char* statusShown = nullptr;  // a text the status line shows at some point
    const char* statusAtEnd = nullptr;  // the status line's text when the upload has ended
    bool progressHidden = false;
    std::optional<bool> portOpen = std::nullopt;
    std::optional<int> recordCount = std::nullopt;
};

void PrintTo(const UploadRow& row, std::ostream* out) { *out << row.id; }

Strings Times(int count, const char* text) { return Strings(count, text); }

const Strings kDashedRow{"-", "-12.00dbm", "-", "-", "-", "-"};

const UploadRow kUploadRows[] = {
    // 4.2-a: the text count "3." then the record commands for 1, 2 and 3
    {.id = "4.2-a",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Hex("33 2E 0D 0A")},
                {Text("get history["), Text(kTextRecord)}},
     .sent = {{0, Hex("67 65 74 20 68 69 73 74 6F 72 79 0A + 108×00")},
              {1, Hex("67 65 74 20 68 69 73 74 6F 72 79 5B 31 5D 0A + 105×00")},
              {2, Hex("67 65 74 20 68 69 73 74 6F 72 79 5B 32 5D 0A + 105×00")},
              {3, Hex("67 65 74 20 68 69 73 74 6F 72 79 5B 33 5D 0A + 105×00")}},
     .requestCount = 4,
     .messages = Strings{kUploaded},
     .rows = {{0, kDashedRow}, {1, kDashedRow}, {2, kDashedRow}},
     .progress = {33, 66, 100},
     .recordCount = 3},
    // 4.2-b: a text count without "." stops the upload
    {.id = "4.2-b",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Hex("33 0A")}, {Text("get history["), Text(kTextRecord)}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .portOpen = false},
    // 4.2-c: matches for 1310 and 1550 nm only: the 1490 nm cells show "-"
    {.id = "4.2-c",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Text("1.\r\n")},
                {Text("get history[1]\n"),
                 Text("1310nm -12.00dbm -10.00dbm 1550nm 1.50db -10.00dbm\r\n")}},
     .rows = {{0, {"-", "-12.00dbm", "-", "-", "-10.00dbm", "1.50db", ""}}}},
    // 4.2-d, mended: a record reply without its line feed would stop the upload, and every record
    // after it could never be read; that record alone is shown as unreadable and counted, the
    // upload goes on, and the records before it stay.
    {.id = "4.2-d",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Text("2.\r\n")},
                {Text("get history[1]\n"), Text(kTextRecord)},
                {Text("get history[2]\n"), Text("1310nm -12.00dbm -10.00dbm")}},
     .messages = Strings{"Uploaded 1 record. 1 record could not be read: No. 2."},
     .rows = {{0, kDashedRow}, {1, kUnreadableRow}},
     .portOpen = false},
    // 4.2-e: the text count 0: no record command, success
    {.id = "4.2-e",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Hex("30 2E 0D 0A")},
                {Text("get history["), Text(kTextRecord)}},
     .sent = {{0, Text("get history\n", 120)}},
     .requestCount = 1,
     .messages = Strings{kUploaded},
     .recordCount = 0},
    // 4.2-f: Upload with the meter unplugged, each device type
    {.id = "4.2-f RQ7A",
     .type = DeviceType::RQ7A,
     .family = Family::NoMeter,
     .requestCount = 0,
     .messages = Strings{kNoMeter}},
    {.id = "4.2-f RQ8A",
     .type = DeviceType::RQ8A,
     .family = Family::NoMeter,
     .requestCount = 0,
     .messages = Strings{kNoMeter}},
    {.id = "4.2-f RV7B",
     .type = DeviceType::RV7B,
     .family = Family::NoMeter,
     .requestCount = 0,
     .messages = Strings{kNoMeter}},
    {.id = "4.2-f RQ8C",
     .type = DeviceType::RQ8C,
     .family = Family::NoMeter,
     .requestCount = 0,
     .messages = Strings{kNoMeter}},
    // 4.5-a: slot-record requests: count, index blocks k = 0 to 59, slots (records in slots 0,
    // 1, 2, 3 and 899)
    {.id = "4.5-a",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 05 00 + 30×00")},
                {Hex("AA 23 00 00"),
                 Hex("AA 23 00 00 00 00 00 00 00 00 01 00 02 00 03 00 + 11×(FF FF) + 00 00")},
                {Hex("AA 23 EA 06"), Hex("AA 23 + 6×00 + 14×(FF FF) + 04 00 + 00 00")},
                {Hex("AA 23"), Hex(kEmptyIndexBlock)},
                {Hex("AA 20"), Hex(kSlotRecord)}},
     .sent = {{0, Hex("AA 20 FE 07 02 + 35×00")},
              {1, Hex("AA 23 00 00 02 + 35×00")},
              {2, Hex("AA 23 1E 00 02 + 35×00")},
              {60, Hex("AA 23 EA 06 02 + 35×00")},
              {61, Hex("AA 20 00 08 20 + 35×00")},
              {62, Hex("AA 20 20 08 20 + 35×00")},
              {63, Hex("AA 20 40 08 20 + 35×00")},
              {64, Hex("AA 20 60 08 20 + 35×00")},
              {65, Hex("AA 20 60 78 20 + 35×00")}},
     .requestCount = 66,
     .messages = Strings{kUploaded}},
    // 4.5-b, mended: the replies as the example gives them carry no length byte or check sum, so
    // they are damaged two-letter frames: the count is a bad reply and nothing more is asked.
    {.id = "4.5-b",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = tarvex::rows::OneFrameRecord(kLimits, kFrameRecord),
     .sent = {{0, Hex("53 4E 14 00 B5 + 15×00")}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .portOpen = false},
    // 4.5-b: the two-letter requests "SN", "GN", "DN" (sealed replies)
    {.id = "4.5-b sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = tarvex::rows::OneSealedFrameRecord(kLimits, kFrameRecord),
     .sent = {{0, Hex("53 4E 14 00 B5 + 15×00")},
              {1, Hex("47 4E 14 00 A9 + 15×00")},
              {2, Hex("44 4E 14 00 A6 + 15×00")}},
     .requestCount = 3,
     .messages = Strings{kUploaded}},
    // 4.5-c: RV7B "P", then "Q" for records 0 and 1
    {.id = "4.5-c",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 50"), Hex("AA 50 00 00 00 00 02 + 72×00")}, {Hex("AA 51"), Hex(kQRecord)}},
     .sent = {{0, Hex("AA 50 + 77×00")},
              {1, Hex("AA 51 00 00 + 75×00")},
              {2, Hex("AA 51 00 01 + 75×00")}},
     .requestCount = 3,
     .messages = Strings{kUploaded}},
    // 4.5-c: "Q" for record 300 (a meter holding 301 records)
    {.id = "4.5-c record 300",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 50"), Hex("AA 50 00 00 00 01 2D + 72×00")}, {Hex("AA 51"), Hex(kQRecord)}},
     .sent = {{301, Hex("AA 51 01 2C + 75×00")}},
     .requestCount = 302,
     .messages = Strings{kUploaded}},
    // 4.5-d: index entries 2, FFFF, 0, 1: records read in order 0, 1, 2 from slots 2, 3, 0
    {.id = "4.5-d",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 03 00 + 30×00")},
                {Hex("AA 23 00 00"),
                 Hex("AA 23 00 00 00 00 00 00 02 00 FF FF 00 00 01 00 + 11×(FF FF) + 00 00")},
                {Hex("AA 23"), Hex(kEmptyIndexBlock)},
                {Hex("AA 20"), Hex(kSlotRecord)}},
     .sent = {{61, Hex("AA 20 40 08 20 + 35×00")},
              {62, Hex("AA 20 60 08 20 + 35×00")},
              {63, Hex("AA 20 00 08 20 + 35×00")}},
     .requestCount = 64,
     .messages = Strings{kUploaded},
     .progress = {1, 2, 3},
     .statusShown = "Data preparing……"},
    // 4.5-e: count 3 with entries for records 0 and 2 only: record 1 stays empty
    {.id = "4.5-e",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 03 00 + 30×00")},
                {Hex("AA 23 00 00"),
                 Hex("AA 23 00 00 00 00 00 00 00 00 02 00 + 13×(FF FF) + 00 00")},
                {Hex("AA 23"), Hex(kEmptyIndexBlock)},
                {Hex("AA 20"), Hex(kSlotRecord)}},
     .sent = {{61, Hex("AA 20 00 08 20 + 35×00")}, {62, Hex("AA 20 20 08 20 + 35×00")}},
     .requestCount = 63,
     .rows = {{1, Times(7, "")}},
     .progress = {1, 3}},
    // 4.5-f: an index reply AA 24 stops the upload as interrupted
    {.id = "4.5-f",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 01 00 + 30×00")},
                {Hex("AA 23"), Hex("AA 24 + 38×00")},
                {Hex("AA 20"), Hex(kSlotRecord)}},
     .requestCount = 2,
     .messages = Strings{kBadReply},
     .statusAtEnd = kInterrupted,
     .progressHidden = true,
     .portOpen = false},
    // 4.5-g: an index block that gets no reply stops it the same way
    {.id = "4.5-g",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 01 00 + 30×00")},
                {Hex("AA 23 1E 00"), std::nullopt},
                {Hex("AA 23"), Hex(kEmptyIndexBlock)},
                {Hex("AA 20"), Hex(kSlotRecord)}},
     .requestCount = 3,
     .messages = Strings{kBadReply},
     .statusAtEnd = kInterrupted,
     .progressHidden = true,
     .portOpen = false},
    // 4.5-h: a count reply "SX" is refused
    {.id = "4.5-h",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("53 4E"), Hex("53 58 + 18×00 + 01 00 + 34×00")},
                {Hex("47 4E"), Hex(kLimits)},
                {Hex("44 4E"), Hex(kFrameRecord)}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .portOpen = false},
    // 4.5-i, mended: unsealed replies are damaged frames; the count is a bad reply
    {.id = "4.5-i",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("53 4E"), Hex("53 4E + 18×00 + 04 00 + 34×00")},
                {Hex("47 4E"), Hex(kLimits)},
                {Hex("44 4E"), Hex(kFrameRecord)}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .portOpen = false},
    // 4.5-i: 4 records: "SN", "GN", four "DN"; the progress bar stops at 75 (sealed replies)
    {.id = "4.5-i sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("53 4E"), Sealed(Hex("53 4E + 18×00 + 04 00 + 34×00"))},
                {Hex("47 4E"), Sealed(Hex(kLimits))},
                {Hex("44 4E"), Sealed(Hex(kFrameRecord))}},
     .sent = {{0, Hex("53 4E 14 00 B5 + 15×00")},
              {1, Hex("47 4E 14 00 A9 + 15×00")},
              {2, Hex("44 4E 14 00 A6 + 15×00")},
              {3, Hex("44 4E 14 00 A6 + 15×00")},
              {4, Hex("44 4E 14 00 A6 + 15×00")},
              {5, Hex("44 4E 14 00 A6 + 15×00")}},
     .requestCount = 6,
     .messages = Strings{kUploaded},
     .progress = {0, 25, 50, 75}},
    // 4.5-j: RV7B count 0: no "Q", success
    {.id = "4.5-j",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 50"), Hex("AA 50 + 77×00")}, {Hex("AA 51"), Hex(kQRecord)}},
     .sent = {{0, Hex("AA 50 + 77×00")}},
     .requestCount = 1,
     .messages = Strings{kUploaded}},
    // 4.5-k: the meter unplugged after the first "Q": no message, the rows read so far shown
    {.id = "4.5-k",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 50"), Hex("AA 50 00 00 00 00 03 + 72×00")},
                {Hex("AA 51 00 00"), Hex(kQRecord)},
                {Hex("AA 51"), std::nullopt}},
     .messages = Strings{},
     .rows = {{0, Times(12, "0")}, {1, Times(12, "")}, {2, Times(12, "")}}},
    // 4.5-l: count 0 of slot records: "No Data", the port left open
    {.id = "4.5-l",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {{Hex("AA 20 FE 07 02"), Hex("AA 20 + 6×00 + 00 00 + 30×00")},
                {Hex("AA 23"), Hex(kEmptyIndexBlock)}},
     .requestCount = 1,
     .messages = Strings{"No Data"},
     .portOpen = true},
    // 4.5-m, mended: an unsealed count reply is a damaged frame: a bad reply, not a count of 0
    {.id = "4.5-m",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("53 4E"), Hex("53 4E + 54×00")},
                {Hex("47 4E"), Hex(kLimits)},
                {Hex("44 4E"), Hex(kFrameRecord)}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .portOpen = false},
    // 4.5-m: count 0 in two-letter frames: "No data", the port left open (a sealed reply)
    {.id = "4.5-m sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("53 4E"), Sealed(Hex("53 4E + 54×00"))},
                {Hex("47 4E"), Sealed(Hex(kLimits))},
                {Hex("44 4E"), Sealed(Hex(kFrameRecord))}},
     .requestCount = 1,
     .messages = Strings{"No data"},
     .portOpen = true},
    // Records 3 and 7 of 8 come damaged (a garbled wavelength name, a reply without its line
    // feed): each is shown as unreadable and named, and every other record is read.
    {.id = "text records 3 and 7 unreadable",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Text("8.\r\n")},
                {Text("get history[3]\n"), Text("1310mm -12.00dbm -10.00dbm\r\n")},
                {Text("get history[7]\n"), Text("1310nm -12.00dbm -10.00dbm")},
                {Text("get history["), Text(kTextRecord)}},
     .requestCount = 9,
     .messages = Strings{"Uploaded 6 records. 2 records could not be read: No. 3, 7."},
     .rows = {{0, kDashedRow}, {1, kDashedRow}, {2, kUnreadableRow}, {3, kDashedRow},
              {5, kDashedRow}, {6, kUnreadableRow}, {7, kDashedRow}},
     .portOpen = false,
     .recordCount = 8},
    // The same on RV7B: record 3 lost a byte on the way, record 7 does not begin with AA.
    {.id = "Q records 3 and 7 unreadable",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 50"), Hex("AA 50 00 00 00 00 08 + 72×00")},
                {Hex("AA 51 00 02"), LostByte(Hex(kQRecord), 12)},
                {Hex("AA 51 00 06"), Hex("AB 51 + 77×00")},
                {Hex("AA 51"), Hex(kQRecord)}},
     .requestCount = 9,
     .messages = Strings{"Uploaded 6 records. 2 records could not be read: No. 3, 7."},
     .rows = {{0, Times(12, "0")}, {1, Times(12, "0")}, {2, kUnreadableRv7bRow},
              {3, Times(12, "0")}, {6, kUnreadableRv7bRow}, {7, Times(12, "0")}},
     .recordCount = 8},
};

class PowerUploadRows : public tarvex::rows::ExchangeTestWithParam<UploadRow> {};

TEST_P(PowerUploadRows, UploadAsksInOrderAndEndsAsTheMeterSays) {
    const UploadRow& row = GetParam();
    tarvex::rows::PowerPage page(row.type, row.family, row.script);
    page.Upload();
    const auto& host = page.line.host;

    const std::vector<Bytes> requests = page.line.Requests();
    for (const Sent& sent : row.sent) {
        ASSERT_LT(sent.index, static_cast<int>(requests.size()));
        EXPECT_EQ(tarvex::rows::HexOf(requests[sent.index]), tarvex::rows::HexOf(sent.bytes))
            << "request " << sent.index;
    }
    if (row.requestCount >= 0) {
        EXPECT_EQ(static_cast<int>(requests.size()), row.requestCount);
    }
    if (row.messages) {
        EXPECT_EQ(host.Messages(), *row.messages);
    }
    for (const Cells& cells : row.rows) {
        const Strings shown = page.Row(cells.row);
        ASSERT_GE(shown.size(), cells.cells.size());
        EXPECT_EQ(Strings(shown.begin(), shown.begin() + static_cast<long>(cells.cells.size())),
                  cells.cells)
            << "row " << cells.row;
    }
    if (!row.progress.empty()) {
        EXPECT_EQ(tarvex::rows::ProgressSteps(host.Events(), ids::kPowerProgress),
                  tarvex::rows::Moves(row.progress));
    }
    if (row.statusShown) {
        EXPECT_TRUE(tarvex::rows::TextShown(host.Events(), ids::kPowerStatus, row.statusShown));
    }
    if (row.statusAtEnd) {
        EXPECT_TRUE(host.Visible(ids::kPowerStatus));
        EXPECT_EQ(host.Text(ids::kPowerStatus), row.statusAtEnd);
    }
    if (row.progressHidden) {
        EXPECT_FALSE(host.Visible(ids::kPowerProgress));
    }
    if (row.portOpen) {
        EXPECT_EQ(page.line.link.IsOpen(), *row.portOpen);
    }
    if (row.recordCount) {
        EXPECT_EQ(page.records.RecordCount(), *row.recordCount);
    }
    EXPECT_TRUE(host.Enabled(ids::kPowerUpload));
}

INSTANTIATE_TEST_SUITE_P(Uploads, PowerUploadRows, ::testing::ValuesIn(kUploadRows),
                         tarvex::rows::RowName<UploadRow>);

}  // namespace
