#include "thresholds/thresholdfile.h"

#include <algorithm>
#include <vector>

#include "files/csvfile.h"
#include "files/filereplace.h"
#include "files/printabletext.h"
#include "meter/wire.h"
#include "thresholds/thresholdcsv.h"

namespace tarvex::threshold {
namespace {

using Fields = std::vector<std::string>;

// One CSV record and the line it starts on; a quoted field may span lines.
struct Record {
    int line = 0;
    Fields fields;
};

struct Records {
    std::vector<Record> records;
    ThresholdFileError error;  // line 0 and no reason: read whole
};

constexpr const char* kUnit = "dBm";
constexpr int kOperatorLines = 3;
constexpr int kHeadingLines = 2;
// Ten rows take a few kilobytes; anything near this is not a threshold file.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// Where the reader stands in the file: the line follows the file's own lines, the line breaks
// inside quoted fields included, so a refusal names the line an editor shows.
struct Cursor {
    std::string_view text;
    char separator = ',';
    std::size_t at = 0;
    int line = 1;

    bool AtEnd() const { return at >= text.size(); }
    bool AtLineEnd() const {
        return text[at] == '\n' ||
               (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    }
    bool AtFieldEnd() const { return AtEnd() || text[at] == separator || AtLineEnd(); }
};

// The text of a quoted field, the cursor past its closing quote; a doubled quote stands for one.
std::optional<ThresholdFileError> ReadQuoted(Cursor& in, std::string& field) {
    const int opened = in.line;
    for (++in.at;; ++in.at) {
        if (in.AtEnd()) return ThresholdFileError{opened, "a quoted field is not closed"};
        const char c = in.text[in.at];
        if (c == '"' && in.at + 1 < in.text.size() && in.text[in.at + 1] == '"') {
            field += '"';
            ++in.at;
        } else if (c == '"') {
            ++in.at;
            break;
        } else {
            if (c == '\n') ++in.line;
            field += c;
        }
    }
    if (!in.AtFieldEnd())
        return ThresholdFileError{in.line, "a quoted field is followed by more text"};
    return std::nullopt;
}

// Splits `text` into records of fields: `separator` between fields, CR LF or LF between records,
// a field in double quotes may hold separators, line breaks and doubled quotes.
Records SplitRecords(std::string_view text, char separator) {
    Records out;
    Cursor in{text, separator};
    while (!in.AtEnd()) {
        Record record{in.line, {}};
        for (bool ended = false; !ended;) {
            std::string field;
            if (!in.AtEnd() && text[in.at] == '"') {
                if (auto error = ReadQuoted(in, field)) return {{}, *error};
            }
            while (!in.AtFieldEnd()) field += text[in.at++];
            record.fields.push_back(std::move(field));
            if (in.AtEnd()) {
                ended = true;
            } else if (text[in.at] == separator) {
                ++in.at;
            } else {
                in.at += text[in.at] == '\r' ? 2 : 1;
                ++in.line;
                ended = true;
            }
        }
        out.records.push_back(std::move(record));
    }
    return out;
}

// The text after a UTF-8 byte order mark, which spreadsheets put before what they save.
std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}

// The separator the first line uses after its COMPANY field: ';' where a spreadsheet saves with
// decimal commas, ',' otherwise (the page's own files).
char SeparatorOf(std::string_view text) {
    const std::size_t end = text.find('\n');
    const std::size_t first = text.substr(0, end).find_first_of(",;");
    return first != std::string_view::npos && text[first] == ';' ? ';' : ',';
}

// `fields` less the blank ones after the last, down to `kept` fields: a spreadsheet pads every
// line to its widest.
Fields WithoutTrailingBlanks(Fields fields, std::size_t kept = 0) {
    while (fields.size() > kept && wire::Trimmed(fields.back()).empty()) fields.pop_back();
    return fields;
}

bool BlankRecord(const Record& record) { return WithoutTrailingBlanks(record.fields).empty(); }

// The heading lines and a data line's field count that ThresholdCsv writes for `type`: the
// writer itself says what the reader expects.
struct Layout {
    std::array<Fields, kHeadingLines> headings;
    std::size_t dataFields = 0;
    bool nameField = false;  // a data line's second field is the row's name
};

Layout LayoutOf(DeviceType type) {
    ThresholdTable table(type);
    table.InitRows();
    const Records written = SplitRecords(ThresholdCsv(table, "", "", ""), ',');
    Layout layout;
    layout.headings = {written.records[kOperatorLines].fields,
                       written.records[kOperatorLines + 1].fields};
    layout.dataFields = written.records[kOperatorLines + kHeadingLines].fields.size();
    layout.nameField = ShapeOf(type).hasName;
    return layout;
}

std::string Joined(const Fields& fields) {
    std::string text;
    for (const std::string& field : fields) text += (text.empty() ? "" : ",") + field;
    return text;
}

std::optional<ThresholdFileError> CheckOperatorLine(const Record& record, const char* key) {
    if (!record.fields.empty() && record.fields[0] == key) return std::nullopt;
    return ThresholdFileError{record.line, std::string("expected the line \"") + key + ",...\""};
}

std::optional<ThresholdFileError> CheckHeading(const Record& record, const Fields& expected) {
    if (WithoutTrailingBlanks(record.fields) == WithoutTrailingBlanks(expected))
        return std::nullopt;
    return ThresholdFileError{
        record.line,
        "the heading does not fit this model's table: expected \"" + Joined(expected) + "\""};
}

// The number in a value field as the page writes it ("-8.00dBm", " dBm" for a blank) or as a
// spreadsheet may leave it: without the unit, or "-12,50" where ';' separates the fields.
std::string NumberOf(std::string_view field, bool decimalComma) {
    std::string_view number = wire::Trimmed(field);
    if (number.ends_with(kUnit)) number.remove_suffix(std::string_view(kUnit).size());
    std::string text(wire::Trimmed(number));
    if (decimalComma) std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// A value field's value: a plain decimal number, kEmptyValue for a blank.
std::optional<float> ParseValueField(std::string_view field, bool decimalComma) {
    const std::string number = NumberOf(field, decimalComma);
    if (number.empty()) return kEmptyValue;
    const auto value = wire::ParseTypedValue(number);
    if (!value) return std::nullopt;
    return value->value;
}

// A field as a message quotes it: a long one cut short.
std::string Quoted(std::string_view field) {
    constexpr std::size_t kShown = 24;
    if (field.size() <= kShown) return "\"" + std::string(field) + "\"";
    return "\"" + std::string(field.substr(0, kShown)) + "...\"";
}

// A value field of a plain number that ParseValueField still refused: one beyond the largest
// float.
bool TooLarge(std::string_view field, bool decimalComma) {
    return wire::IsPlainDecimal(NumberOf(field, decimalComma));
}

std::optional<ThresholdFileError> ReadDataLine(const Record& record, int row, const Layout& layout,
                                               const TableShape& shape, bool decimalComma,
                                               ThresholdFileRows& rows) {
    const Fields fields = WithoutTrailingBlanks(record.fields, layout.dataFields);
    if (fields.size() != layout.dataFields) {
        return ThresholdFileError{record.line, "expected " + std::to_string(layout.dataFields) +
                                                   " fields, found " +
                                                   std::to_string(fields.size())};
    }
    if (wire::Trimmed(fields[0]) != std::to_string(row + 1)) {
        return ThresholdFileError{record.line, "expected row number " + std::to_string(row + 1) +
                                                   ", found " + Quoted(fields[0])};
    }
    const std::size_t first = fields.size() - static_cast<std::size_t>(shape.ValueCount());
    if (layout.nameField) {
        std::string problem;
        const std::string given = csv::FromTextField(fields[1]);
        const std::optional<std::string> name = NameForMeter(given, problem);
        if (!name) return ThresholdFileError{record.line, "name " + Quoted(given) + " " + problem};
        rows.names[row] = *name;
    }
    for (int k = 0; k < shape.ValueCount(); ++k) {
        const std::string& field = fields[first + static_cast<std::size_t>(k)];
        const auto value = ParseValueField(field, decimalComma);
        if (!value) {
            const char* why = TooLarge(field, decimalComma)
                                  ? " is too large a number for the meter"
                                  : " is not a number followed by dBm, nor a number alone";
            return ThresholdFileError{record.line,
                                      "value " + std::to_string(k + 1) + " " + Quoted(field) + why};
        }
        rows.values[row][k] = *value;
    }
    rows.lines[row] = record.line;
    return std::nullopt;
}

ThresholdFileRead Refused(ThresholdFileError error) { return {std::nullopt, std::move(error)}; }

std::string ReadFailure(const files::ReadResult& file, const std::string& path) {
    const std::string shown = text::Printable(path);
    switch (file.status) {
        case files::ReadStatus::Read:
            return {};
        case files::ReadStatus::NotRegular:
            return shown + " is not a file (a device, FIFO or socket); it was not read";
        case files::ReadStatus::Folder:
            return shown + " is a folder";
        case files::ReadStatus::TooLarge:
            return shown + " is larger than a threshold file can be (1 MiB)";
        case files::ReadStatus::Failed:
            return "cannot open " + shown + ": " + file.reason;
    }
    return {};
}

}  // namespace

std::string ThresholdFileError::Message() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

ThresholdFileRead ParseThresholdCsv(std::string_view contents, DeviceType type) {
    const std::string_view text = WithoutByteOrderMark(contents);
    const char separator = SeparatorOf(text);
    Records split = SplitRecords(text, separator);
    if (!split.error.reason.empty()) return Refused(split.error);
    std::vector<Record>& records = split.records;
    while (!records.empty() && BlankRecord(records.back())) records.pop_back();

    const Layout layout = LayoutOf(type);
    const std::size_t needed = kOperatorLines + kHeadingLines + kRowCount;
    if (records.size() < needed) {
        const int last = records.empty() ? 1 : records.back().line + 1;
        return Refused(
            {last, "the file ends before the table's " + std::to_string(kRowCount) + " rows"});
    }
    if (records.size() > needed) {
        return Refused({records[needed].line,
                        "more lines than the table's " + std::to_string(kRowCount) + " rows"});
    }
    constexpr std::array<const char*, kOperatorLines> keys{"COMPANY", "USER", "NOTE"};
    for (int i = 0; i < kOperatorLines; ++i) {
        if (auto error = CheckOperatorLine(records[i], keys[i])) return Refused(*error);
    }
    for (int i = 0; i < kHeadingLines; ++i) {
        if (auto error = CheckHeading(records[kOperatorLines + i], layout.headings[i])) {
            return Refused(*error);
        }
    }
    ThresholdFileRows rows;
    for (int r = 0; r < kRowCount; ++r) {
        const Record& record = records[kOperatorLines + kHeadingLines + r];
        if (auto error = ReadDataLine(record, r, layout, ShapeOf(type), separator == ';', rows)) {
            return Refused(*error);
        }
    }
    return {rows, {}};
}

ThresholdFileRead ReadThresholdFile(const std::string& path, DeviceType type) {
    const files::ReadResult file = files::ReadRegularFile(path, kMaxFileBytes);
    if (file.status != files::ReadStatus::Read) return Refused({0, ReadFailure(file, path)});
    return ParseThresholdCsv(file.contents, type);
}

void LoadThresholdRows(ThresholdTable& table, const ThresholdFileRows& rows) {
    table.InitRows();
    for (int r = 0; r < kRowCount; ++r) {
        for (int k = 0; k < table.Shape().ValueCount(); ++k)
            table.SetValue(r, k, rows.values[r][k]);
        if (table.Shape().hasName) table.SetNameFromMeter(r, rows.names[r]);
    }
}

}  // namespace tarvex::threshold
