// The threshold Set against a scripted meter: the commands and frames the program writes from
// the table, and what it tells the operator about the meter's acknowledgements.
#include <gtest/gtest.h>

#include <algorithm>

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
using tarvex::rows::Strings;
using tarvex::rows::Text;

constexpr const char* kConfirm = "Are you sure to set the threshold!?";
// Mended: the question goes on to say what the Set changes; with no Upload before it, that the
// meter's values are not known here.
const std::string kQuestion = std::string(kConfirm) + "\n\n" + kMeterNotKnown;
constexpr const char* kFinished = "Set Threshold Finish!";

// A blank cell is never written as a value (a mend of the program): with text commands a group
// blank in all three cells is not sent and the closing message names it; any other blank refuses
// the Set before anything is written.
std::string FinishedKeeping(const std::string& groups) {
    return std::string(kFinished) +
           "\n\nBlank groups were not sent; the meter keeps its own values there: " + groups + ".";
}
std::string BlankRefused(const char* cell) {
    return std::string(cell) +
           " limit is blank. Fill in all three limits of the group. Nothing "
           "was set.";
}
const std::string kEveryRow = " in No. 1, 2, 3, 4, 5, 6, 7, 8, 9, 10";
const std::string kRowsAfterFirst = " in No. 2, 3, 4, 5, 6, 7, 8, 9, 10";
// RQ8A's whole table blank, or all but the 1310 nm group of the first row.
const std::string kRq8aBlank =
    "1310nm" + kEveryRow + "; 1490nm" + kEveryRow + "; 1550nm" + kEveryRow;
const std::string kRq8aBlankButFirst =
    "1310nm" + kRowsAfterFirst + "; 1490nm" + kEveryRow + "; 1550nm" + kEveryRow;

// Every text command acknowledged "ok".
const Script kOk{{Text("set"), Text("ok\n")}};
// What a Set that fails on row 1 adds: which rows were written.
const std::string kRow1Failed =
    "\n\nNo row was written. No. 1 may be partly written. Not written: No. 2-10.";

struct Edit {
    int row;
    int col;
    const char* text;
};

// The first row's 1310 nm group filled in.
const std::vector<Edit> kFirstGroupFilled = {{0, 2, "-10.00"}, {0, 3, "-20.00"}, {0, 4, "-30.00"}};

// Every RV7B cell filled in, each group Pass -10, Warn -20, Fail -30 (columns 1-18).
std::vector<Edit> Rv7bFilled() {
    std::vector<Edit> edits;
    for (int row = 0; row < 10; ++row) {
        for (int col = 1; col <= 18; ++col) {
            edits.push_back({row, col, col % 3 == 1 ? "-10" : col % 3 == 2 ? "-20" : "-30"});
        }
    }
    return edits;
}

// Request `index` is `bytes`.
struct Sent {
    int index;
    Bytes bytes;
};

struct SetRow {
    const char* id;
    DeviceType type;
    Family family;
    // The examples' tables name every row as the page shows it ("Pon"), names an upload or the
    // operator gave; a fresh table's "Pon" only stands in and is never sent (a mend).
    bool freshNames = false;
    std::vector<Edit> edits = {};
    int cursorRow = 0;
    Script script = {};
    std::vector<Sent> sent = {};
    int requestCount = -1;
    const char* neverSent = nullptr;  // no request begins with this text
    std::optional<Strings> messages = std::nullopt;
    bool progressHidden = false;
    std::optional<bool> portOpen = std::nullopt;
};

void PrintTo(const SetRow& row, std::ostream* out) { *out << row.id; }

Bytes Block(const char* text) { return Text(text, 120); }

