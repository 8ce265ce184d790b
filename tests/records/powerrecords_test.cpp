// The Optical Power page's record tables: capacities, the column-to-cell map and clearing.
#include "records/powerrecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace tarvex;
using namespace tarvex::power;

// A record whose every text names its cell: "P<w>" power, "R<w>" reference, "M" mode.
RecordTexts Named(int record) {
    RecordTexts texts;
    // The record number in front makes texts differ between rows as well as between cells, so a
    // lookup that lands on a neighbouring record shows up as a mismatch: record 2 gives "2:P0",
    // record 3 gives "3:P0".
    const std::string tag = std::to_string(record) + ":";
    // Fills every wavelength slot, even for models that show fewer, so the expected rows also
    // check that surplus texts never reach a cell.
    for (int w = 0; w < kMaxWavelengths; ++w) {
        texts.power[w] = tag + "P" + std::to_string(w);
        texts.ref[w] = tag + "R" + std::to_string(w);
    }
    texts.mode = tag + "M";
    return texts;
}

// Reads the row cell by cell through CellText. The default of 15 is one more than the widest table
// in these tests (RV7B, 14 columns), so a default read also covers a column past the end.
std::vector<std::string> Row(const PowerRecords& records, int row, int columns = 15) {
    std::vector<std::string> cells;
    for (int col = 0; col < columns; ++col) cells.push_back(records.CellText(col, row));
    return cells;
}

