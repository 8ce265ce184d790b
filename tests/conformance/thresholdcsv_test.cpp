// The Threshold page's CSV file: the proposed name, the operator lines, the heading lines and
// one line per row, as the program writes them for each device type.
#include "thresholds/thresholdcsv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/csvfile.h"
#include "thresholds/thresholdmodel.h"
#include "rows.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;
using tarvex::rows::Strings;

struct Edit {
    int row;
    int col;
    const char* text;
};

// Line `number` (from 1) reads as one of `anyOf`.
struct Line {
    int number;
    Strings anyOf;
};

struct CsvRow {
    const char* id;
    DeviceType type;
    std::vector<Edit> edits;
    const char* company;
    const char* user;
    const char* note;
    Strings file;  // every line, when the whole file is given
    std::vector<Line> lines;
    int lineCount = 0;
    // The lines as the file's line breaks make them, whatever their bytes (a text that holds a
    // line break of its own).
    bool byLineBreaks = false;
};

void PrintTo(const CsvRow& row, std::ostream* out) { *out << row.id; }

const CsvRow kCsvRows[] = {
    // 3.5-b: device type 2, fresh: 15 lines, data lines of 19 fields
    {"3.5-b",
     DeviceType::RV7B,
     {},
     "ACME",
     "Bob",
     "test",
     {"COMPANY,ACME", "USER,Bob", "NOTE,test",
      ",1270nm,1270nm,1270nm,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm,"
      "1577nm,1577nm,1577nm,1625nm,1625nm,1625nm",
      "NO.,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,"
      "FAIL",
      "1, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "2, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "3, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "4, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "5, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "6, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "7, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "8, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "9, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "10, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, "
      "dBm"},
     {},
     15},
    // 3.5-c: device type 1, fresh: a blank value keeps its space before "dBm"
    {"3.5-c",
     DeviceType::RQ8A,
     {},
     "ACME",
     "Bob",
     "test",
     {"COMPANY,ACME", "USER,Bob", "NOTE,test",
      ",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm",
      "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL",
      "1,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "2,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "3,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "5,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "6,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "7,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "8,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "9,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm",
      "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm"},
     {},
     15},
    // 3.5-d: row No. 3 with ONU:1310nm Pass -8, Warn -10, Fail -12
    {"3.5-d",
     DeviceType::RQ8A,
     {{2, 2, "-8"}, {2, 3, "-10"}, {2, 4, "-12"}},
     "ACME",
     "Bob",
     "test",
     {},
     {{8, {"3,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm"}}}},
    // 3.5-e: a value -12.5 is written -12.50dBm
    {"3.5-e",
     DeviceType::RQ8A,
     {{0, 2, "-12.5"}},
     "ACME",
     "Bob",
     "test",
     {},
     {{6, {"1,Pon,-12.50dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm"}}}},
    // 3.5-f: a Company Name with a comma (mended: the field is quoted, so the comma stays in it
    // and the file reads back as written)
    {"3.5-f",
     DeviceType::RQ8A,
     {},
     "ACME, Inc.",
     "Bob",
     "test",
     {},
     {{1, {"COMPANY,\"ACME, Inc.\""}}}},
    // 3.5-g: a Note with a line break gives the file one more line (mended: the field is quoted,
    // so the line break stays in it)
    {"3.5-g",
     DeviceType::RV7B,
     {},
     "ACME",
     "Bob",
     "first\nsecond",
     {},
     {{3, {"NOTE,\"first"}},
      {4, {"second\""}},
      {5,
       {",1270nm,1270nm,1270nm,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,"
        "1550nm,1577nm,1577nm,1577nm,1625nm,1625nm,1625nm"}}},
     16,
     true},
    // 3.5-h: device type 3 heading lines end with a comma
    {"3.5-h",
     DeviceType::RQ8C,
     {},
     "ACME",
     "Bob",
     "test",
     {},
     {{4,
       {",,1270nm,1270nm,1270nm,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,"
        "1550nm,1577nm,1577nm,1577nm,"}},
      {5,
       {"NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,"
        "FAIL,"}},
      {6, {"1,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm"}}}},
    // 3.5-i: device type 0: headings as device type 1; the data line is the program's choice of
    // layout: an empty name field under "Name", then the nine values, each with its unit
    {"3.5-i",
     DeviceType::RQ7A,
     {},
     "ACME",
     "Bob",
     "test",
     {},
     {{4, {",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm"}},
      {5, {"NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL"}},
      {6, {"1,, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm"}}}},
};

