#include "thresholds/thresholdcsv.h"

#include <vector>

#include "files/csvfile.h"

namespace tarvex::threshold {
namespace {

using Fields = std::vector<std::string>;

// The plain wavelengths of the model's groups (the grid's RQ7A/RQ8A captions carry a prefix).
std::string GroupWavelength(const TableShape& shape, int group) {
    return std::string(shape.wavelengths[group]) + "nm";
}

// Named layouts (and RQ7A, which keeps an empty Name field so every value sits under its
// heading) lead with two fields; RV7B with one.
bool NameField(DeviceType type) { return type != DeviceType::RV7B; }

// RQ8C's heading lines end with an empty field, as its files always have.
bool TrailingHeadingField(DeviceType type) { return type == DeviceType::RQ8C; }

std::string WavelengthHeading(const ThresholdTable& table) {
    Fields fields(NameField(table.Type()) ? 2 : 1);
    for (int g = 0; g < table.Shape().GroupCount(); ++g) {
        fields.insert(fields.end(), 3, GroupWavelength(table.Shape(), g));
    }
    if (TrailingHeadingField(table.Type())) fields.emplace_back();
    return csv::Line(fields);
}

std::string LimitHeading(const ThresholdTable& table) {
    Fields fields{"NO."};
    if (NameField(table.Type())) fields.emplace_back("Name");
    for (int g = 0; g < table.Shape().GroupCount(); ++g) {
        fields.insert(fields.end(), {"PASS", "WARN", "FAIL"});
    }
    if (TrailingHeadingField(table.Type())) fields.emplace_back();
    return csv::Line(fields);
}

std::string DataLine(const ThresholdTable& table, int row) {
    const TableShape& shape = table.Shape();
    Fields fields{table.CellText(0, row)};
    if (NameField(table.Type()))
        fields.push_back(shape.hasName ? csv::TextField(table.CellText(1, row)) : "");
    for (int k = 0; k < shape.ValueCount(); ++k) {
        fields.push_back(table.CellText(shape.FirstValueColumn() + k, row) + "dBm");
    }
    return csv::Line(fields);
}

}  // namespace

std::string ThresholdCsv(const ThresholdTable& table, const std::string& company,
                         const std::string& user, const std::string& note, int rowsRead) {
    const std::string shortfall = rowsRead < kRowCount
                                      ? "Interrupted upload: " + std::to_string(rowsRead) + " of " +
                                            std::to_string(kRowCount) + " rows read."
                                      : std::string();
    std::string file = csv::OperatorLines(company, user, note, shortfall);
    file += WavelengthHeading(table);
    file += LimitHeading(table);
    for (int r = 0; r < kRowCount; ++r) file += DataLine(table, r);
    return file;
}

}  // namespace tarvex::threshold