const SetRow kSetRows[] = {
    // 3.3-a: the value command of the first row and 1310 nm, then the rest of the table
    {.id = "3.3-a",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = {{0, 2, "-10.00"}, {0, 3, "-20.00"}, {0, 4, "-30.00"}},
     .script = kOk,
     .sent = {{0, Hex("73 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 5B 2D 31 30 "
                      "2E 30 30 2C 2D 32 30 2E 30 30 2C 2D 33 30 2E 30 30 5D 0A + 76×00")},
              // mended: the blank groups are left out
              {1, Block("set threshold[1] name[Pon]\n")},
              {2, Block("set threshold[2] name[Pon]\n")},
              {10, Block("set threshold[10] name[Pon]\n")}},
     .requestCount = 11,
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlankButFirst)}},
    // 3.3-a on a fresh table, mended: its placeholder names are not sent; the meter keeps its
    // own, and the closing message says so
    {.id = "3.3-a fresh",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .freshNames = true,
     .edits = {{0, 2, "-10.00"}, {0, 3, "-20.00"}, {0, 4, "-30.00"}},
     .script = kOk,
     .sent = {{0, Hex("73 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 5B 2D 31 30 "
                      "2E 30 30 2C 2D 32 30 2E 30 30 2C 2D 33 30 2E 30 30 5D 0A + 76×00")}},
     .requestCount = 1,
     .neverSent = "set threshold[1] name",
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlankButFirst) +
                                        "\n\nNo name was given for No. 1-10 (\"Pon\" only stands "
                                        "in): the meter keeps its own names there."}},
    // 3.3-b: the name command of the first row
    {.id = "3.3-b",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = kOk,
     // mended: the blank groups before it are left out, so it is the first request
     .sent = {{0, Hex("73 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 6E 61 6D 65 5B 50 6F 6E "
                      "5D 0A + 93×00")}},
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlank)}},
    // 3.3-c: 10.00, 0.00, -40.00 on 1310 nm lie within the limits (bounds included)
    {.id = "3.3-c in range",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = {{0, 2, "10.00"}, {0, 3, "0.00"}, {0, 4, "-40.00"}},
     .script = kOk,
     .sent = {{0, Hex("73 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 31 33 31 30 5B 31 30 2E "
                      "30 30 2C 30 2E 30 30 2C 2D 34 30 2E 30 30 5D 0A + 79×00")}},
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlankButFirst)}},
    // 3.3-c: 10.01 is refused with the message naming 10.00 and -40.00
    {.id = "3.3-c out of range",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = {{0, 2, "10.01"}, {0, 3, "0.00"}, {0, 4, "-40.00"}},
     .script = kOk,
     // mended: every row is checked before the confirmation, so a value out of range never leaves
     // the meter with half a table; nothing is written and the port is closed
     .requestCount = 0,
     .neverSent = "set threshold[1] 1310",
     .messages =
         Strings{"Fail\n\nWavelength 1310nm\nThreshold value must between 10.00 And -40.00"},
     .portOpen = false},
    // 3.3-d: a blank group is sent with its blank texts
    {.id = "3.3-d",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = kOk,
     // mended: a blank group is never written as a value; the meter keeps its own
     .requestCount = 10,
     .neverSent = "set threshold[1] 1310",
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlank)}},
    // 3.3-e: the reply "unknown" holds an o and a k: an acknowledgement
    {.id = "3.3-e unknown",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = kFirstGroupFilled,  // so that the 1310 nm command goes out
     .script = {{Text("set threshold[1] 1310"), Text("unknown")}, {Text("set"), Text("ok\n")}},
     // mended: a meter that answers "unknown" did not take the command; only "ok" acknowledges;
     // the row is named as the grid numbers it, and the message says which rows were written
     .requestCount = 1,
     .messages =
         Strings{kQuestion, "Set Wavelength=1310,Row = 1 threshold failed！" + kRow1Failed}},
    // 3.3-e: the reply "error" is not
    {.id = "3.3-e error",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = kFirstGroupFilled,  // so that the 1310 nm command goes out
     .script = {{Text("set threshold[1] 1310"), Text("error")}, {Text("set"), Text("ok\n")}},
     .requestCount = 1,
     // mended: the row is named as the grid numbers it (No. 1), not from 0, and the message says
     // which rows were written
     .messages =
         Strings{kQuestion, "Set Wavelength=1310,Row = 1 threshold failed！" + kRow1Failed}},
    // 3.3-e: a refused name command of row 0
    {.id = "3.3-e name",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("set threshold[1] name"), Text("error")}, {Text("set"), Text("ok\n")}},
     .requestCount = 1,  // mended: the blank groups before it are left out
     // mended: the row is named as the grid numbers it (No. 1), not from 0, and the message says
     // which rows were written
     .messages = Strings{kQuestion, "Set Row = 1 threshold failed！" + kRow1Failed}},
    // 3.3-f: device type 0 writes only the cursor row (numbered 3): linear values, Fail, Warn,
    // Pass per group; a blank is 0 dBm
    {.id = "3.3-f",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .edits = {{2, 1, "-10.00"}, {2, 2, "-20.00"}, {2, 3, "-30.00"}},
     .cursorRow = 2,
     .script = {{Hex("AA 07"), Hex("AA 07 02 + 37×00")}},
     // mended: the blank 1490 and 1550 nm groups refuse the Set before anything is written
     .requestCount = 0,
     .messages = Strings{BlankRefused("No. 3 1490nm: the Pass")},
     .progressHidden = true},
    // 3.3-f: a reply whose byte 0 is 0 gets no message
    {.id = "3.3-f unconfirmed",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     // the whole row filled in, so that it is written (a blank is never written)
     .edits = {{2, 1, "-10.00"},
               {2, 2, "-20.00"},
               {2, 3, "-30.00"},
               {2, 4, "-10.00"},
               {2, 5, "-20.00"},
               {2, 6, "-30.00"},
               {2, 7, "-10.00"},
               {2, 8, "-20.00"},
               {2, 9, "-30.00"}},
     .cursorRow = 2,
     .script = {{Hex("AA 07"), Hex("00 + 39×00")}},
     .requestCount = 1,
     // mended: the operator is told the row was not confirmed instead of nothing; the question
     // names the one row written
     .messages =
         Strings{std::string(kConfirm) +
                     "\n\nOnly No. 3, the row with the cursor, is written.\n\n" + kMeterNotKnown,
                 "Set No. 3 threshold was not confirmed by the meter. Please "
                 "check the meter and set it again."}},
    // 3.3-g: the two-letter form reports every refused row and still sends all ten
    {.id = "3.3-g",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .script = {{Hex("57"), Hex("56×00")}},
     // mended: a frame carries whole rows, so the blank table refuses the Set before anything is
     // written
     .requestCount = 0,
     .messages = Strings{BlankRefused("No. 1 1310nm: the Pass")}},
    // 3.3-h: a "W" frame with values, in table order, dBm, little-endian
    {.id = "3.3-h",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .edits = {{0, 2, "-10.00"}, {0, 3, "-20.00"}, {0, 4, "-30.00"}},
     .script = {{Hex("57"), Hex("59 + 55×00")}},
     // mended: the blank 1490 and 1550 nm groups refuse the Set before anything is written
     .requestCount = 0,
     .messages = Strings{BlankRefused("No. 1 1490nm: the Pass")}},
    // 3.3-i: device type 2's write frame: blank is 0 dBm, linear 1.0, big-endian
    {.id = "3.3-i",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {{Hex("AA 41"), Hex("AA 41 A9 + 76×00")}},
     // mended: the blank table refuses the Set before anything is written
     .requestCount = 0,
     .messages = Strings{BlankRefused("No. 1 1270nm: the Pass")}},
    // 3.3-i filled in: the ten rows go out; mended: "successfully" comes once, after the last
    // row, although this meter marks the table complete (A9) in every acknowledgement
    {.id = "3.3-i filled",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .edits = Rv7bFilled(),
     .script = {{Hex("AA 41"), Hex("AA 41 A9 + 76×00")}},
     .requestCount = 10,
     .messages = Strings{kQuestion, "successfully"},
     .progressHidden = true},
    // 3.3-j: a name beyond 7-bit ASCII reaches the meter as the low bytes of its characters
    {.id = "3.3-j",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .edits = {{0, 1, "Pé"}},
     .script = kOk,
     // mended: the blank groups before it are left out, so it is the first request
     .sent = {{0, Hex("73 65 74 20 74 68 72 65 73 68 6F 6C 64 5B 31 5D 20 6E 61 6D 65 5B 50 E9 5D "
                      "0A + 94×00")}},
     .messages = Strings{kQuestion, FinishedKeeping(kRq8aBlank)}},
};

