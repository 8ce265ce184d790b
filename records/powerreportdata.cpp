/*
 * Turns the stored cell texts into plain data for the chart and the printed table, without
 * changing the records. For the chart, each wavelength's Power and REF texts become points in
 * record order, limits can then be laid over the series, and the nearest-point search relies on
 * that order. For the table, the header groups are built first and their column count decides how
 * many grid cells each row copies, so the groups must follow the grid's column order.
 */
#include "records/powerreportdata.h"

#include <algorithm>
#include <iterator>

namespace tarvex::power {
namespace {

// The mark is tested first because a mark carries no number; its 0.0 is only filler. A Power of
// "1.50db" with a REF of "-10.00dBm" gives a point at -8.50, and record index 4 is numbered 5. A
// text with no power to take gives nothing, which leaves a gap in the series.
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
        // A wavelength without a single point still gets its series, so a series' index equals its
        // wavelength position.
        series.push_back(std::move(line));
    }
    return series;
}

std::vector<ChartSeries> WithLimits(std::vector<ChartSeries> series,
                                    const PositionLimits& position) {
    for (ChartSeries& line : series) {
        for (const WavelengthLimits& limits : position.limits) {
            // A set with one blank limit is passed over whole. If several complete sets name the
            // same wavelength, the last one stays.
            if (limits.wavelength != line.wavelength || !limits.pass || !limits.warn ||
                !limits.fail) {
                continue;
            }
            line.limits = ChartLimits{*limits.pass, *limits.warn, *limits.fail};
        }
    }
    return series;
}

// The result points into `series`, so it is valid only while that series lives and its points are
// unchanged.
const ChartPoint* NearestPoint(const ChartSeries& series, double record) {
    const auto& points = series.points;
    if (points.empty()) return nullptr;
    // Points are in record order: the nearest is the first at or after `record`, or the one
    // before it.
    const auto after = std::lower_bound(
        points.begin(), points.end(), record,
        [](const ChartPoint& point, double number) { return point.record < number; });
    if (after == points.begin()) return &*after;
    const auto before = std::prev(after);
    // The end test must come first, since `after` may not be read there. With points 3 and 6, 4.5
    // is equally far from both and gives 3, while 5 gives 6.
    if (after == points.end() || record - before->record <= after->record - record) {
        return &*before;
    }
    return &*after;
}

int ReportTable::ColumnCount() const {
    int count = 0;
    for (const ReportColumnGroup& group : groups) count += static_cast<int>(group.columns.size());
    return count;
}

// The grid's header: the number, then each wavelength over "REF" and "Power" (and "Band" beside
// the power), RQ7A's 1310 nm also over "CW/Burst". The cells come from the grid's own texts,
// column by column, with each band after its power.
ReportTable ReportTableOf(const PowerRecords& records, const PlacedRecords* placed) {
    ReportTable table;
    table.groups.push_back({"", {"No."}});
    for (const std::string& name : WavelengthsOf(records.Device())) {
        ReportColumnGroup group{name, {"REF", "Power"}};
        if (placed != nullptr) group.columns.push_back("Band");
        if (records.Device() == DeviceType::RQ7A && name == "1310nm") {
            group.columns.push_back("CW/Burst");
        }
        table.groups.push_back(std::move(group));
    }
    // The header's count includes one "Band" per wavelength that the grid does not have. With two
    // wavelengths, bands and no "CW/Burst", the header has 1 + 2 * 3 = 7 columns and the grid 7 -
    // 2 = 5.
    const int gridColumns = table.ColumnCount() - (placed != nullptr ? records.Stride() : 0);
    for (int row = 0; row < records.RecordCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < gridColumns; ++col) {
            cells.push_back(records.CellText(col, row));
            const std::optional<int> w = records.PowerColumnWavelength(col);
            // `placed` must cover every record up to the count and every wavelength position, as
            // it is indexed directly.
            if (placed != nullptr && w) cells.push_back(BandCellText(placed->bands.cells[row][*w]));
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace tarvex::power
