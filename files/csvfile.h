#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/filereplace.h"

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
// A table that holds less than the meter does says so after the note: `shortfall`.
std::string OperatorLines(const std::string& company, const std::string& user,
                          const std::string& note, const std::string& shortfall = {});

// `stem` followed by the date as year, month and day, zero-padded so that every day has a name
// of its own and names sort by date, and `extension`:
// ProposedFileName("Threshold data", 2024, 3, 5) is "Threshold data20240305.csv".
std::string ProposedFileName(const std::string& stem, int year, int month, int day,
                             const std::string& extension = ".csv");

// A text field (a name, the company, the user, the note) as a spreadsheet should show it:
// control characters other than `keptControls` become '?', and a text a spreadsheet would take
// for a formula (one beginning with '=', '+', '@', a tab or a CR, after any apostrophes, or with a
// minus sign followed by an operator, as "-2+3") gets an apostrophe before it. Numbers are not text
// fields: "-8.00dBm" stays as it is.
std::string TextField(std::string_view text, std::string_view keptControls = {});
// The text TextField made `field` from (the apostrophe it added taken off).
std::string FromTextField(std::string_view field);

// What to tell the operator about a save that did not succeed (empty when it did).
std::string SaveFailureMessage(const files::SaveResult& result, const std::string& path);

}  // namespace tarvex::csv
