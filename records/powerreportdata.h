#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/powerbands.h"
#include "records/powerrecords.h"
#include "records/powertext.h"

// What the printed report and the on-screen chart show of the uploaded records: the table as the
// grid shows it, with the meter's out-of-range marks picked out, and per wavelength the power of
// each record. Plain data; the widgets paint it.
namespace tarvex::power {

// One record on a wavelength's chart: its number (from 1) and either its power or its mark.
struct ChartPoint {
    int record = 0;
    double dbm = 0.0;  // meaningful when mark is None
    RangeMark mark = RangeMark::None;
};
// A threshold position's limits drawn across a chart, in dBm.
struct ChartLimits {
    double pass = 0.0;
    double warn = 0.0;
    double fail = 0.0;
};
struct ChartSeries {
    std::string wavelength;  // "1310nm"
    std::vector<ChartPoint> points;
    std::optional<ChartLimits> limits =
        std::nullopt;  // while bands are shown, when no limit is blank
};
// Per wavelength of the device type, the records of the last upload that carry a reading or a
// mark there, in record order.
std::vector<ChartSeries> ChartSeriesOf(const PowerRecords& records);
// `series` with the limits of `position` on each wavelength that has all three.
std::vector<ChartSeries> WithLimits(std::vector<ChartSeries> series,
                                    const PositionLimits& position);
// The point of `series` nearest `record` along the record axis (the earlier of two as near);
// nullptr for a series without points.
const ChartPoint* NearestPoint(const ChartSeries& series, double record);

// The records table: a caption over each group of columns, the column captions, and per record
// the cell texts of those columns.
struct ReportColumnGroup {
    std::string caption;
    std::vector<std::string> columns;
};
struct ReportTable {
    std::vector<ReportColumnGroup> groups;
    std::vector<std::vector<std::string>> rows;
    int ColumnCount() const;
};
// The grid's columns that hold data (not the empty last one), for the records of the last upload;
// with `placed`, a "Band" column after each "Power" (the band, or why a power has none).
ReportTable ReportTableOf(const PowerRecords& records, const PlacedRecords* placed = nullptr);

}  // namespace tarvex::power
