#include "records/powercsv.h"

#include <vector>

#include "files/csvfile.h"

namespace tarvex::power {
namespace {

// The two heading lines: each wavelength over its "REF" and "Power" columns; RQ7A's "CW/Burst"
// column belongs to 1310 nm, and RQ8C's lines end with an empty field.
std::string HeadingLines(DeviceType type) {
    std::vector<std::string> wavelengths{""};
    std::vector<std::string> columns{"NO."};
    for (const std::string& name : WavelengthsOf(type)) {
        wavelengths.insert(wavelengths.end(), {name, name});
        columns.insert(columns.end(), {"REF", "Power"});
        if (type == DeviceType::RQ7A && name == "1310nm") {
            wavelengths.push_back(name);
            columns.push_back("CW/Burst");
        }
    }
    if (type == DeviceType::RQ8C) {
        wavelengths.emplace_back();
        columns.emplace_back();
    }
    return csv::Line(wavelengths) + csv::Line(columns);
}

std::string RecordLine(const PowerRecords& records, int row) {
    std::vector<std::string> fields;
    for (int col = 0; col < kCsvFields; ++col) fields.push_back(records.CellText(col, row));
    return csv::Line(fields);
}

}  // namespace

std::string PowerCsv(const PowerRecords& records, const std::string& company,
                     const std::string& user, const std::string& note) {
    std::string file = csv::OperatorLines(company, user, note, records.Shortfall()) +
                       HeadingLines(records.Device());
    for (int row = 0; row < records.RecordCount(); ++row) file += RecordLine(records, row);
    return file;
}

}  // namespace tarvex::power
