// The Optical Power page's records: what one record of the meter shows in the grid in each wire
// variant (through the Upload against a scripted meter), and the grid's shape per device type.
#include "records/powerrecords.h"

#include <gtest/gtest.h>

#include "records/powerdecode.h"
#include "powerpage.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;
using tarvex::rows::Family;
using tarvex::rows::Script;
using tarvex::rows::Strings;

constexpr const char* kUploaded = "Upload all the data successfully!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";

// "GN" limits: upper1310 -50, lower1310 -10 (inconsistent), upper/lower 1490 and 1550 10/-50.
const char* const kInconsistentLimits =
    "47 4E + 18×00 + 00 00 48 C2 00 00 20 C1 00 00 20 41 00 00 48 C2 00 00 20 41 00 00 48 C2 + "
    "12×00";
// "GN" limits: 10/-40, 15/-50, 25/-50.
const char* const kConsistentLimits =
    "47 4E + 18×00 + 00 00 20 41 00 00 20 C2 00 00 70 41 00 00 48 C2 00 00 C8 41 00 00 48 C2 + "
    "12×00";

const char* const k41cRecord =
    "44 4E + 18×00 + 01 00 00 00 + 00 00 20 C1 00 00 F0 C1 00 00 20 C1 00 00 A0 C1 00 00 20 C1 00 "
    "00 A0 C1 + 8×00";
// RQ8A's cells of a record whose reply could not be read.
const Strings kUnreadableRow{"", "unreadable", "", "unreadable", "", "unreadable"};
constexpr const char* kOneUnreadable = "Uploaded 0 records. 1 record could not be read: No. 1.";

struct RecordRow {
    const char* id;
    DeviceType type;
    Family family;
    Script script;
    Strings cells;  // row 0 from column 1, as far as given
    const char* message = kUploaded;
};

void PrintTo(const RecordRow& row, std::ostream* out) { *out << row.id; }

