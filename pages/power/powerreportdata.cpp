/*
 * Turns the power records into the report's two inputs: one chart series per wavelength and a
 * table of cell texts. Both take their wavelengths from the records' device, in the same order,
 * and read the records without changing them.
 */
#include "pages/power/powerreportdata.h"

namespace tarvex::power {
namespace {

// The mark is tested first, because a marked text stands for a reading out of range; its point
// carries 0.0 as a filler, so check `mark` before using the value. Record index 0 becomes number
// 1. A text that gives no dBm value yields no point.
std::optional<ChartPoint> PointOf(const PowerRecords& records, int record, int w) {
    const std::string power = records.PowerText(record, w);
    const RangeMark mark = RangeMarkOf(power);
    if (mark != RangeMark::None) return ChartPoint{record + 1, 0.0, mark};
    const std::optional<double> dbm = PowerDbm(power, records.RefText(record, w));
    if (!dbm) return std::nullopt;
    return ChartPoint{record + 1, *dbm, RangeMark::None};
}

}  // namespace

std::vector<ChartSeries> ChartSeriesOf(const PowerRecords& records) {
    std::vector<ChartSeries> series;
    const std::vector<std::string>& wavelengths = WavelengthsOf(records.Device());
    for (int w = 0; w < static_cast<int>(wavelengths.size()); ++w) {
        ChartSeries line{wavelengths[w], {}};
        for (int record = 0; record < records.RecordCount(); ++record) {
            if (const auto point = PointOf(records, record, w)) line.points.push_back(*point);
        }
        // Added even without points, so a series' index stays the wavelength's index.
        series.push_back(std::move(line));
    }
    return series;
}

int ReportTable::ColumnCount() const {
    int count = 0;
    for (const ReportColumnGroup& group : groups) count += static_cast<int>(group.columns.size());
    return count;
}

// The grid's header: the number, then each wavelength over "REF" and "Power", RQ7A's 1310 nm
// also over "CW/Burst". The cells come from the grid's own texts, column by column.
ReportTable ReportTableOf(const PowerRecords& records) {
    ReportTable table;
    table.groups.push_back({"", {"No."}});
    for (const std::string& name : WavelengthsOf(records.Device())) {
        ReportColumnGroup group{name, {"REF", "Power"}};
        if (records.Device() == DeviceType::RQ7A && name == "1310nm") {
            group.columns.push_back("CW/Burst");
        }
        table.groups.push_back(std::move(group));
    }
    // Counted once the groups are complete: two wavelengths give 1 + 2 × 2 = 5 columns, or 6 with
    // "CW/Burst".
    const int columns = table.ColumnCount();
    for (int row = 0; row < records.RecordCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < columns; ++col) cells.push_back(records.CellText(col, row));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace tarvex::power
