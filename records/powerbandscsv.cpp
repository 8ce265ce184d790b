/*
 * Writes the bands as CSV, three fields per wavelength after the record number, with heading and
 * record lines built separately. The position must therefore be the one the bands were computed
 * from, or the columns no longer match.
 */
#include "records/powerbandscsv.h"

#include "meter/wire.h"
#include "files/csvfile.h"

namespace tarvex::power {
namespace {

// A missing number gives an empty field, which keeps it distinct from a real 0.00.
std::string NumberField(const std::optional<double>& value) {
    return value ? wire::FormatFixed2(*value) : std::string();
}

}  // namespace

std::string BandsCsv(const PositionLimits& position, const RecordBands& bands) {
    std::vector<std::string> heading{"No."};
    for (const WavelengthLimits& limits : position.limits) {
        for (const char* column : {" power dBm", " band", " margin dB"}) {
            heading.push_back(limits.wavelength + column);
        }
    }
    std::string text = csv::Line(heading);
    for (std::size_t record = 0; record < bands.cells.size(); ++record) {
        std::vector<std::string> fields{std::to_string(record + 1)};
        for (const PowerBand& cell : bands.cells[record]) {
            // Same order as the heading's three columns; change both together.
            fields.push_back(NumberField(cell.dbm));
            fields.push_back(BandCellText(cell));
            fields.push_back(NumberField(cell.marginDb));
        }
        text += csv::Line(fields);
    }
    return text;
}

}  // namespace tarvex::power
