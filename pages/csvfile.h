#pragma once

#include <string>
#include <vector>

// The CSV files both table pages save: UTF-8 text, lines ending CR LF, fields joined by ","; a
// field holding a comma, a quote or a line break is quoted so each value stays in its cell
// (plain fields are written as they stand, so ASCII tables keep their long-standing layout).
namespace tarvex::csv {

inline constexpr const char* kLockedMessage =
    "Document has been locked by another application!Please close the other application and try "
    "again later.";

// One line of `fields`, with its CR LF.
std::string Line(const std::vector<std::string>& fields);

// The three lines that head every file: "COMPANY,", "USER," and "NOTE," with the operator's texts.
std::string OperatorLines(const std::string& company, const std::string& user,
                          const std::string& note);

// `stem` followed by the date as year, month and day without leading zeros, and `extension`:
// ProposedFileName("Threshold data", 2024, 3, 5) is "Threshold data202435.csv".
std::string ProposedFileName(const std::string& stem, int year, int month, int day,
                             const std::string& extension = ".csv");
// The same for today's local date.
std::string ProposedFileNameToday(const std::string& stem, const std::string& extension = ".csv");

enum class SaveResult {
    Saved,
    Locked,  // the file at the path exists and could not be replaced; it is unchanged
    Failed,  // no file could be created there; nothing was written
};

// Writes `contents` to a new file beside `path`, then puts it in place of any old file in one
// step: an old file is never left half-written, and stays as it was when anything fails.
SaveResult WriteFileReplacing(const std::string& path, const std::string& contents);

// What to tell the operator about a save that did not succeed (empty for Saved).
std::string SaveFailureMessage(SaveResult result, const std::string& path);

}  // namespace tarvex::csv
