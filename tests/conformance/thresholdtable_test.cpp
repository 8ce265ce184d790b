// The Threshold page's table as the operator edits it: cell texts, stored names and cell colours,
// through the model the page paints from (each edit is stored, then the order is checked again,
// as the page does when a cell is left).
#include <gtest/gtest.h>

#include <map>

#include "rows.h"
#include "thresholds/thresholdmodel.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;
using tarvex::rows::Strings;

constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kRed = 0x6F00FA;

// The operator types `text` into cell (row, col) and leaves it.
struct Edit {
    int row;
    int col;
    const char* text;
};

// Cells of rows [firstRow, lastRow] and columns [firstCol, lastCol] that show `text`.
struct Texts {
    int firstRow;
    int lastRow;
    int firstCol;
    int lastCol;
    const char* text;
};

// A block of cells with one background; later blocks cover earlier ones.
struct Colours {
    int firstRow;
    int lastRow;
    int firstCol;
    int lastCol;
    std::uint32_t colour;
};

struct TableRow {
    const char* id;
    DeviceType type;
    std::vector<Edit> edits;
    std::vector<Texts> texts;
    std::vector<Colours> colours;
    const char* storedName = nullptr;  // row 0's stored name bytes, when given
    int columns = 0;                   // the grid's columns, when given
};

void PrintTo(const TableRow& row, std::ostream* out) { *out << row.id; }

// Rows 0-9, the number column and the value columns of each model.
Texts Numbers() { return {0, 9, 0, 0, nullptr}; }

const TableRow kTableRows[] = {
    // 3.1-a: a fresh table of device type 1
    {"3.1-a",
     DeviceType::RQ8A,
     {},
     {Numbers(), {0, 9, 1, 1, "Pon"}, {0, 9, 2, 10, " "}},
     {{0, 9, 2, 10, kGrey}},
     nullptr,
     11},
    // 3.1-b: device type 2 has no Name column and is always grey
    {"3.1-b",
     DeviceType::RV7B,
     {{0, 1, "-30"}, {0, 2, "-10"}},
     {Numbers(),
      {0, 0, 1, 1, "-30.00"},
      {0, 0, 2, 2, "-10.00"},
      {0, 0, 3, 3, " "},
      {0, 0, 4, 18, " "},
      {0, 0, 19, 20, ""}},
     {{0, 9, 1, 18, kGrey}}},
    // 3.1-c: 5 in the Warn cell of a group whose Pass is blank (device type 1)
    {"3.1-c", DeviceType::RQ8A, {{0, 3, "5"}}, {{0, 0, 3, 3, "5.00"}}, {{0, 9, 2, 10, kRed}}},
    // 3.1-c: the same on device type 0 (Warn of group 0 is column 2)
    {"3.1-c type 0", DeviceType::RQ7A, {{0, 2, "5"}}, {{0, 0, 2, 2, "5.00"}}, {{0, 9, 1, 9, kRed}}},
    // 3.1-c: the same on device type 3 (column 3)
    {"3.1-c type 3",
     DeviceType::RQ8C,
     {{0, 3, "5"}},
     {{0, 0, 3, 3, "5.00"}},
     {{0, 9, 2, 16, kRed}}},
    // 3.1-d: Pass -10, Warn -20, Fail -30 is ordered
    {"3.1-d",
     DeviceType::RQ8A,
     {{0, 2, "-10"}, {0, 3, "-20"}, {0, 4, "-30"}},
     {{0, 0, 2, 2, "-10.00"}, {0, 0, 3, 3, "-20.00"}, {0, 0, 4, 4, "-30.00"}},
     {{0, 9, 2, 10, kRed}, {0, 0, 2, 4, kGrey}}},
    // 3.1-d variant: Pass -10, Warn -10, Fail -30 is not (the comparison is strict)
    {"3.1-d variant",
     DeviceType::RQ8A,
     {{0, 2, "-10"}, {0, 3, "-20"}, {0, 4, "-30"}, {0, 3, "-10"}},
     {{0, 0, 3, 3, "-10.00"}},
     {{0, 9, 2, 10, kRed}}},
    // 3.1-e: a text without a number stores 0.0 (device type 0, column 1)
    {"3.1-e", DeviceType::RQ7A, {{0, 1, "abc"}}, {{0, 0, 1, 1, "0.00"}}, {}},
    // 3.1-e: the same on device type 2
    {"3.1-e type 2", DeviceType::RV7B, {{0, 1, "abc"}}, {{0, 0, 1, 1, "0.00"}}, {}},
    // 3.1-f: a name of 20 characters keeps its first 14 bytes
    {"3.1-f",
     DeviceType::RQ8A,
     {{0, 1, "ABCDEFGHIJKLMNOPQRST"}},
     {{0, 0, 1, 1, "ABCDEFGHIJKLMN"}},
     {},
     "ABCDEFGHIJKLMN"},
    // 3.1-f: a character the 8-bit code page holds is stored as its byte
    {"3.1-f code page",
     DeviceType::RQ8A,
     {{0, 1, "Caf\xC3\xA9"}},
     {{0, 0, 1, 1, "Caf\xC3\xA9"}},
     {},
     "Caf\xE9"},
    // 3.1-f, mended: a name with a character the code page lacks (the euro sign) would be stored
    // as '?' and sent so; it is refused whole and the row keeps its name
    {"3.1-f code page, mended",
     DeviceType::RQ8A,
     {{0, 1, "5 \xE2\x82\xAC"}},
     {{0, 0, 1, 1, "Pon"}},
     {},
     "Pon"},
    // 3.1-g: -9999.9 is stored as -9999.900390625, below -9999.9: blank
    {"3.1-g blank", DeviceType::RQ8A, {{0, 2, "-9999.9"}}, {{0, 0, 2, 2, " "}}, {}},
    // 3.1-g: -9999.8 is not
    {"3.1-g shown", DeviceType::RQ8A, {{0, 2, "-9999.8"}}, {{0, 0, 2, 2, "-9999.80"}}, {}},
    // 3.4-a: device type 2, a letter in column 1 (the first Pass column) stores 0.0
    {"3.4-a",
     DeviceType::RV7B,
     {{0, 1, "a"}},
     {{0, 0, 1, 1, "0.00"}, {0, 9, 19, 20, ""}},
     {},
     nullptr,
     21},
    // 3.4-b: -12.5 in a Warn cell of device type 1 shows -12.50; every value cell turns red
    {"3.4-b", DeviceType::RQ8A, {{0, 3, "-12.5"}}, {{0, 0, 3, 3, "-12.50"}}, {{0, 9, 2, 10, kRed}}},
    // 3.4-c: the Name cell takes letters and a space; the colours are recomputed
    {"3.4-c",
     DeviceType::RQ8A,
     {{0, 1, "Pon A"}},
     {{0, 0, 1, 1, "Pon A"}},
     {{0, 9, 2, 10, kRed}},
     "Pon A"},
    // 3.4-d: after an edit, colour per group
    {"3.4-d",
     DeviceType::RQ8A,
     {{0, 2, "-10"}, {0, 3, "-20"}, {0, 4, "-30"}},
     {},
     {{0, 9, 2, 10, kRed}, {0, 0, 2, 4, kGrey}}},
};

