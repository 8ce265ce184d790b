/*
 * Builds CSV text in memory and hands it to the platform's file calls to be saved. Line quotes and
 * joins the fields of one record, and OperatorLines stacks three such lines. WriteFileReplacing
 * reduces the outcome of files::ReplaceWith to a SaveResult, which SaveFailureMessage turns into
 * text for the operator.
 */
#include "pages/csvfile.h"

#include "pages/filereplace.h"

namespace tarvex::csv {
namespace {

// A quote inside a quoted field is doubled, so a"b becomes "a""b".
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
                          const std::string& note) {
    return Line({"COMPANY", company}) + Line({"USER", user}) + Line({"NOTE", note});
}

std::string ProposedFileName(const std::string& stem, int year, int month, int day,
                             const std::string& extension) {
    return stem + std::to_string(year) + std::to_string(month) + std::to_string(day) + extension;
}

std::string ProposedFileNameToday(const std::string& stem, const std::string& extension) {
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 stand for March 2024.
    const std::tm local = files::LocalNow();
    return ProposedFileName(stem, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, extension);
}

SaveResult WriteFileReplacing(const std::string& path, const std::string& contents) {
    // Decided before the attempt, because ReplaceWith reports only true or false: with a file
    // already at the path, a failure of whatever cause counts as Locked.
    const SaveResult failure = files::Exists(path) ? SaveResult::Locked : SaveResult::Failed;
    return files::ReplaceWith(path, contents) ? SaveResult::Saved : failure;
}

std::string SaveFailureMessage(SaveResult result, const std::string& path) {
    switch (result) {
        case SaveResult::Saved:
            return {};
        case SaveResult::Locked:
            return kLockedMessage;
        case SaveResult::Failed:
            return "The file " + path + " could not be written. Nothing was saved.";
    }
    return {};
}

}  // namespace tarvex::csv
