#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "meter/writereport.h"
#include "thresholds/thresholdmodel.h"

// After a Set, the table read back from the meter is compared with what was sent, cell by cell,
// as the grid shows both ("%.2f" or blank, and the names): a cell that differs is one the meter
// did not take.
namespace tarvex::threshold {

// One row as a Set sends it.
struct SentRow {
    int row = 0;
    std::array<std::string, kMaxValues> values;  // cell texts in table order
    std::string name;                            // 8-bit meter text
    bool nameGiven = true;  // false: a placeholder the meter's own name stands for, never sent
};

// Row `row` of `table` as a Set would send it now.
SentRow SentRowOf(const ThresholdTable& table, int row);
// Every row of `table`.
std::vector<SentRow> SentRowsOf(const ThresholdTable& table);

struct CellMismatch {
    int row = 0;
    int col = 0;        // grid column of `readBack`'s shape
    std::string sent;   // cell text sent (UTF-8)
    std::string meter;  // the meter's cell text read back (UTF-8)
};

// The cells of the rows in `sent` whose texts differ in `readBack`, row by row, left to right.
// Names are compared on models that have them, when given (a placeholder is never sent).
std::vector<CellMismatch> CompareReadBack(std::span<const SentRow> sent,
                                          const ThresholdTable& readBack);

// "No. 3 1310nm WARN: sent -18.00, meter -18.50" (a blank reads as "blank").
std::string MismatchText(const TableShape& shape, const CellMismatch& mismatch);

// What a Set of `sent` changes, as the question before it shows it: against `meter` (the whole
// table the meter last gave) the cells that differ; without it every value sent and every name
// given, each from "not known".
std::vector<WriteChange> SetChanges(const TableShape& shape, std::span<const SentRow> sent,
                                    const ThresholdTable* meter);

// What a read-back after a Set found: kHoldsEverySent or the cells it holds otherwise.
inline constexpr const char* kHoldsEverySent = "Holds every value sent.";
std::string ReadBackFinding(const TableShape& shape, std::span<const CellMismatch> differing);

}  // namespace tarvex::threshold
