// What the report and the chart read from the record texts: range marks, the power a text stands
// for, the per-wavelength series and the table as the grid shows it.
#include "records/powerreportdata.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/recordtexts.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;

// The whole text has to match, letter case included: "Low" is a mark while "low" is not, and "HI "
// fails on its trailing space. Anything else, the empty text and "-" among them, gives None rather
// than an error.
TEST(PowerReportData, RangeMarksAreTheMetersOwnSpellings) {
    const std::pair<const char*, RangeMark> cases[] = {
        {"LO", RangeMark::Below},   {"LOW", RangeMark::Below},  {"Low", RangeMark::Below},
        {"HI", RangeMark::Above},   {"High", RangeMark::Above}, {"-12.00dBm", RangeMark::None},
        {"low", RangeMark::None},   {"HI ", RangeMark::None},   {"", RangeMark::None},
        {"-", RangeMark::None},     {"0", RangeMark::None},
    };
    for (const auto& [text, mark] : cases) EXPECT_EQ(RangeMarkOf(text), mark) << text;
}

// The unit at the end of the power text decides the sum. A dBm text stands for itself, a dB text
// is added to its reference (-1.25 + -10.00 = -11.25), and a linear text goes through 10 * log10
// of its milliwatts, so 0.50 uw is 0.0005 mW, about -33.01 dBm. The space before the unit is
// optional, and both dBm and dbm are taken.
TEST(PowerReportData, PowerInDbmFromEachTextForm) {
    struct Case {
        const char* power;
        const char* ref;
        std::optional<double> dbm;
    };
    // The empty results matter as much as the numbers. Range marks carry no value, "dBm" has a
    // unit but no number, "dBx" must not pass as dB because of its first two letters, and "nan"
    // must not reach a chart even though C number parsing accepts it.
    const Case cases[] = {
        {"-12.34dBm", "-", -12.34},            // RQ7A absolute
        {"-1.25dB", "-10.00dBm", -11.25},      // RQ7A relative: added to its reference
        {"-8.00 dBm", "-", -8.0},              // 'D' record absolute
        {"2.00 dB", "-9.50 dBm", -7.5},        // 'D' record relative
        {"1.50db", "-10.00dbm", -8.5},         // text reply relative
        {"-12.00dbm", "-", -12.0},             // text reply absolute
        {"1.00 mw", "0", 0.0},                 // RV7B linear
        {"0.50 uw", "0", 10 * std::log10(0.0005)},
        {"-3.00 db", "-20.00 dbm", -23.0},     // RV7B relative
        {"0.00 mw", "0", std::nullopt},        // no power to take the logarithm of
        {"-1.00 mw", "0", std::nullopt},
        {"1.50db", "-", std::nullopt},         // relative without a reference
        {"1.50db", "LO", std::nullopt},
        {"0", "0", std::nullopt},              // RV7B: not measured in this record
        {"-", "-", std::nullopt},
        {"", "", std::nullopt},
        {"LO", "-", std::nullopt},
        {"High", "-", std::nullopt},
        {"dBm", "-", std::nullopt},
        {"-12.00 dBx", "-", std::nullopt},
        {"nan dBm", "-", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.power) + " / " + c.ref);
        const std::optional<double> dbm = PowerDbm(c.power, c.ref);
        // A mismatch has to end the test here, because the comparison below dereferences both
        // optionals.
        ASSERT_EQ(dbm.has_value(), c.dbm.has_value());
        if (dbm) {
            EXPECT_NEAR(*dbm, *c.dbm, 1e-9);
        }
    }
}

using test::Texts;

// Each pair is a power text, then its reference, in wavelength order. Records are stored from 0,
// but points carry the number shown to the user, so Store(0) becomes record 1.
TEST(PowerReportData, SeriesHoldReadingsAndMarksOfCountedRecordsInOrder) {
    PowerRecords records(DeviceType::RQ8A);
    records.Store(0, Texts({{"-10.00 dBm", "-"}, {"High", "-"}, {"-", "-"}}));
    records.Store(1, Texts({{"Low", "-"}, {"1.00 dB", "-20.00 dBm"}, {"-", "-"}}));
    records.Store(2, Texts({{"-30.00 dBm", "-"}, {"-40.00 dBm", "-"}, {"-", "-"}}));
    // Record 3 has readings at the first two wavelengths, so ignoring the count would give those
    // series a third point.
    records.SetRecordCount(2);  // the third record is beyond the upload's count

    const std::vector<ChartSeries> series = ChartSeriesOf(records);
    // A wavelength without a single reading still keeps its series, so positions in the list match
    // the meter's wavelengths.
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].wavelength, "1310nm");
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].record, 1);
    EXPECT_EQ(series[0].points[0].mark, RangeMark::None);
    EXPECT_DOUBLE_EQ(series[0].points[0].dbm, -10.0);
    EXPECT_EQ(series[0].points[1].record, 2);
    EXPECT_EQ(series[0].points[1].mark, RangeMark::Below);
    ASSERT_EQ(series[1].points.size(), 2u);
    EXPECT_EQ(series[1].points[0].mark, RangeMark::Above);
    // The relative reading is already resolved here: 1.00 dB on -20.00 dBm.
    EXPECT_DOUBLE_EQ(series[1].points[1].dbm, -19.0);
    EXPECT_TRUE(series[2].points.empty()) << "\"-\" holds no reading";
}

