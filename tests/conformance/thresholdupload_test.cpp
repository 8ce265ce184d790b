// The threshold Upload against a scripted meter: the requests the program writes in each command
// family, and the table it shows from the meter's replies.
#include <gtest/gtest.h>

#include "resources/ids.h"
#include "rows.h"
#include "thresholds/thresholdmodel.h"
#include "thresholds/thresholdoperations.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;
using tarvex::rows::Bytes;
using tarvex::rows::Family;
using tarvex::rows::Hex;
using tarvex::rows::Script;
using tarvex::rows::Sealed;
using tarvex::rows::Strings;
using tarvex::rows::Text;

constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kRed = 0x6F00FA;
constexpr const char* kUploaded = "Upload all the data successfully!";
constexpr const char* kCommunicationError =
    "Communication Error! Please check the USB connection or the meter!";
constexpr const char* kInterrupted = "Data is interrupted,please upload again!";

// The meter's row replies.
// Device type 0: Fail 0.0001, Warn 0.001, Pass 0.01 in every group, byte 0 not AA.
const char* const kRq7aRow =
    "55 06 00 00 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 B7 D1 "
    "38 6F 12 83 3A 0A D7 23 3C";
// The same with neither byte 0 = AA nor byte 1 = 06.
const char* const kRq7aRowRejected =
    "55 07 00 00 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 B7 D1 38 6F 12 83 3A 0A D7 23 3C 17 B7 D1 "
    "38 6F 12 83 3A 0A D7 23 3C";
// Device type 2: Fail 0.00001, Warn 0.0001, Pass 0.001 in every group.
const char* const kRv7bRow =
    "AA 40 00 00 00 37 27 C5 AC 38 D1 B7 17 3A 83 12 6F 37 27 C5 AC 38 D1 B7 17 3A 83 12 6F 37 27 "
    "C5 AC 38 D1 B7 17 3A 83 12 6F 37 27 C5 AC 38 D1 B7 17 3A 83 12 6F 37 27 C5 AC 38 D1 B7 17 3A "
    "83 12 6F 37 27 C5 AC 38 D1 B7 17 3A 83 12 6F 00 00";
const char* const kRv7bZeroRow = "AA 40 00 00 00 + 74×00";
// The two-letter "P" reply: name "Pon", then -10, -20, -30, -11, -21, -31, -12, -22, -32.
const char* const kTwoLetterRow =
    "50 30 00 00 00 50 6F 6E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 C1 00 00 A0 C1 00 00 F0 "
    "C1 00 00 30 C1 00 00 A8 C1 00 00 F8 C1 00 00 40 C1 00 00 B0 C1 00 00 00 C2";

Script Answer(const char* requestHex, const char* replyHex) {
    return {{Hex(requestHex), Hex(replyHex)}};
}

// Text meters: every name request answered `name`, every value request `values`.
Script TextAnswers(const char* values, const char* name = "Pon\n") {
    return {{Text("get threshold["), Text(name), Text(" name\n")},
            {Text("get threshold["), Text(values)}};
}

// Request `index` (after the probes) is `bytes`.
struct Sent {
    int index;
    Bytes bytes;
};

struct UploadRow {
    const char* id;
    DeviceType type;
    Family family;
    Script script;
    std::vector<Sent> sent = {};
    int requestCount = -1;
    Strings messages = {};
    // The texts of columns `cellsFrom`, `cellsFrom` + 1, ... in every row; column 0 always shows
    // the row's number.
    int cellsFrom = 1;
    Strings cells = {};
    Strings names = {};                                  // per row, when given
    std::optional<std::uint32_t> colour = std::nullopt;  // of every value cell
    const char* status = nullptr;    // the status text shown; nullptr: not shown
    std::vector<int> progress = {};  // the moves of the progress bar, when given
    bool progressHidden = false;
    std::optional<bool> portOpen = std::nullopt;
};

void PrintTo(const UploadRow& row, std::ostream* out) { *out << row.id; }

Strings Repeat(const Strings& group, int times, const Strings& after = {}) {
    Strings cells;
    for (int i = 0; i < times; ++i) cells.insert(cells.end(), group.begin(), group.end());
    cells.insert(cells.end(), after.begin(), after.end());
    return cells;
}

