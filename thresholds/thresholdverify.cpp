#include "thresholds/thresholdverify.h"

namespace tarvex::threshold {
namespace {

constexpr std::array<const char*, 3> kMembers{"PASS", "WARN", "FAIL"};

std::string Shown(const std::string& text) { return text == kBlankText ? "blank" : text; }

// The plain wavelength of a group ("1310nm"), whatever prefix its grid caption carries.
std::string GroupName(const TableShape& shape, int group) {
    return std::string(shape.wavelengths[group]) + "nm";
}

}  // namespace

SentRow SentRowOf(const ThresholdTable& table, int row) {
    SentRow sent;
    sent.row = row;
    const TableShape& shape = table.Shape();
    for (int k = 0; k < shape.ValueCount(); ++k) {
        sent.values[k] = table.CellText(shape.FirstValueColumn() + k, row);
    }
    sent.name = table.Name(row);
    return sent;
}

std::vector<SentRow> SentRowsOf(const ThresholdTable& table) {
    std::vector<SentRow> rows;
    for (int r = 0; r < kRowCount; ++r) rows.push_back(SentRowOf(table, r));
    return rows;
}

std::vector<CellMismatch> CompareReadBack(std::span<const SentRow> sent,
                                          const ThresholdTable& readBack) {
    const TableShape& shape = readBack.Shape();
    std::vector<CellMismatch> mismatches;
    for (const SentRow& row : sent) {
        if (shape.hasName && row.name != readBack.Name(row.row)) {
            mismatches.push_back(
                {row.row, 1, Latin1ToUtf8(row.name), readBack.CellText(1, row.row)});
        }
        for (int k = 0; k < shape.ValueCount(); ++k) {
            if (IsBlankText(row.values[k])) continue;  // never sent: the meter keeps its own
            const int col = shape.FirstValueColumn() + k;
            std::string meter = readBack.CellText(col, row.row);
            if (meter != row.values[k]) {
                mismatches.push_back({row.row, col, row.values[k], std::move(meter)});
            }
        }
    }
    return mismatches;
}

std::string MismatchText(const TableShape& shape, const CellMismatch& mismatch) {
    const std::string cell = "No. " + std::to_string(mismatch.row + 1) + " ";
    const int index = mismatch.col - shape.FirstValueColumn();
    if (index < 0) {
        return cell + "Name: sent \"" + mismatch.sent + "\", meter \"" + mismatch.meter + "\"";
    }
    return cell + GroupName(shape, index / 3) + " " + kMembers[index % 3] + ": sent " +
           Shown(mismatch.sent) + ", meter " + Shown(mismatch.meter);
}

}  // namespace tarvex::threshold