class ThresholdSetRows : public tarvex::rows::ExchangeTestWithParam<SetRow> {};

TEST_P(ThresholdSetRows, SetWritesTheTableAsTheMeterTakesIt) {
    const SetRow& row = GetParam();
    tarvex::rows::ScriptedLine line(row.type, row.family, PageKind::Threshold, row.script);
    ThresholdTable table(row.type);
    table.InitRows();
    if (!row.freshNames) {
        for (int r = 0; r < kRowCount; ++r) table.SetNameFromMeter(r, table.Name(r));
    }
    for (const Edit& edit : row.edits) tarvex::rows::EditCell(table, edit.row, edit.col, edit.text);
    const int cursor = row.cursorRow;
    ThresholdOperations operations(row.type, line.link, line.host,
                                   {&table, [cursor] { return cursor; }, {}});
    operations.SetThresholds();

    const std::vector<Bytes> requests = line.Requests();
    for (const Sent& sent : row.sent) {
        ASSERT_LT(sent.index, static_cast<int>(requests.size()));
        EXPECT_EQ(tarvex::rows::HexOf(requests[sent.index]), tarvex::rows::HexOf(sent.bytes))
            << "request " << sent.index;
    }
    if (row.requestCount >= 0) {
        EXPECT_EQ(static_cast<int>(requests.size()), row.requestCount);
    }
    if (row.neverSent) {
        const Bytes prefix = Text(row.neverSent);
        for (const Bytes& request : requests) {
            EXPECT_FALSE(request.size() >= prefix.size() &&
                         std::equal(prefix.begin(), prefix.end(), request.begin()))
                << tarvex::rows::HexOf(request);
        }
    }
    if (row.messages) {
        EXPECT_EQ(line.host.Messages(), *row.messages);
    }
    if (row.progressHidden) {
        EXPECT_FALSE(line.host.Visible(ids::kThresholdProgress));
    }
    if (row.portOpen) {
        EXPECT_EQ(line.link.IsOpen(), *row.portOpen);
    }
    EXPECT_TRUE(line.host.Enabled(ids::kThresholdSet));
}

INSTANTIATE_TEST_SUITE_P(Writes, ThresholdSetRows, ::testing::ValuesIn(kSetRows),
                         tarvex::rows::RowName<SetRow>);

}  // namespace
