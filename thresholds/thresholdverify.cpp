/*
 * Captures table rows as the cell texts a Set sends, compares them with a table read back from the
 * meter, and puts each difference into words. CompareReadBack notes a differing cell by its grid
 * column, and the text functions turn that column back into a wavelength and member, so they need
 * the shape the comparison used. Nothing here talks to the meter or changes a table.
 */
#include "thresholds/thresholdverify.h"

namespace tarvex::threshold {
namespace {

// In the order of a group's three cells, since CellName picks a word by the cell's place in its
// group.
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
    // Only the first ValueCount() entries are filled; on a shape with fewer than kMaxValues values
    // the rest stay empty strings.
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
    // The table is looked up by row.row, not by position in the span, so a Set of a single row can
    // be checked alone.
    for (const SentRow& row : sent) {
        // Names are compared as the meter's 8-bit text and converted to UTF-8 only for the report.
        if (shape.hasName && row.name != readBack.Name(row.row)) {
            mismatches.push_back(
                {row.row, 1, Latin1ToUtf8(row.name), readBack.CellText(1, row.row)});
        }
        for (int k = 0; k < shape.ValueCount(); ++k) {
            if (IsBlankText(row.values[k])) continue;  // never sent: the meter keeps its own
            const int col = shape.FirstValueColumn() + k;
            std::string meter = readBack.CellText(col, row.row);
            // Texts are compared, not numbers, so a difference that two decimals do not show is no
            // mismatch. A value that was sent but reads back blank is one.
            if (meter != row.values[k]) {
                mismatches.push_back({row.row, col, row.values[k], std::move(meter)});
            }
        }
    }
    return mismatches;
}

namespace {

// "No. 3 1310nm WARN" or "No. 1 Name".
std::string CellName(const TableShape& shape, const CellMismatch& cell) {
    const std::string row = "No. " + std::to_string(cell.row + 1) + " ";
    // Columns left of the first value column give a negative index, which marks the name. If
    // values start at column 2, column 6 gives index 4: group 4 / 3 = 1, the second wavelength,
    // and member 4 % 3 = 1, WARN.
    const int index = cell.col - shape.FirstValueColumn();
    if (index < 0) return row + "Name";
    return row + GroupName(shape, index / 3) + " " + kMembers[index % 3];
}

bool IsName(const TableShape& shape, const CellMismatch& cell) {
    return cell.col < shape.FirstValueColumn();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string MismatchText(const TableShape& shape, const CellMismatch& mismatch) {
    if (IsName(shape, mismatch)) {
        return CellName(shape, mismatch) + ": sent " + Quoted(mismatch.sent) + ", meter " +
               Quoted(mismatch.meter);
    }
    return CellName(shape, mismatch) + ": sent " + Shown(mismatch.sent) + ", meter " +
           Shown(mismatch.meter);
}

std::string ChangeText(const TableShape& shape, const CellMismatch& change) {
    const bool name = IsName(shape, change);
    const auto shown = [name](const std::string& text) {
        return name ? Quoted(text) : Shown(text);
    };
    // The meter's text comes first here, the reverse of MismatchText, because the line reads from
    // old to new.
    return CellName(shape, change) + ": " + shown(change.meter) + " -> " + shown(change.sent);
}

}  // namespace tarvex::threshold
