#include "pages/power/powerreportdata.h"

#include <array>
#include <charconv>
#include <cmath>

#include "meter/wire.h"

namespace tarvex::power {
namespace {

// A cell text read as a number and the unit after it ("dbm", "db", "mw", "uw"; lower case).
struct Reading {
    double value;
    std::string unit;
};

std::optional<Reading> ReadingOf(std::string_view text) {
    text = wire::Trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    Reading reading{value, std::string(wire::Trimmed(text.substr(end - text.data())))};
    for (char& c : reading.unit) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return reading;
}

std::optional<double> LinearToDbm(double milliwatts) {
    if (!(milliwatts > 0.0)) return std::nullopt;
    return 10.0 * std::log10(milliwatts);
}

std::optional<double> AbsoluteDbm(const Reading& reading, std::string_view ref) {
    if (reading.unit == "dbm") return reading.value;
    if (reading.unit == "mw") return LinearToDbm(reading.value);
    if (reading.unit == "uw") return LinearToDbm(reading.value / 1000.0);
    if (reading.unit != "db") return std::nullopt;
    const std::optional<Reading> reference = ReadingOf(ref);
    if (!reference || reference->unit != "dbm") return std::nullopt;
    return reading.value + reference->value;
}

std::optional<ChartPoint> PointOf(const PowerRecords& records, int record, int w) {
    const std::string power = records.PowerText(record, w);
    const RangeMark mark = RangeMarkOf(power);
    if (mark != RangeMark::None) return ChartPoint{record + 1, 0.0, mark};
    const std::optional<double> dbm = PowerDbm(power, records.RefText(record, w));
    if (!dbm) return std::nullopt;
    return ChartPoint{record + 1, *dbm, RangeMark::None};
}

}  // namespace

RangeMark RangeMarkOf(std::string_view cellText) {
    struct Entry {
        std::string_view text;
        RangeMark mark;
    };
    static constexpr std::array<Entry, 5> kMarks{{{"LO", RangeMark::Below},
                                                  {"LOW", RangeMark::Below},
                                                  {"Low", RangeMark::Below},
                                                  {"HI", RangeMark::Above},
                                                  {"High", RangeMark::Above}}};
    for (const Entry& entry : kMarks) {
        if (cellText == entry.text) return entry.mark;
    }
    return RangeMark::None;
}

std::optional<double> PowerDbm(std::string_view power, std::string_view ref) {
    const std::optional<Reading> reading = ReadingOf(power);
    if (!reading) return std::nullopt;
    const std::optional<double> dbm = AbsoluteDbm(*reading, ref);
    if (!dbm || !std::isfinite(*dbm)) return std::nullopt;
    return dbm;
}

std::vector<ChartSeries> ChartSeriesOf(const PowerRecords& records) {
    std::vector<ChartSeries> series;
    const std::vector<std::string>& wavelengths = WavelengthsOf(records.Device());
    for (int w = 0; w < static_cast<int>(wavelengths.size()); ++w) {
        ChartSeries line{wavelengths[w], {}};
        for (int record = 0; record < records.RecordCount(); ++record) {
            if (const auto point = PointOf(records, record, w)) line.points.push_back(*point);
        }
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
    const int columns = table.ColumnCount();
    for (int row = 0; row < records.RecordCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < columns; ++col) cells.push_back(records.CellText(col, row));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

}  // namespace tarvex::power