// Records 2, 5 and 9 on a chart (the others have no reading there): the pointer at a record
// number finds the nearest of them, the earlier where two are as near.
TEST(PowerReportData, NearestPointAlongTheRecordAxis) {
    ChartSeries series{"1310nm", {}};
    for (const int record : {2, 5, 9}) series.points.push_back({record, -20.0, RangeMark::None});
    // The pointer position is fractional and may lie outside the records. 3.5 is 1.5 away from
    // both 2 and 5, and 7.0 is 2 away from both 5 and 9, so the earlier record wins each time;
    // -3.0 and 1000.0 fall to the end points.
    const std::pair<double, int> cases[] = {
        {-3.0, 2}, {1.0, 2}, {2.0, 2}, {3.4, 2}, {3.5, 2},  // halfway: the earlier
        {3.6, 5},  {5.0, 5}, {7.0, 5}, {7.1, 9}, {9.0, 9}, {1000.0, 9},
    };
    for (const auto& [record, nearest] : cases) {
        const ChartPoint* point = NearestPoint(series, record);
        ASSERT_NE(point, nullptr) << record;
        EXPECT_EQ(point->record, nearest) << record;
    }
    // A series without points gives null, so callers must check before using the result.
    EXPECT_EQ(NearestPoint(ChartSeries{"1490nm", {}}, 3.0), nullptr);
}

TEST(PowerReportData, TableIsTheGridsDataColumns) {
    struct Case {
        DeviceType type;
        std::vector<std::string> captions;
        std::vector<std::vector<std::string>> columns;
    };
    const std::vector<std::string> pair{"REF", "Power"};
    const Case cases[] = {
        {DeviceType::RQ7A,
         {"", "1310nm", "1490nm", "1550nm"},
         {{"No."}, {"REF", "Power", "CW/Burst"}, pair, pair}},
        {DeviceType::RQ8A, {"", "1310nm", "1490nm", "1550nm"}, {{"No."}, pair, pair, pair}},
        {DeviceType::RV7B,
         {"", "1270nm", "1310nm", "1490nm", "1550nm", "1577nm", "1625nm"},
         {{"No."}, pair, pair, pair, pair, pair, pair}},
        {DeviceType::RQ8C,
         {"", "1270nm", "1310nm", "1490nm", "1550nm", "1577nm"},
         {{"No."}, pair, pair, pair, pair, pair}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModelName(c.type));
        PowerRecords records(c.type);
        // Six pairs cover the widest model, RV7B. Each text is different, so a swapped column or
        // wavelength shows up in the cell comparison.
        RecordTexts texts = Texts({{"P0", "R0"}, {"P1", "R1"}, {"P2", "R2"}, {"P3", "R3"},
                                   {"P4", "R4"}, {"P5", "R5"}});
        texts.mode = "Burst";
        for (int r = 0; r < 3; ++r) records.Store(r, texts);
        // Three records are stored but two counted, so the table must stop at two rows.
        records.SetRecordCount(2);
        const ReportTable table = ReportTableOf(records);
        ASSERT_EQ(table.groups.size(), c.captions.size());
        for (std::size_t g = 0; g < c.captions.size(); ++g) {
            EXPECT_EQ(table.groups[g].caption, c.captions[g]);
            EXPECT_EQ(table.groups[g].columns, c.columns[g]);
        }
        // Every column the grid fills, none of its empty last one.
        const int dataColumns = c.type == DeviceType::RQ7A ? records.ColumnCount()
                                                           : records.ColumnCount() - 1;
        // For RQ7A this is 1 + 3 + 2 + 2 = 8 columns, for RQ8A 1 + 3 * 2 = 7.
        EXPECT_EQ(table.ColumnCount(), dataColumns);
        ASSERT_EQ(table.rows.size(), 2u);
        for (int row = 0; row < 2; ++row) {
            ASSERT_EQ(table.rows[row].size(), static_cast<std::size_t>(dataColumns));
            for (int col = 0; col < dataColumns; ++col) {
                // CellText takes the column first, the reverse of the table's row-then-column
                // indexing.
                EXPECT_EQ(table.rows[row][col], records.CellText(col, row)) << col;
            }
        }
    }
}

TEST(PowerReportData, ModelNames) {
    // ModelName returns a C string, so the characters are compared, not the pointers.
    EXPECT_STREQ(ModelName(DeviceType::RQ7A), "RQ7A");
    EXPECT_STREQ(ModelName(DeviceType::RQ8A), "RQ8A");
    EXPECT_STREQ(ModelName(DeviceType::RV7B), "RV7B");
    EXPECT_STREQ(ModelName(DeviceType::RQ8C), "RQ8C");
}

}  // namespace