const UploadRow kUploadRows[] = {
    // 3.2-a: device type 0 reads row r with AA 06 r, rows 0 to 9 in order
    {.id = "3.2-a type 0",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = Answer("AA 06", kRq7aRow),
     .sent = {{0, Hex("AA 06 00 + 37×00")}, {9, Hex("AA 06 09 + 37×00")}},
     .requestCount = 10,
     .messages = {kUploaded},
     .progress = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    // 3.2-a: device type 2 reads row r with AA 40 r
    {.id = "3.2-a type 2",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = Answer("AA 40", kRv7bRow),
     .sent = {{0, Hex("AA 40 00 + 76×00")}, {9, Hex("AA 40 09 + 76×00")}},
     .requestCount = 10,
     .messages = {kUploaded},
     .progress = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    // 3.2-b, mended: the reply as the example gives it carries no length byte or check sum, so it
    // is a damaged two-letter frame: a bad reply after the first request.
    {.id = "3.2-b",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = Answer("50", kTwoLetterRow),
     .sent = {{0, Hex("50 30 14 00 94 + 35×00")}},
     .requestCount = 1,
     .messages = {kCommunicationError},
     .status = kInterrupted,
     .progressHidden = true,
     .portOpen = false},
    // 3.2-b: the two-letter "P" request of rows 0 to 9 (a sealed reply)
    {.id = "3.2-b sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("50"), Sealed(Hex(kTwoLetterRow))}},
     .sent = {{0, Hex("50 30 14 00 94 + 35×00")},
              {1, Hex("50 31 14 00 95 + 35×00")},
              {2, Hex("50 32 14 00 96 + 35×00")},
              {3, Hex("50 33 14 00 97 + 35×00")},
              {4, Hex("50 34 14 00 98 + 35×00")},
              {5, Hex("50 35 14 00 99 + 35×00")},
              {6, Hex("50 36 14 00 9A + 35×00")},
              {7, Hex("50 37 14 00 9B + 35×00")},
              {8, Hex("50 38 14 00 9C + 35×00")},
              {9, Hex("50 39 14 00 9D + 35×00")}},
     .requestCount = 10,
     .messages = {kUploaded}},
    // 3.2-c: text request lines of device type 1: 1310, 1490, 1550, then the name
    {.id = "3.2-c type 1",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = TextAnswers("-10.00,-20.00,-30.00\n"),
     .sent = {{0, Hex("67 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 0A + 18×00")},
              {1, Text("get threshold[1] 1490\n", 40)},
              {2, Text("get threshold[1] 1550\n", 40)},
              {3,
               Hex("67 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 6E 61 6D 65 0A + 18×00")}},
     .requestCount = 40,
     .messages = {kUploaded}},
    // 3.2-c: device type 3: 1270, 1310, 1490, 1550, 1577, then the name; row 10 asks for 1577
    {.id = "3.2-c type 3",
     .type = DeviceType::RQ8C,
     .family = Family::Text,
     .script = TextAnswers("-10.00,-20.00,-30.00\n"),
     .sent = {{0, Text("get threshold[1] 1270\n", 40)},
              {1, Text("get threshold[1] 1310\n", 40)},
              {2, Text("get threshold[1] 1490\n", 40)},
              {3, Text("get threshold[1] 1550\n", 40)},
              {4, Text("get threshold[1] 1577\n", 40)},
              {5, Text("get threshold[1] name\n", 40)},
              {58, Hex("67 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 30 5D 20 31 35 37 37 0A + "
                       "17×00")}},
     .requestCount = 60,
     .messages = {kUploaded}},
    // 3.2-d: device type 0 takes a reply 55 06 (byte 1 echoes the read code)
    {.id = "3.2-d",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = Answer("AA 06", kRq7aRow),
     .messages = {kUploaded},
     .cells = Repeat({"-20.00", "-30.00", "-40.00"}, 3, {""}),
     .colour = kGrey},
    // 3.2-d counter-check: a reply 55 07 fails both tests and is refused
    {.id = "3.2-d counter",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = Answer("AA 06", kRq7aRowRejected),
     .messages = {kCommunicationError},
     .cells = Repeat({" "}, 9, {""}),
     .status = kInterrupted,
     .progressHidden = true,
     .portOpen = false},
    // 3.2-e: device type 2, linear 0.001 as the third float of a group: Pass -30.00
    {.id = "3.2-e",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = Answer("AA 40", kRv7bRow),
     .messages = {kUploaded},
     .cells = Repeat({"-30.00", "-40.00", "-50.00"}, 6, {"", ""}),
     .colour = kGrey},
    // 3.2-f: the text reply line -10.00,-20.00,-30.00 fills Pass, Warn, Fail
    {.id = "3.2-f",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = TextAnswers("-10.00,-20.00,-30.00\n"),
     .messages = {kUploaded},
     .cellsFrom = 2,
     .cells = Repeat({"-10.00", "-20.00", "-30.00"}, 3, {}),
     .names = Repeat({"Pon"}, 10),
     .colour = kGrey},
    // 3.2-f variant: -10,,-30 fills Pass -10.00, Warn -30.00, Fail 0.00
    {.id = "3.2-f variant",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = TextAnswers("-10,,-30\n"),
     .messages = {kUploaded},
     .cellsFrom = 2,
     .cells = Repeat({"-10.00", "-30.00", "0.00"}, 3, {}),
     .names = Repeat({"Pon"}, 10),
     .colour = kRed},
    // 3.2-f: on device type 3 the 1310 group is columns 5, 6, 7
    {.id = "3.2-f type 3",
     .type = DeviceType::RQ8C,
     .family = Family::Text,
     .script = TextAnswers("-10.00,-20.00,-30.00\n"),
     .messages = {kUploaded},
     .cellsFrom = 5,
     .cells = {"-10.00", "-20.00", "-30.00"}},
    // 3.2-g: a text reply without its line feed on row 4 ends the upload; the names read so far
    // stay, the values do not change. Mended: the status line adds the rows read whole (1-3),
    // which are kept as an interrupted upload.
    {.id = "3.2-g",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get threshold[1] name"), Text("R1\n")},
                {Text("get threshold[2] name"), Text("R2\n")},
                {Text("get threshold[3] name"), Text("R3\n")},
                {Text("get threshold[4] 1310"), Text("-10.00,-20.00,-30.00")},
                {Text("get threshold["), Text("-10.00,-20.00,-30.00\n")}},
     .messages = {kCommunicationError},
     .cellsFrom = 2,
     .cells = Repeat({" "}, 9),
     .names = {"R1", "R2", "R3", "", "Pon", "Pon", "Pon", "Pon", "Pon", "Pon"},
     .status = "Data is interrupted,please upload again! 3 of 10 rows read.",
     .progressHidden = true,
     .portOpen = false},
    // 3.2-h: device type 2, linear 0 everywhere: every value blank
    {.id = "3.2-h",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = Answer("AA 40", kRv7bZeroRow),
     .messages = {kUploaded},
     .cells = Repeat({" "}, 18)},
    // 3.2-i, mended: the unsealed reply is a damaged frame: nothing of it is shown
    {.id = "3.2-i",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = Answer("50", kTwoLetterRow),
     .messages = {kCommunicationError},
     .cellsFrom = 2,
     .cells = Repeat({" "}, 9),
     .status = kInterrupted,
     .progressHidden = true,
     .portOpen = false},
    // 3.2-i: the two-letter "P" reply: name at 5, nine little-endian floats from 20 (sealed)
    {.id = "3.2-i sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("50"), Sealed(Hex(kTwoLetterRow))}},
     .messages = {kUploaded},
     .cells = {"Pon", "-10.00", "-20.00", "-30.00", "-11.00", "-21.00", "-31.00", "-12.00",
               "-22.00", "-32.00"},
     .colour = kGrey},
};

class ThresholdUploadRows : public tarvex::rows::ExchangeTestWithParam<UploadRow> {};

TEST_P(ThresholdUploadRows, UploadWritesItsRequestsAndShowsTheMetersTable) {
    const UploadRow& row = GetParam();
    tarvex::rows::ScriptedLine line(row.type, row.family, PageKind::Threshold, row.script);
    ThresholdTable table(row.type);
    table.InitRows();
    ThresholdOperations operations(row.type, line.link, line.host, {&table, [] { return 0; }, {}});
    operations.UploadThresholds();

    const std::vector<Bytes> requests = line.Requests();
    for (const Sent& sent : row.sent) {
        ASSERT_LT(sent.index, static_cast<int>(requests.size()));
        EXPECT_EQ(tarvex::rows::HexOf(requests[sent.index]), tarvex::rows::HexOf(sent.bytes))
            << "request " << sent.index;
    }
    if (row.requestCount >= 0) {
        EXPECT_EQ(static_cast<int>(requests.size()), row.requestCount);
    }
    EXPECT_EQ(line.host.Messages(), row.messages);
    for (int r = 0; r < kRowCount; ++r) {
        EXPECT_EQ(table.CellText(0, r), std::to_string(r + 1));
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const int col = row.cellsFrom + static_cast<int>(i);
            EXPECT_EQ(table.CellText(col, r), row.cells[i]) << "row " << r << " column " << col;
        }
        if (!row.names.empty()) {
            EXPECT_EQ(table.CellText(1, r), row.names[r]) << "row " << r;
        }
        if (row.colour) {
            const int first = table.Shape().FirstValueColumn();
            for (int k = 0; k < table.Shape().ValueCount(); ++k) {
                EXPECT_EQ(table.CellBackground(first + k, r), row.colour)
                    << "row " << r << " column " << first + k;
            }
        }
    }
    if (row.status) {
        EXPECT_TRUE(line.host.Visible(ids::kThresholdStatus));
        EXPECT_EQ(line.host.Text(ids::kThresholdStatus), row.status);
    } else {
        EXPECT_FALSE(line.host.Visible(ids::kThresholdStatus));
    }
    if (!row.progress.empty()) {
        EXPECT_EQ(tarvex::rows::ProgressSteps(line.host.Events(), ids::kThresholdProgress),
                  tarvex::rows::Moves(row.progress));
    }
    if (row.progressHidden) {
        EXPECT_FALSE(line.host.Visible(ids::kThresholdProgress));
    }
    if (row.portOpen) {
        EXPECT_EQ(line.link.IsOpen(), *row.portOpen);
    }
    EXPECT_TRUE(line.host.Enabled(ids::kThresholdUpload));
}

INSTANTIATE_TEST_SUITE_P(Replies, ThresholdUploadRows, ::testing::ValuesIn(kUploadRows),
                         tarvex::rows::RowName<UploadRow>);

}  // namespace
