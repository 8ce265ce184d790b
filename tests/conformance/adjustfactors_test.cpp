// The Adjust value page against a scripted meter: the commands and frames of Upload, Set and
// Reset, and what the page's edits show from the meter's replies.
#include "factors/adjustfactors.h"

#include <gtest/gtest.h>

#include "resources/ids.h"
#include "rows.h"

namespace {

using namespace tarvex;
using namespace tarvex::adjust;
using tarvex::rows::Bytes;
using tarvex::rows::Family;
using tarvex::rows::Hex;
using tarvex::rows::Script;
using tarvex::rows::Sealed;
using tarvex::rows::Strings;
using tarvex::rows::Text;

constexpr const char* kBadReply = "Please check the USB connection or the meter!";
constexpr const char* kSetDone = "Set Successed !";
constexpr const char* kResetDone = "Reset Successed !";
constexpr int kCw1310 = ids::kFactorCw1310;  // 1025
constexpr int kBu1310 = ids::kFactorBu1310;  // 1026
constexpr int kCw1490 = ids::kFactorCw1490;  // 1027
constexpr int kCw1550 = ids::kFactorCw1550;  // 1028
constexpr int kCw1270 = ids::kFactorCw1270;  // 1030
constexpr int kCw1577 = ids::kFactorCw1577;  // 1031
constexpr int kBu1270 = ids::kFactorBu1270;  // 1032

// The "ON" reply: 0.5, -0.25, 1.0, 0.25 at offsets 20, 24, 28, 32.
const char* const kFactorFrame = "4F 4E + 18×00 + 00 00 00 3F 00 00 80 BE 00 00 80 3F 00 00 80 3E";
// The "CN" frame of the edits 0.25, 0.50, -0.25, 1.00.
const char* const kSetFrame =
    "43 4E 24 03 AF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 80 BE 00 00 80 "
    "3F 00 00 80 3E";

enum class Press { Upload, Set, Reset, UploadThenSet };

// An edit and its text.
struct EditText {
    int id;
    const char* text;
};

// Request `index` is `bytes`.
struct Sent {
    int index;
    Bytes bytes;
};

struct AdjustRow {
    const char* id;
    DeviceType type;
    Family family;
    Press press;
    std::vector<EditText> typed = {};  // what the operator typed before
    Script script = {};
    std::vector<Sent> sent = {};
    int requestCount = -1;
    std::optional<Strings> messages = std::nullopt;
    // Each message's first paragraph: the described message a mend goes on after.
    std::optional<Strings> messageLeads = std::nullopt;
    std::vector<EditText> shown = {};  // what the edits show afterwards
    std::optional<bool> portOpen = std::nullopt;
};

void PrintTo(const AdjustRow& row, std::ostream* out) { *out << row.id; }

Bytes Command(const char* text) { return Text(text, 50); }

const std::vector<EditText> kFourTyped{
    {kCw1310, "0.25"}, {kBu1310, "0.50"}, {kCw1490, "-0.25"}, {kCw1550, "1.00"}};
// The four edits after a reset whose read-back finds 0 everywhere.
const std::vector<EditText> kFourReadBack{
    {kCw1310, "0.00"}, {kBu1310, "0.00"}, {kCw1490, "0.00"}, {kCw1550, "0.00"}};

// Set commands acknowledged, values read back.
const Script kSetOk{{Text("cal wave["), Text("ok\r\n")}, {Text("get wave["), Text("0.00\n")}};

// The first set command answered "o" without "k"; any later one "ok".
const Script kSetOAnswered = {{Text("cal wave[CW1310]"), Text("o\r\n")},
                              {Text("cal wave["), Text("ok\r\n")},
                              {Text("get wave["), Text("0.00\n")}};

const AdjustRow kAdjustRows[] = {
    // 5.1-a: the text read command of CW1310
    {.id = "5.1-a",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave["), Text("0.00\n")}},
     .sent = {{0, Hex("67 65 74 20 77 61 76 65 5B 43 57 31 33 31 30 5D 20 6F 66 66 73 65 74 0A + "
                      "26×00")}}},
    // 5.1-b: device type 1 reads four factors in key order
    {.id = "5.1-b type 1",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave["), Text("0.00\n")}},
     .sent = {{0, Command("get wave[CW1310] offset\n")},
              {1, Command("get wave[BU1310] offset\n")},
              {2, Command("get wave[CW1490] offset\n")},
              {3, Command("get wave[CW1550] offset\n")}},
     .requestCount = 4,
     .messages = Strings{}},
    // 5.1-b: device type 3 seven
    {.id = "5.1-b type 3",
     .type = DeviceType::RQ8C,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave["), Text("0.00\n")}},
     .sent = {{0, Command("get wave[CW1270] offset\n")},
              {1, Command("get wave[BU1270] offset\n")},
              {2, Command("get wave[CW1310] offset\n")},
              {3, Command("get wave[BU1310] offset\n")},
              {4, Command("get wave[CW1490] offset\n")},
              {5, Command("get wave[CW1550] offset\n")},
              {6, Command("get wave[CW1577] offset\n")}},
     .requestCount = 7,
     .messages = Strings{}},
    // 5.1-c: 0.257 shows 0.26
    {.id = "5.1-c",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave[CW1310]"), Hex("30 2E 32 35 37 0A")},
                {Text("get wave["), Text("0.50\n")}},
     .shown = {{kCw1310, "0.26"}, {kBu1310, "0.50"}}},
    // 5.1-c, 2.3-i, mended: a reply with nothing before its line feed carries no value. Shown as
    // 0.00 it would be taken for the meter's factor (and written back by a Set that keeps the
    // factors not given); it is a bad reply, and the edit keeps what it showed.
    {.id = "5.1-c empty",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave[CW1310]"), Hex("30 2E 32 35 37 0A")},
                {Text("get wave[BU1310]"), Hex("0A")},
                {Text("get wave["), Text("0.50\n")}},
     .requestCount = 2,
     .messages = Strings{kBadReply},
     .shown = {{kCw1310, "0.26"}, {kBu1310, ""}}},
    {.id = "2.3-i",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Upload,
     .script = {{Text("get wave[CW1310]"), Hex("0A")}, {Text("get wave["), Text("0.50\n")}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .shown = {{kCw1310, ""}}},
    // 5.1-d: the set command of CW1310 for 0.25
    {.id = "5.1-d",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = kSetOk,
     .sent = {{0, Hex("63 61 6C 20 77 61 76 65 5B 43 57 31 33 31 30 5D 20 6F 66 66 73 65 74 5B 30 "
                      "2E 32 35 5D 0A + 20×00")}}},
    // 5.1-d: 1.5 with spaces around it is sent without them
    {.id = "5.1-d trimmed",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = {{kCw1310, " 1.5 "}, {kBu1310, "0.50"}, {kCw1490, "-0.25"}, {kCw1550, "1.00"}},
     .script = kSetOk,
     .sent = {{0, Hex("63 61 6C 20 77 61 76 65 5B 43 57 31 33 31 30 5D 20 6F 66 66 73 65 74 5B 31 "
                      "2E 35 5D 0A + 21×00")}}},
    // 5.1-d: an empty edit (mended: a factor nobody typed is never sent, the Set is refused
    // before the port search)
    {.id = "5.1-d empty",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = {{kCw1310, ""}, {kBu1310, "0.50"}, {kCw1490, "-0.25"}, {kCw1550, "1.00"}},
     .script = kSetOk,
     .requestCount = 0,
     .messages = Strings{"The value of ONU:1310nm(CW) is not a number the meter can take. "
                         "Nothing was set."}},
    // 5.1-e: every set command acknowledged "ok"; mended: this meter's read-back gives 0.00 for
    // every factor, so it kept none of the values sent, and the Set says so instead of success
    {.id = "5.1-e ok",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = kSetOk,
     .messages = Strings{"The meter did not take every factor: ONU:1310nm(CW) holds 0.00, not "
                         "0.25, ONU:1310nm holds 0.00, not 0.50, OLT:1490nm holds 0.00, not "
                         "-0.25, VIDEO:1550nm holds 0.00, not 1.00. Please set it again."},
     .portOpen = false},
    // 5.1-e: every set command acknowledged "ok", and the read-back gives the values sent
    {.id = "5.1-e ok, kept",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = {{Text("cal wave["), Text("ok\r\n")},
                {Text("get wave[CW1310]"), Text("0.25\n")},
                {Text("get wave[BU1310]"), Text("0.50\n")},
                {Text("get wave[CW1490]"), Text("-0.25\n")},
                {Text("get wave[CW1550]"), Text("1.00\n")}},
     .messages = Strings{kSetDone},
     .portOpen = false},
    // 5.1-e: a reply "o" without "k" is a failure
    {.id = "5.1-e o",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = kSetOAnswered,
     .requestCount = 1,
     .messageLeads = Strings{kBadReply},
     .portOpen = false},
    // 5.1-e, mended: the failure goes on to say what the meter may hold and what was not sent
    {.id = "5.1-e o, mended",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = kSetOAnswered,
     .requestCount = 1,
     .messages = Strings{std::string(kBadReply) +
                         "\n\nSent without an answer (the meter may hold it): ONU:1310nm(CW). Not "
                         "sent: ONU:1310nm, OLT:1490nm, VIDEO:1550nm."},
     .portOpen = false},
    // 5.1-f: text Reset
    {.id = "5.1-f text",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .press = Press::Reset,
     .typed = kFourTyped,
     .script = {{Text("set cal reset"), Text("ok\n")}, {Text("get wave["), Text("0.00\n")}},
     .sent = {{0, Hex("73 65 74 20 63 61 6C 20 72 65 73 65 74 0A + 22×00")}},
     .messages = Strings{kResetDone},
     // mended: after the reset the factors are read back, so the edits show what the meter
     // holds (0.00 here) instead of values it no longer has
     .shown = kFourReadBack},
    // 5.1-f, mended: the read-back "ON" reply as given carries no length byte or check sum, so it
    // is a damaged frame: a bad reply, and the edits keep what was typed
    {.id = "5.1-f frames",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Reset,
     .typed = kFourTyped,
     .script = {{Hex("52 4E"), Hex("52 4E")}, {Hex("4F 4E"), Hex("4F 4E + 34×00")}},
     .sent = {{0, Hex("52 4E 24 00 C4 + 31×00")}},
     .messages = Strings{kBadReply},
     .shown = kFourTyped},
    // 5.1-f: two-letter Reset "RN" (a sealed read-back)
    {.id = "5.1-f frames sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Reset,
     .typed = kFourTyped,
     .script = {{Hex("52 4E"), Hex("52 4E")}, {Hex("4F 4E"), Sealed(Hex("4F 4E + 34×00"), 36)}},
     .sent = {{0, Hex("52 4E 24 00 C4 + 31×00")}},
     .messages = Strings{kResetDone},
     // mended: the factors are read back ("ON"), as with text commands
     .shown = kFourReadBack},
    // 5.1-g, mended: the unsealed "ON" reply is a damaged frame: a bad reply, no factor shown
    {.id = "5.1-g",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Upload,
     .script = {{Hex("4F 4E"), Hex(kFactorFrame)}},
     .sent = {{0, Hex("4F 4E 14 00 B1 + 15×00")}},
     .requestCount = 1,
     .messages = Strings{kBadReply},
     .shown = {{kBu1310, ""}, {kCw1490, ""}, {kCw1550, ""}, {kCw1310, ""}}},
    // 5.1-g: two-letter Upload "ON" (a sealed reply)
    {.id = "5.1-g sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Upload,
     .script = {{Hex("4F 4E"), Sealed(Hex(kFactorFrame), 36)}},
     .sent = {{0, Hex("4F 4E 14 00 B1 + 15×00")}},
     .requestCount = 1,
     .messages = Strings{},
     .shown = {{kBu1310, "0.50"}, {kCw1490, "-0.25"}, {kCw1550, "1.00"}, {kCw1310, "0.25"}}},
    // 5.1-h, mended: the unsealed "ON" read after the Set is a damaged frame: a bad reply
    {.id = "5.1-h",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = {{Hex("43 4E"), Hex("43 4E")}, {Hex("4F 4E"), Hex(kFactorFrame)}},
     .sent = {{0, Hex(kSetFrame)}},
     .messages = Strings{kBadReply}},
    // 5.1-h: two-letter Set "CN" (a sealed "ON")
    {.id = "5.1-h sealed",
     .type = DeviceType::RQ8A,
     .family = Family::TwoLetter,
     .press = Press::Set,
     .typed = kFourTyped,
     .script = {{Hex("43 4E"), Hex("43 4E")}, {Hex("4F 4E"), Sealed(Hex(kFactorFrame), 36)}},
     .sent = {{0, Hex(kSetFrame)}},
     .messages = Strings{kSetDone}},
    // 5.1-i: with two-letter frames the 1270 and 1577 edits are left untouched by Upload (mended:
    // a Set with values typed for them is refused, instead of dropping them and reporting
    // success)
    {.id = "5.1-i",
     .type = DeviceType::RQ8C,
     .family = Family::TwoLetter,
     .press = Press::UploadThenSet,
     .typed = {{kCw1270, "0.10"}, {kBu1270, "0.20"}, {kCw1577, "0.30"}},
     // sealed: the row is about the Set; an unsealed "ON" is a damaged frame (row 5.1-g)
     .script = {{Hex("4F 4E"), Sealed(Hex(kFactorFrame), 36)}, {Hex("43 4E"), Hex("43 4E")}},
     .sent = {{0, Hex("4F 4E 14 00 B1 + 15×00")}},
     .requestCount = 1,
     .messages = Strings{"The meter takes ONU:1270nm(CW) only as a text command, which it does "
                         "not speak on this connection. Nothing was set."},
     .shown = {{kCw1270, "0.10"}, {kBu1270, "0.20"}, {kCw1577, "0.30"}}},
};

class AdjustFactorRows : public tarvex::rows::ExchangeTestWithParam<AdjustRow> {};

TEST_P(AdjustFactorRows, PagePressWritesItsCommandsAndShowsTheFactors) {
    const AdjustRow& row = GetParam();
    tarvex::rows::ScriptedLine line(row.type, row.family, PageKind::AdjustValue, row.script);
    for (const EditText& typed : row.typed) line.host.Type(typed.id, typed.text);
    AdjustFactorOperations operations(row.type, line.link, line.host);
    switch (row.press) {
        case Press::Upload:
            operations.UploadFactors();
            break;
        case Press::Set:
            operations.SetFactors();
            break;
        case Press::Reset:
            operations.ResetFactors();
            break;
        case Press::UploadThenSet:
            operations.UploadFactors();
            operations.SetFactors();
            break;
    }

    const std::vector<Bytes> requests = line.Requests();
    for (const Sent& sent : row.sent) {
        ASSERT_LT(sent.index, static_cast<int>(requests.size()));
        EXPECT_EQ(tarvex::rows::HexOf(requests[sent.index]), tarvex::rows::HexOf(sent.bytes))
            << "request " << sent.index;
    }
    if (row.requestCount >= 0) {
        EXPECT_EQ(static_cast<int>(requests.size()), row.requestCount);
    }
    // The messages the operation says; the question a write asks first is checked on its own.
    if (row.messages) {
        EXPECT_EQ(line.host.Said(), *row.messages);
    }
    if (row.messageLeads) {
        Strings leads;
        for (const std::string& message : line.host.Said()) {
            leads.push_back(message.substr(0, message.find("\n\n")));
        }
        EXPECT_EQ(leads, *row.messageLeads);
    }
    for (const EditText& shown : row.shown) {
        EXPECT_EQ(line.host.Text(shown.id), shown.text) << "edit " << shown.id;
    }
    if (row.portOpen) {
        EXPECT_EQ(line.link.IsOpen(), *row.portOpen);
    }
    for (int button : {ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset}) {
        EXPECT_TRUE(line.host.Enabled(button)) << "button " << button;
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, AdjustFactorRows, ::testing::ValuesIn(kAdjustRows),
                         tarvex::rows::RowName<AdjustRow>);

}  // namespace