const RecordRow kRecordRows[] = {
    // 4.1-a: RQ7A, unit 0, 1310 nm CW, 0.0001 mW is -40.00 dBm: "LO" (the bound is inclusive)
    {"4.1-a LO",
     DeviceType::RQ7A,
     Family::AaFrames,
     tarvex::rows::OneSlotRecord("AA 20 00 00 00 00 00 00 17 B7 D1 38 6F 12 83 3A 6F 12 83 3A 00 "
                                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
     {"-", "LO", "CW", "-", "-30.00dBm", "-", "-30.00dBm"}},
    // 4.1-a: 0.000101 mW is -39.96dBm
    {"4.1-a in range",
     DeviceType::RQ7A,
     Family::AaFrames,
     tarvex::rows::OneSlotRecord("AA 20 00 00 00 00 00 00 F6 CF D3 38 6F 12 83 3A 6F 12 83 3A 00 "
                                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
     {"-", "-39.96dBm", "CW", "-", "-30.00dBm", "-", "-30.00dBm"}},
    // 4.1-b: RQ7A, unit 1, 1550 nm at 20 dBm: not "HI", the difference in dB
    {"4.1-b unit 1",
     DeviceType::RQ7A,
     Family::AaFrames,
     tarvex::rows::OneSlotRecord("AA 20 00 00 00 00 00 00 CD CC CC 3D 0A D7 23 3C 00 00 C8 42 17 "
                                 "B7 D1 38 6F 12 83 3A 00 00 80 3F 01 00 00 00 00 00 00 00"),
     {"-40.00dBm", "30.00dB", "CW", "-30.00dBm", "10.00dB", "0.00dBm", "20.00dB"}},
    // 4.1-b: the same power in unit 0 is "HI"
    {"4.1-b unit 0",
     DeviceType::RQ7A,
     Family::AaFrames,
     tarvex::rows::OneSlotRecord("AA 20 00 00 00 00 00 00 CD CC CC 3D 0A D7 23 3C 00 00 C8 42 17 "
                                 "B7 D1 38 6F 12 83 3A 00 00 80 3F 00 00 00 00 00 00 00 00"),
     {"-", "-10.00dBm", "CW", "-", "-20.00dBm", "-", "HI"}},
    // 4.1-c, mended: the replies as the example gives them carry no length byte or check sum, so
    // they are damaged two-letter frames: the count is a bad reply and nothing is shown.
    {"4.1-c",
     DeviceType::RQ8A,
     Family::TwoLetter,
     tarvex::rows::OneFrameRecord(kInconsistentLimits, k41cRecord),
     {"", "", "", "", "", "", ""},
     kBadReply},
    // 4.1-c: a 'D' record above the upper and below the lower limit shows "Low" (sealed frames)
    {"4.1-c sealed",
     DeviceType::RQ8A,
     Family::TwoLetter,
     tarvex::rows::OneSealedFrameRecord(kInconsistentLimits, k41cRecord),
     {"-", "Low", "-", "-20.00 dBm", "-", "-20.00 dBm", ""}},
    // 4.1-d, mended: a 'D' power that is not a number would show 0.00 and the unit, a power the
    // meter never measured; it is a bad reply instead, and that record alone is shown as
    // unreadable and counted (sealed frames, so that the record itself is what is judged).
    {"4.1-d unit 1",
     DeviceType::RQ8A,
     Family::TwoLetter,
     tarvex::rows::OneSealedFrameRecord(kConsistentLimits,
                                        "44 4E + 18×00 + 01 00 00 00 + 00 00 20 C1 00 00 C0 7F 00 "
                                        "00 20 C1 00 00 A0 C1 00 00 20 C1 00 00 A0 C1 + 8×00"),
     kUnreadableRow,
     kOneUnreadable},
    // 4.1-d, mended: unit 0
    {"4.1-d unit 0",
     DeviceType::RQ8A,
     Family::TwoLetter,
     tarvex::rows::OneSealedFrameRecord(kConsistentLimits,
                                        "44 4E + 18×00 + 00 00 00 00 + 00 00 20 C1 00 00 C0 7F 00 "
                                        "00 20 C1 00 00 A0 C1 00 00 20 C1 00 00 A0 C1 + 8×00"),
     kUnreadableRow,
     kOneUnreadable},
    // 4.1-e: RV7B, unit 0, 0.0005 mW gives 0.50 uw
    {"4.1-e uw",
     DeviceType::RV7B,
     Family::AaFrames,
     tarvex::rows::OneQRecord("AA 51 00 00 00 00 00 00 03 00 3A 03 12 6F + 65×00"),
     {"0", "0", "0", "0.50 uw", "0", "0", "0", "0", "0", "0", "0", "0", ""}},
    // 4.1-e: 0.001 mW gives 0.00 mw
    {"4.1-e mw",
     DeviceType::RV7B,
     Family::AaFrames,
     tarvex::rows::OneQRecord("AA 51 00 00 00 00 00 00 03 00 3A 83 12 6F + 65×00"),
     {"0", "0", "0", "0.00 mw", "0", "0", "0", "0", "0", "0", "0", "0", ""}},
    // 4.1-f: RV7B wavelength code 2: "0" in all twelve value cells
    {"4.1-f",
     DeviceType::RV7B,
     Family::AaFrames,
     tarvex::rows::OneQRecord("AA 51 00 00 00 00 00 01 02 00 3F 80 00 00 00 3F 80 00 00 00 3F 80 "
                              "00 00 00 3F 80 00 00 + 50×00"),
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", ""}},
    // 4.1-g: text reply in db: Power 1.50db, REF -10.00dbm
    {"4.1-g db",
     DeviceType::RQ8A,
     Family::Text,
     tarvex::rows::OneTextRecord("1310nm 1.50db -10.00dbm\r\n"),
     {"-10.00dbm", "1.50db", "-", "-", "-", "-", ""}},
    // 4.1-g: text reply in dbm: REF "-"
    {"4.1-g dbm",
     DeviceType::RQ8A,
     Family::Text,
     tarvex::rows::OneTextRecord("1310nm -12.00dbm -10.00dbm\r\n"),
     {"-", "-12.00dbm", "-", "-", "-", "-"}},
    // 4.1-h: 12 dBm on 1310 nm is above 10: "HI"
    {"4.1-h HI",
     DeviceType::RQ8A,
     Family::Text,
     tarvex::rows::OneTextRecord("1310nm 12.00dbm -10.00dbm\r\n"),
     {"-", "HI", "-", "-", "-", "-"}},
    // 4.1-h: 10 dBm is in range
    {"4.1-h bound",
     DeviceType::RQ8A,
     Family::Text,
     tarvex::rows::OneTextRecord("1310nm 10.00dbm -10.00dbm\r\n"),
     {"-", "10.00dbm"}},
    // 4.1-h: -51 dBm on 1490 nm is "LOW"
    {"4.1-h LOW",
     DeviceType::RQ8A,
     Family::Text,
     tarvex::rows::OneTextRecord("1490nm -51.00dbm -10.00dbm\r\n"),
     {"-", "-", "-", "LOW", "-", "-"}},
    // 4.1-i: RQ8C ignores a match for 1625nm
    {"4.1-i",
     DeviceType::RQ8C,
     Family::Text,
     tarvex::rows::OneTextRecord("1625nm -12.00dbm -10.00dbm\r\n"),
     {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", ""}},
};

class PowerRecordRows : public tarvex::rows::ExchangeTestWithParam<RecordRow> {};

TEST_P(PowerRecordRows, RecordShowsItsTexts) {
    const RecordRow& row = GetParam();
    tarvex::rows::PowerPage page(row.type, row.family, row.script);
    page.Upload();
    EXPECT_EQ(page.line.host.Messages(), Strings{row.message});
    EXPECT_EQ(page.records.CellText(0, 0), "1");
    const Strings shown = page.Row(0);
    ASSERT_GE(shown.size(), row.cells.size());
    EXPECT_EQ(Strings(shown.begin(), shown.begin() + static_cast<long>(row.cells.size())),
              row.cells);
}

INSTANTIATE_TEST_SUITE_P(Uploads, PowerRecordRows, ::testing::ValuesIn(kRecordRows),
                         tarvex::rows::RowName<RecordRow>);

// Every text of a record filled, so an empty cell is one the grid never fills.
RecordTexts Filled() {
    RecordTexts texts;
    for (int w = 0; w < kMaxWavelengths; ++w) {
        texts.power[w] = "P" + std::to_string(w);
        texts.ref[w] = "R" + std::to_string(w);
    }
    texts.mode = "CW";
    return texts;
}

struct ShapeRow {
    const char* id;
    DeviceType type;
    int columns;
    int emptyColumn;  // the column without caption that stays empty; -1 for none
};

void PrintTo(const ShapeRow& row, std::ostream* out) { *out << row.id; }

const ShapeRow kShapeRows[] = {
    // 4.3-b: RQ8A: eight columns, the eighth stays empty
    {"4.3-b", DeviceType::RQ8A, 8, 7},
    // 4.3-c: RQ7A: eight columns, no extra empty one
    {"4.3-c", DeviceType::RQ7A, 8, -1},
    // 4.3-e: RV7B: fourteen columns, the last stays empty
    {"4.3-e RV7B", DeviceType::RV7B, 14, 13},
    // 4.3-e: RQ8C: twelve columns, the last stays empty
    {"4.3-e RQ8C", DeviceType::RQ8C, 12, 11},
};

class PowerGridShape : public ::testing::TestWithParam<ShapeRow> {};

TEST_P(PowerGridShape, ColumnsAndTheEmptyLastColumn) {
    const ShapeRow& row = GetParam();
    PowerRecords records(row.type);
    records.Store(0, Filled());
    EXPECT_EQ(records.ColumnCount(), row.columns);
    for (int col = 1; col < row.columns; ++col) {
        EXPECT_EQ(records.CellText(col, 0).empty(), col == row.emptyColumn) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PowerGridShape, ::testing::ValuesIn(kShapeRows),
                         tarvex::rows::RowName<ShapeRow>);

// 4.3-a: before any upload, 1000 numbered rows with empty cells, on every device type.
TEST(PowerGridRows, FreshPageShowsNumberedEmptyRows) {
    EXPECT_EQ(kGridRows, 1000);
    for (DeviceType type :
         {DeviceType::RQ7A, DeviceType::RQ8A, DeviceType::RV7B, DeviceType::RQ8C}) {
        const PowerRecords records(type);
        for (int r = 0; r < 1000; ++r) {
            EXPECT_EQ(records.CellText(0, r), std::to_string(r + 1));
            for (int col = 1; col < records.ColumnCount(); ++col) {
                EXPECT_EQ(records.CellText(col, r), "") << "row " << r << " column " << col;
            }
        }
    }
}

// 4.3-d: RQ7A rows 900 to 999 show their numbers and empty cells, whatever an upload stored: no
// record from 900 on is kept, and slot index entries from 900 on are never read.
TEST(PowerGridRows, Rq7aRowsFrom900StayEmpty) {
    PowerRecords records(DeviceType::RQ7A);
    for (int r = 0; r < 1000; ++r) records.Store(r, Filled());
    for (int r : {900, 999}) {
        EXPECT_EQ(records.CellText(0, r), std::to_string(r + 1));
        for (int col = 1; col <= 7; ++col) {
            EXPECT_EQ(records.CellText(col, r), "") << "row " << r << " column " << col;
        }
    }
    std::vector<std::uint8_t> index(kSlotIndexBytes, 0xFF);
    const int entries[][2] = {{0, 900}, {1, 950}, {2, 3}};  // slot, record number
    for (const auto& [slot, record] : entries) {
        index[2 * slot] = static_cast<std::uint8_t>(record & 0xFF);
        index[2 * slot + 1] = static_cast<std::uint8_t>(record >> 8);
    }
    const std::vector<SlotRead> reads = SlotReadingOrder(index, 1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].record, 3);
    EXPECT_EQ(reads[0].slot, 2);
}

}  // namespace