class ThresholdTableRows : public ::testing::TestWithParam<TableRow> {};

TEST_P(ThresholdTableRows, EditsShowTheirTextsNamesAndColours) {
    const TableRow& row = GetParam();
    ThresholdTable table(row.type);
    table.InitRows();
    for (const Edit& edit : row.edits) tarvex::rows::EditCell(table, edit.row, edit.col, edit.text);

    for (const Texts& texts : row.texts) {
        for (int r = texts.firstRow; r <= texts.lastRow; ++r) {
            for (int c = texts.firstCol; c <= texts.lastCol; ++c) {
                const std::string expected = texts.text ? texts.text : std::to_string(r + 1);
                EXPECT_EQ(table.CellText(c, r), expected) << "row " << r << " column " << c;
            }
        }
    }
    if (!row.colours.empty()) {
        std::map<std::pair<int, int>, std::uint32_t> expected;
        for (const Colours& block : row.colours) {
            for (int r = block.firstRow; r <= block.lastRow; ++r) {
                for (int c = block.firstCol; c <= block.lastCol; ++c)
                    expected[{r, c}] = block.colour;
            }
        }
        for (const auto& [cell, colour] : expected) {
            EXPECT_EQ(table.CellBackground(cell.second, cell.first), std::optional(colour))
                << std::hex << "row " << cell.first << " column " << std::dec << cell.second;
        }
    }
    if (row.storedName) {
        EXPECT_EQ(table.Name(0), row.storedName);
    }
    if (row.columns) {
        EXPECT_EQ(table.Shape().columnCount, row.columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, ThresholdTableRows, ::testing::ValuesIn(kTableRows),
                         tarvex::rows::RowName<TableRow>);

// 3.1-b, 3.4-a: device type 2's header has no Name column and six wavelength groups.
TEST(ThresholdTableShape, DeviceType2HasNoNameColumnAndSixGroups) {
    const TableShape& shape = ShapeOf(DeviceType::RV7B);
    EXPECT_FALSE(shape.hasName);
    const Strings expected{"1270nm", "1310nm", "1490nm", "1550nm", "1577nm", "1625nm"};
    EXPECT_EQ(Strings(shape.groupCaptions.begin(), shape.groupCaptions.end()), expected);
}

}  // namespace
