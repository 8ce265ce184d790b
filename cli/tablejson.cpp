/*
 * Turns threshold tables, power records and adjust factors into JSON members, and the factors into
 * plain text lines as well. The JSON functions add their keys to an object the caller has already
 * opened on the same Writer and leave it open, so members come out in the order of the calls.
 * Cells are fetched by column number, so the loops here have to follow the tables' column order.
 */
#include "cli/tablejson.h"

#include "cli/bands.h"

namespace tarvex::cli {
namespace json {
namespace {

// A record's cells by name, following the grid: per wavelength its REF and Power columns (and
// the band, when placed), and on RQ7A the CW/Burst column after the first pair.
void Record(Writer& out, const power::PowerRecords& records, int row,
            const power::PlacedRecords* placed) {
    out.BeginObject();
    out.Key("no");
    out.Raw(records.CellText(0, row));
    // Column 0 was the record number. From here `col` moves on with each cell read, so the order
    // of the reads alone ties a key to its cell.
    int col = 1;
    const std::vector<std::string>& wavelengths = power::WavelengthsOf(records.Device());
    for (std::size_t w = 0; w < wavelengths.size(); ++w) {
        out.Key(wavelengths[w]);
        out.BeginObject();
        out.Key("ref");
        out.Raw(Power(records.CellText(col++, row)));
        out.Key("power");
        out.Raw(Power(records.CellText(col++, row)));
        if (placed != nullptr) {
            JsonBand(out, placed->bands.cells[row][w], placed->position.limits[w]);
        }
        out.EndObject();
        // `col` is 3 just once, after the first pair took columns 1 and 2. On RQ7A column 3 is
        // then the mode and the second pair takes 4 and 5; on other models the second pair takes 3
        // and 4.
        if (records.Device() == DeviceType::RQ7A && col == 3) {
            out.Key("mode");
            out.Raw(String(records.CellText(col++, row)));
        }
    }
    out.EndObject();
}

}  // namespace

void UploadSource(Writer& out, DeviceType model, const std::string& port,
                  const std::string& family, const std::string& meter) {
    out.Key("model");
    out.Raw(String(ModelName(model)));
    out.Key("port");
    out.Raw(String(port));
    out.Key("family");
    out.Raw(String(family));
    out.Key("meter");
    out.Raw(String(meter));
}

void Thresholds(Writer& out, const threshold::ThresholdTable& table) {
    const threshold::TableShape& shape = table.Shape();
    static constexpr const char* kMembers[] = {"pass", "warn", "fail"};
    out.Key("thresholds");
    out.BeginArray();
    for (int r = 0; r < threshold::kRowCount; ++r) {
        out.BeginObject();
        out.Key("no");
        out.Raw(table.CellText(0, r));
        if (shape.hasName) {
            out.Key("name");
            out.Raw(String(table.CellText(1, r)));
        }
        for (int g = 0; g < shape.GroupCount(); ++g) {
            out.Key(std::string(shape.wavelengths[g]) + "nm");
            out.BeginObject();
            for (int member = 0; member < 3; ++member) {
                out.Key(kMembers[member]);
                // Three columns to a wavelength: the fail value of the second group (g 1, member
                // 2) is in column FirstValueColumn() + 5.
                out.Raw(Number(table.CellText(shape.FirstValueColumn() + 3 * g + member, r)));
            }
            out.EndObject();
        }
        out.EndObject();
    }
    out.EndArray();
}

void Records(Writer& out, const power::PowerRecords& records, const power::PlacedRecords* placed) {
    out.Key("records");
    out.BeginArray();
    for (int row = 0; row < records.RecordCount(); ++row) Record(out, records, row, placed);
    out.EndArray();
}

void Factors(Writer& out, const std::vector<FactorText>& factors) {
    out.Key("factors");
    out.BeginObject();
    for (const FactorText& factor : factors) {
        out.Key(factor.key);
        out.Raw(Number(factor.text));
    }
    out.EndObject();
}

}  // namespace json

std::string FactorLines(const std::vector<FactorText>& factors) {
    std::string lines;
    for (const FactorText& factor : factors) {
        // A factor without a text gets no line, while the JSON object still lists its key.
        if (!factor.text.empty()) lines += factor.key + " " + factor.text + "\n";
    }
    return lines;
}

}  // namespace tarvex::cli
