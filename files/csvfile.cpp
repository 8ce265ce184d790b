#include "files/csvfile.h"

#include <cstdio>

#include "files/printabletext.h"

namespace tarvex::csv {
namespace {

// What a spreadsheet takes as the start of a formula, or of a cell that runs one.
bool IsFormulaLead(char c) { return c == '=' || c == '+' || c == '@' || c == '\t' || c == '\r'; }

// A text a spreadsheet would take for a formula, from its first character that is no apostrophe:
// a formula lead, or a minus sign with an operator after it ("-2+3"); "-5 dBm" is text.
bool ReadAsFormula(std::string_view text) {
    const std::size_t first = text.find_first_not_of('\'');
    if (first == std::string_view::npos) return false;
    if (IsFormulaLead(text[first])) return true;
    return text[first] == '-' &&
           text.find_first_of("=+-*/^&(@", first + 1) != std::string_view::npos;
}

std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

}  // namespace

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += Field(fields[i]);
    }
    return line + "\r\n";
}

std::string OperatorLines(const std::string& company, const std::string& user,
                          const std::string& note, const std::string& shortfall) {
    // The operator's texts may hold line breaks and tabs: they stay, quoted as needed.
    constexpr std::string_view kKept = "\t\r\n";
    const std::string noted = shortfall.empty() ? note
                              : note.empty()    ? shortfall
                                                : note + " " + shortfall;
    return Line({"COMPANY", TextField(company, kKept)}) + Line({"USER", TextField(user, kKept)}) +
           Line({"NOTE", TextField(noted, kKept)});
}

std::string ProposedFileName(const std::string& stem, int year, int month, int day,
                             const std::string& extension) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    return stem + date + extension;
}

std::string TextField(std::string_view text, std::string_view keptControls) {
    std::string field = text::Printable(text, keptControls);
    if (ReadAsFormula(field)) field.insert(0, 1, '\'');
    return field;
}

std::string FromTextField(std::string_view field) {
    const bool added = field.starts_with('\'') && ReadAsFormula(field.substr(1));
    return std::string(added ? field.substr(1) : field);
}

std::string SaveFailureMessage(const files::SaveResult& result, const std::string& path) {
    const std::string shown = text::Printable(path);
    switch (result.status) {
        case files::SaveStatus::Saved:
            return {};
        case files::SaveStatus::Locked:
            return kLockedMessage;
        case files::SaveStatus::ReadOnly:
            return "The file " + shown + " is read-only. Nothing was saved.";
        case files::SaveStatus::Folder:
            return shown + " is a folder. Nothing was saved.";
        case files::SaveStatus::Failed:
            return "The file " + shown + " could not be written: " + result.reason +
                   ". Nothing was saved.";
    }
    return {};
}

}  // namespace tarvex::csv
