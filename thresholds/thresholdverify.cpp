/*
 * Copies the texts a Set sends out of a threshold table and compares them with a table that came
 * from the meter. SentRowsOf has to run while the table still holds what goes out, because a
 * SentRow keeps texts and no link back to it. CompareReadBack turns the copies and the meter's
 * table into CellMismatch entries, which MismatchText and ReadBackFinding put into words.
 * SetChanges uses the same comparison to list what a Set would change, or lists what would go when
 * there is no meter table. Blank values and names not given are left out on both paths.
 */
#include "thresholds/thresholdverify.h"

namespace tarvex::threshold {
namespace {

// In the order of the value columns within a wavelength group: CellName picks one with the column
// index modulo 3.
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
    // Entries of `values` past ValueCount() stay empty strings, so loops over a SentRow must stop
    // at the shape's count.
    for (int k = 0; k < shape.ValueCount(); ++k) {
        sent.values[k] = table.CellText(shape.FirstValueColumn() + k, row);
    }
    sent.name = table.Name(row);
    sent.nameGiven = table.NameGiven(row);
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
        // Names are compared as 8-bit meter text on both sides; the conversion to UTF-8 is for the
        // texts kept in the mismatch. Column 1 is the name's column on shapes that have one.
        if (shape.hasName && row.nameGiven && row.name != readBack.Name(row.row)) {
            mismatches.push_back(
                {row.row, 1, Latin1ToUtf8(row.name), readBack.CellText(1, row.row)});
        }
        for (int k = 0; k < shape.ValueCount(); ++k) {
            if (IsBlankText(row.values[k])) continue;  // never sent: the meter keeps its own
            const int col = shape.FirstValueColumn() + k;
            std::string meter = readBack.CellText(col, row.row);
            // Both sides are cell texts, not numbers, so a difference too small to alter the text
            // is no mismatch.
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
    // Values lie in groups of three per wavelength. With a first value column of 2, column 6 gives
    // index 4: group 1, member 1, WARN.
    const int index = cell.col - shape.FirstValueColumn();
    // This has to come before the division, as a negative index would reach outside both arrays.
    if (index < 0) return row + "Name";
    return row + GroupName(shape, index / 3) + " " + kMembers[index % 3];
}

bool IsName(const TableShape& shape, const CellMismatch& cell) {
    return cell.col < shape.FirstValueColumn();
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string MismatchText(const TableShape& shape, const CellMismatch& mismatch) {
    // A name skips Shown, so one that happens to equal kBlankText is still quoted as it is.
    if (IsName(shape, mismatch)) {
        return CellName(shape, mismatch) + ": sent " + Quoted(mismatch.sent) + ", meter " +
               Quoted(mismatch.meter);
    }
    return CellName(shape, mismatch) + ": sent " + Shown(mismatch.sent) + ", meter " +
           Shown(mismatch.meter);
}

namespace {

// A cell's text as the lists show it: a name quoted, a blank value as "blank".
std::string ShownCell(const TableShape& shape, const CellMismatch& cell, const std::string& text) {
    return IsName(shape, cell) ? Quoted(text) : Shown(text);
}

WriteChange ChangeOf(const TableShape& shape, const CellMismatch& cell, bool meterKnown) {
    // Left without a value when the meter's table is not at hand, which keeps "not known" apart
    // from a cell known to be blank.
    std::optional<std::string> before;
    if (meterKnown) before = ShownCell(shape, cell, cell.meter);
    return {CellName(shape, cell), before, ShownCell(shape, cell, cell.sent)};
}

// Every value of `row` that goes (a blank one never does) and its name when given.
std::vector<CellMismatch> CellsSent(const TableShape& shape, const SentRow& row) {
    // Name first, then values from left to right, the order CompareReadBack uses too. The meter
    // text stays empty, and ChangeOf does not read it when `meterKnown` is false.
    std::vector<CellMismatch> cells;
    if (shape.hasName && row.nameGiven) cells.push_back({row.row, 1, Latin1ToUtf8(row.name), {}});
    for (int k = 0; k < shape.ValueCount(); ++k) {
        if (IsBlankText(row.values[k])) continue;
        cells.push_back({row.row, shape.FirstValueColumn() + k, row.values[k], {}});
    }
    return cells;
}

}  // namespace

std::vector<WriteChange> SetChanges(const TableShape& shape, std::span<const SentRow> sent,
                                    const ThresholdTable* meter) {
    std::vector<WriteChange> changes;
    // With a meter table, an empty result means that no sent cell differs. The columns found
    // follow the meter table's shape but are named with `shape`, so the two must have the same
    // layout.
    if (meter != nullptr) {
        for (const CellMismatch& cell : CompareReadBack(sent, *meter)) {
            changes.push_back(ChangeOf(shape, cell, true));
        }
        return changes;
    }
    for (const SentRow& row : sent) {
        for (const CellMismatch& cell : CellsSent(shape, row)) {
            changes.push_back(ChangeOf(shape, cell, false));
        }
    }
    return changes;
}

std::string ReadBackFinding(const TableShape& shape, std::span<const CellMismatch> differing) {
    if (differing.empty()) return kHoldsEverySent;
    std::string finding = "Holds otherwise:";
    // The line break goes before each entry, so the text ends without one.
    for (const CellMismatch& cell : differing) finding += "\n" + MismatchText(shape, cell);
    return finding;
}

}  // namespace tarvex::threshold