Strings Lines(const std::string& file, bool byLineBreaks) {
    Strings lines;
    const std::string end = byLineBreaks ? "\n" : "\r\n";
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t next = file.find(end, at);
        if (next == std::string::npos) {
            lines.push_back(file.substr(at));  // a last line without its end
            break;
        }
        std::string line = file.substr(at, next - at);
        if (byLineBreaks && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = next + end.size();
    }
    return lines;
}

class ThresholdCsvRows : public ::testing::TestWithParam<CsvRow> {};

TEST_P(ThresholdCsvRows, FileHasTheLinesOfTheTable) {
    const CsvRow& row = GetParam();
    ThresholdTable table(row.type);
    table.InitRows();
    for (const Edit& edit : row.edits) tarvex::rows::EditCell(table, edit.row, edit.col, edit.text);
    const std::string file = ThresholdCsv(table, row.company, row.user, row.note);

    if (!row.file.empty()) {
        std::string expected;
        for (const std::string& line : row.file) expected += line + "\r\n";
        EXPECT_EQ(file, expected);
    }
    const Strings lines = Lines(file, row.byLineBreaks);
    if (!row.byLineBreaks) {
        EXPECT_EQ(file.substr(file.size() - std::min<std::size_t>(2, file.size())), "\r\n")
            << "every line ends with CR LF";
    }
    for (const Line& line : row.lines) {
        ASSERT_LE(line.number, static_cast<int>(lines.size()));
        const std::string& actual = lines[line.number - 1];
        const bool expected =
            std::find(line.anyOf.begin(), line.anyOf.end(), actual) != line.anyOf.end();
        EXPECT_TRUE(expected) << "line " << line.number << " reads \"" << actual << "\"";
    }
    if (row.lineCount) {
        EXPECT_EQ(static_cast<int>(lines.size()), row.lineCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ThresholdCsvRows, ::testing::ValuesIn(kCsvRows),
                         tarvex::rows::RowName<CsvRow>);

// 3.5-a, mended: the proposed file name holds the date, zero-padded (without leading zeros 15 Jan
// and 5 Nov had the same name).
TEST(ThresholdCsvName, ProposedNameHoldsTheDate) {
    struct Case {
        int year;
        int month;
        int day;
        const char* name;
    };
    const Case cases[] = {{2024, 3, 5, "Threshold data20240305.csv"},
                          {2024, 12, 25, "Threshold data20241225.csv"},
                          {2027, 1, 15, "Threshold data20270115.csv"},
                          {2027, 11, 5, "Threshold data20271105.csv"}};
    for (const Case& c : cases) {
        EXPECT_EQ(csv::ProposedFileName(kCsvStem, c.year, c.month, c.day), c.name);
    }
}

// 3.5-j: an existing file another program holds open (the PC's system refuses to replace it, and
// the operator is told it is locked).
TEST(ThresholdCsvLocked, AHeldFileIsReplacedWhereTheSystemAllowsIt) {
    ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();
    const std::string old = "COMPANY,old\r\n";
    const std::string contents = ThresholdCsv(table, "ACME", "Bob", "test");
    const auto save = tarvex::rows::SaveOverHeldFile(contents, old);
    // On Windows the system refuses to replace the file and the operator reads "Document has been
    // locked by another application!..." (the program says so where the system refuses). This
    // system replaces a file another program holds open, which keeps the copy it opened: the
    // save succeeds.
    EXPECT_EQ(save.message, "");
    EXPECT_EQ(save.fileAfter, contents);
}

}  // namespace
