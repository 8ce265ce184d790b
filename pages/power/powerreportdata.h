#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/power/powerrecords.h"

// What the printed report and the on-screen chart show of the uploaded records: the table as the
// grid shows it, with the meter's out-of-range marks picked out, and per wavelength the power of
// each record. Plain data; the widgets paint it.
namespace tarvex::power {

// The meter's marks for a power outside its range: "LO", "LOW" and "Low" below, "HI" and "High"
// above.
enum class RangeMark { None, Below, Above };
RangeMark RangeMarkOf(std::string_view cellText);

// The absolute power in dBm that a Power text and its REF text stand for: a dBm reading as it
// is, a linear one ("mw", "uw") converted, a relative one ("dB") added to its reference. Nothing
// for a text that holds no reading ("-", "0", a mark, an empty cell) or a relative reading
// without a reference.
std::optional<double> PowerDbm(std::string_view power, std::string_view ref);

// One record on a wavelength's chart: its number (from 1) and either its power or its mark.
struct ChartPoint {
    int record = 0;
    double dbm = 0.0;  // meaningful when mark is None
    RangeMark mark = RangeMark::None;
};
struct ChartSeries {
    std::string wavelength;  // "1310nm"
    std::vector<ChartPoint> points;
};
// Per wavelength of the device type, the records of the last upload that carry a reading or a
// mark there, in record order.
std::vector<ChartSeries> ChartSeriesOf(const PowerRecords& records);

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
// The grid's columns that hold data (not the empty last one), for the records of the last upload.
ReportTable ReportTableOf(const PowerRecords& records);

}  // namespace tarvex::power