TEST(PowerRecords, ColumnMapPerDeviceType) {
    struct Case {
        DeviceType type;
        int columns;
        std::vector<std::string> row;
    };
    // RQ7A has its mode text in column 3, which moves the later wavelengths one column right. The
    // other three types count one column more than they have texts for: RQ8C has a number and five
    // reference/power pairs, 11 cells, yet 12 columns, and the last one reads empty.
    const Case cases[] = {
        {DeviceType::RQ7A, 8,
         {"3", "2:R0", "2:P0", "2:M", "2:R1", "2:P1", "2:R2", "2:P2", "", "", "", "", "", "", ""}},
        {DeviceType::RQ8A, 8,
         {"3", "2:R0", "2:P0", "2:R1", "2:P1", "2:R2", "2:P2", "", "", "", "", "", "", "", ""}},
        {DeviceType::RV7B, 14,
         {"3", "2:R0", "2:P0", "2:R1", "2:P1", "2:R2", "2:P2", "2:R3", "2:P3", "2:R4", "2:P4",
          "2:R5", "2:P5", "", ""}},
        {DeviceType::RQ8C, 12,
         {"3", "2:R0", "2:P0", "2:R1", "2:P1", "2:R2", "2:P2", "2:R3", "2:P3", "2:R4", "2:P4", "",
          "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PowerRecords records(c.type);
        // Records 0 to 3 give row 2 a filled neighbour on either side and leave row 4 as the first
        // one not stored.
        for (int r = 0; r < 4; ++r) records.Store(r, Named(r));
        EXPECT_EQ(records.ColumnCount(), c.columns);
        EXPECT_EQ(Row(records, 2), c.row);
        EXPECT_EQ(Row(records, -1), std::vector<std::string>(15, "")) << "row -1 names no row";
        EXPECT_EQ(records.CellText(1, 4), "") << "a row not stored is empty";
        // The number column is the row plus one and needs no stored record, even at row 999, which
        // lies beyond RQ7A's capacity of 900.
        EXPECT_EQ(records.CellText(0, 999), "1000");
        // The Power columns, and only they, name their wavelength position.
        for (int col = 0; col < static_cast<int>(c.row.size()); ++col) {
            const std::string& cell = c.row[col];
            // The expected position is read from the cell text itself: in "2:P4" the character at
            // index 3 is the wavelength digit. This holds only while the record and the wavelength
            // are single digits.
            const std::optional<int> expected =
                cell.rfind("2:P", 0) == 0 ? std::optional(cell[3] - '0') : std::nullopt;
            EXPECT_EQ(records.PowerColumnWavelength(col), expected) << "column " << col;
        }
    }
}

TEST(PowerRecords, CapacityIsTheSmallestOfRowsTablesAndModes) {
    // The rows passed in can be the limit or the model can: RQ8A reaches 2000 when given 5000 rows
    // but 1000 with kGridRows, while RQ7A stays at 900 with kGridRows and drops to 2 when given
    // two rows.
    const std::tuple<DeviceType, int, int> cases[] = {
        {DeviceType::RQ7A, kGridRows, 900}, {DeviceType::RQ8A, kGridRows, 1000},
        {DeviceType::RV7B, kGridRows, 1000}, {DeviceType::RQ8C, kGridRows, 1000},
        {DeviceType::RQ8A, 5000, 2000},      {DeviceType::RQ8C, 5000, 1200},
        {DeviceType::RV7B, 5000, 1000},      {DeviceType::RQ7A, 2, 2},
    };
    for (const auto& [type, rows, capacity] : cases) {
        EXPECT_EQ(PowerRecords(type, rows).Capacity(), capacity) << static_cast<int>(type);
    }
}

TEST(PowerRecords, NothingIsStoredBeyondTheCapacity) {
    PowerRecords records(DeviceType::RQ7A);
    int told = 0;
    // Counts the notifications: of the three stores below only record 899 is in range, so the
    // refused ones must not notify either.
    records.onRecordStored = [&](int) { ++told; };
    records.Store(899, Named(899));
    records.Store(900, Named(900));
    records.Store(-1, Named(0));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(records.CellText(3, 899), "899:M");
    // Rows 900 to 999 show their number and nothing else, the CW/Burst column included.
    EXPECT_EQ(Row(records, 900, 9),
              (std::vector<std::string>{"901", "", "", "", "", "", "", "", ""}));
    // A count above the capacity is cut down to it, here from 5000 to 900.
    records.SetRecordCount(5000);
    EXPECT_EQ(records.RecordCount(), 900);
}

TEST(PowerRecords, TextsLeftOutKeepTheirCellAndClearEmptiesAll) {
    PowerRecords records(DeviceType::RV7B);
    records.Store(7, Named(7));
    RecordTexts partial;
    // Only the power text of wavelength 2 is set. On RV7B that is column 6, and its reference in
    // column 5 must survive the second store.
    partial.power[2] = "0";
    records.Store(7, partial);
    EXPECT_EQ(records.CellText(6, 7), "0");
    EXPECT_EQ(records.CellText(5, 7), "7:R2");
    records.Store(999, Named(999));
    records.SetRecordCount(1000);
    bool cleared = false;
    records.onCleared = [&] { cleared = true; };
    records.Clear();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(records.RecordCount(), 0);
    EXPECT_EQ(Row(records, 7, 14)[5], "");
    EXPECT_EQ(Row(records, 999, 14), (std::vector<std::string>{"1000", "", "", "", "", "", "", "",
                                                               "", "", "", "", "", ""}))
        << "records past the first 450 are cleared too";
}

}  // namespace

namespace {

// What the page tells of the records an upload left: how many had a reply, how many of them
// could not be read, and the last record read, for a complete upload (the count) and for an
// interrupted one (what it filled: RQ7A reads its slots out of order).
TEST(PowerRecords, WhatAnUploadLeft) {
    struct Case {
        const char* name;
        int count;
        std::vector<int> stored;      // in the order they came
        std::vector<int> unreadable;  // among them
        std::optional<int> answered;  // set when the upload ended early
        // The highest record index stored, not the latest to arrive: 7, 2, 9, 0 gives 9. An
        // unreadable record counts too, and -1 stands for none.
        int lastRead;
    };
    const Case cases[] = {
        {"none", 0, {}, {}, std::nullopt, -1},
        {"complete", 5, {0, 1, 2, 3, 4}, {}, std::nullopt, 4},
        {"complete, two unreadable", 5, {0, 1, 2, 3, 4}, {1, 4}, std::nullopt, 4},
        {"interrupted in order", 12, {0, 1, 2}, {2}, 3, 2},
        {"interrupted out of order", 12, {7, 2, 9, 0}, {}, 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerRecords records(DeviceType::RQ7A);
        records.SetRecordCount(c.count);
        for (int record : c.stored) {
            const bool bad =
                std::find(c.unreadable.begin(), c.unreadable.end(), record) != c.unreadable.end();
            records.Store(record, bad ? UnreadableRecord(DeviceType::RQ7A) : Named(record));
        }
        // With no value, as after a complete upload, the answered number falls back to the record
        // count; a value replaces it, so 3 is reported although the count is 12.
        records.SetRecordsRead(c.answered);
        EXPECT_EQ(records.RecordsAnswered(), c.answered.value_or(c.count));
        EXPECT_EQ(records.UnreadableCount(), static_cast<int>(c.unreadable.size()));
        EXPECT_EQ(records.LastRecordRead(), c.lastRead);
        // Clearing must also drop the early-end number, or an interrupted case would still report
        // its 3 or 4 answers.
        records.Clear();
        EXPECT_EQ(records.RecordsAnswered(), 0);
        EXPECT_EQ(records.LastRecordRead(), -1);
    }
}

}  // namespace
