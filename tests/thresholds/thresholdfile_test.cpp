// Reading a threshold file back, and comparing a table read back from the meter with what was
// sent.
#include "thresholds/thresholdfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "support/commalocale.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdverify.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;

// Gives the file's bytes with their CR LF line ends kept. A file that cannot be opened gives an
// empty string, which is why the first test checks for that before it compares anything.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(TARVEX_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct ModelFile {
    DeviceType type;
    const char* fixture;
};
// One entry for each type: FixtureOf() returns the first match, and the shape test pairs every
// entry with every entry, itself included.
constexpr ModelFile kModelFiles[] = {
    {DeviceType::RQ7A, "threshold_rq7a.csv"},
    {DeviceType::RQ8A, "threshold_rq8a.csv"},
    {DeviceType::RV7B, "threshold_rv7b.csv"},
    {DeviceType::RQ8C, "threshold_rq8c.csv"},
};

// The fixture with line `line` (from 1) replaced by `text` (without its line end).
std::string WithLine(std::string file, int line, const std::string& text) {
    std::size_t start = 0;
    for (int l = 1; l < line; ++l) start = file.find("\r\n", start) + 2;
    const std::size_t end = file.find("\r\n", start);
    return file.replace(start, end - start, text);
}

// Goes the full circle for each model: file to rows, rows to table, table to file. The operator
// texts are not taken from the read but given again as literals, so what the byte comparison
// proves about reading is the values and names.
TEST(ThresholdFile, EachModelsSavedFileReadsBackItsValuesAndNames) {
    for (const auto& [type, fixture] : kModelFiles) {
        const std::string file = Fixture(fixture);
        ASSERT_FALSE(file.empty()) << fixture;
        const ThresholdFileRead read = ParseThresholdCsv(file, type);
        ASSERT_TRUE(read.rows) << fixture << ": " << read.error.Message();
        ThresholdTable table(type);
        LoadThresholdRows(table, *read.rows);
        // Saving the loaded table gives the very file it came from.
        EXPECT_EQ(ThresholdCsv(table, "Acme, Inc.", "Kim", "Line \"A\""), file) << fixture;
        EXPECT_EQ(read.rows->lines[0], 6) << fixture;
        EXPECT_EQ(read.rows->lines[9], 15) << fixture;
    }
}

TEST(ThresholdFile, ValuesAndBlanksKeepTheirMeaning) {
    const ThresholdFileRead read =
        ParseThresholdCsv(Fixture("threshold_rq8c.csv"), DeviceType::RQ8C);
    ASSERT_TRUE(read.rows);
    // Value columns are counted without the number and name columns, three to a wavelength in the
    // order PASS, WARN, FAIL. Column 1 is thus WARN of the first wavelength, and column 14 is 4 *
    // 3 + 2, FAIL of the fifth.
    EXPECT_FLOAT_EQ(read.rows->values[0][1], -10.0f);
    EXPECT_FLOAT_EQ(read.rows->values[1][14], -12.5f);
    EXPECT_EQ(read.rows->values[1][0], kEmptyValue);  // " dBm" is blank, not 0
    EXPECT_EQ(read.rows->names[2], "Drop, 12");
}

// RQ7A and RQ8A tables have the same shape (RQ7A files keep an empty name field), so each reads
// the other's file; every other pair differs in its heading lines.
bool SameShape(DeviceType a, DeviceType b) {
    const auto ThreeGroups = [](DeviceType t) {
        return t == DeviceType::RQ7A || t == DeviceType::RQ8A;
    };
    // RV7B and RQ8C match only themselves.
    return a == b || (ThreeGroups(a) && ThreeGroups(b));
}

TEST(ThresholdFile, AFileOfAnotherShapeIsRefusedAtItsHeading) {
    for (const auto& [fileType, fixture] : kModelFiles) {
        for (const auto& [type, typeFixture] : kModelFiles) {
            const ThresholdFileRead read = ParseThresholdCsv(Fixture(fixture), type);
            if (SameShape(type, fileType)) {
                EXPECT_TRUE(read.rows) << fixture << " for the model of " << typeFixture;
                continue;
            }
            ASSERT_FALSE(read.rows) << fixture << " for the model of " << typeFixture;
            EXPECT_EQ(read.error.line, 4) << fixture << " for the model of " << typeFixture;
            EXPECT_NE(read.error.reason.find("heading"), std::string::npos);
        }
    }
}

TEST(ThresholdFile, LineEndsMayBeLineFeedsAndTrailingBlankLinesAreIgnored) {
    std::string file = Fixture("threshold_rv7b.csv");
    // Each pass removes the CR of the first CR LF left; the LF that stays behind no longer
    // matches, so the loop ends when no pair remains.
    for (std::size_t at; (at = file.find("\r\n")) != std::string::npos;) file.erase(at, 1);
    EXPECT_TRUE(ParseThresholdCsv(file + "\n\n", DeviceType::RV7B).rows);
}

// A quoted operator text with line breaks moves every later row down: errors name the file's
// own line.
TEST(ThresholdFile, ErrorsNameThePhysicalLineAfterAMultiLineNote) {
    std::string file = Fixture("threshold_rq8a.csv");
    file = WithLine(file, 6, "1,Pon,-8.00dBm,oops,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm");
    file = WithLine(file, 3, "NOTE,\"first\r\nsecond\nthird\"");
    const ThresholdFileRead read = ParseThresholdCsv(file, DeviceType::RQ8A);
    ASSERT_FALSE(read.rows);
    EXPECT_EQ(read.error.line, 8);
    EXPECT_EQ(read.error.Message().substr(0, 8), "line 8: ");
}

TEST(ThresholdFile, BadFilesAreRefusedWithTheirLine) {
    const std::string good = Fixture("threshold_rq8a.csv");
    const std::string row1 = "1,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm";
    struct Case {
        const char* what;
        std::string file;
        int line;
        const char* reason;  // a part of the reason
    };
    // A row has 11 fields: number, name and three values for each of three wavelengths. Empty
    // fields at the end of a line are allowed as padding, but not with a value after them, hence
    // the case with 13. Of the long numbers, 39 nines are nearly 1e39, past the largest float
    // (about 3.4e38), and 310 nines are past the largest double as well (about 1.8e308). "nan" and
    // "1e3" are forms the C library's number parsing takes, so they show that the reader is
    // stricter.
    const Case cases[] = {
        {"short line", WithLine(good, 7, "2,Pon, dBm, dBm"), 7, "expected 11 fields, found 4"},
        {"long line", WithLine(good, 6, row1 + ", dBm"), 6, "expected 11 fields, found 12"},
        {"value after empty fields", WithLine(good, 6, row1 + ",, dBm"), 6,
         "expected 11 fields, found 13"},
        {"letters", WithLine(good, 6, "1,Pon,-8.0xdBm" + row1.substr(14)), 6, "\"-8.0xdBm\""},
        {"another unit", WithLine(good, 6, "1,Pon,-8.00dB" + row1.substr(14)), 6, "value 1"},
        {"not a number",
         WithLine(good, 15, "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,nandBm"), 15,
         "value 9"},
        {"exponent", WithLine(good, 6, "1,Pon,1e3dBm" + row1.substr(14)), 6, "value 1"},
        {"39 digits", WithLine(good, 7, "2,Pon," + std::string(39, '9') + "dBm" + row1.substr(14)),
         7, "value 1 \"999999999999999999999999...\" is too large a number for the meter"},
        {"310 digits",
         WithLine(good, 9, "4,Pon, dBm,-" + std::string(310, '9') + ".5dBm" + row1.substr(24)), 9,
         "value 2 \"-99999999999999999999999...\" is too large"},
        {"row number", WithLine(good, 8, "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm"), 8,
         "expected row number 3"},
        {"operator line", WithLine(good, 2, "USERS,Kim"), 2, "USER"},
        {"heading", WithLine(good, 5, "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,FAIL,WARN"), 5,
         "heading"},
        {"ends early", good.substr(0, good.find("\r\n10,") + 2), 15, "ends before"},
        {"extra line", good + "11,Pon, dBm\r\n", 16, "more lines"},
        {"open quote", WithLine(good, 8, "3,\"Drop, 12, dBm"), 8, "not closed"},
        {"text after quote", WithLine(good, 8, "3,\"Drop\"x, dBm"), 8, "followed by"},
        {"empty file", "", 1, "ends before"},
    };
    for (const Case& c : cases) {
        const ThresholdFileRead read = ParseThresholdCsv(c.file, DeviceType::RQ8A);
        ASSERT_FALSE(read.rows) << c.what;
        // The message is printed with a wrong line, as it tells which check refused the file
        // instead.
        EXPECT_EQ(read.error.line, c.line) << c.what << ": " << read.error.Message();
        EXPECT_NE(read.error.reason.find(c.reason), std::string::npos)
            << c.what << ": " << read.error.Message();
    }
}

TEST(ThresholdFile, NumbersAreReadTheSameUnderACommaLocale) {
    // A named object, so that it lives until the end of the test and covers the parsing below.
    const test::CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale";
    const ThresholdFileRead read =
        ParseThresholdCsv(Fixture("threshold_rq8a.csv"), DeviceType::RQ8A);
    ASSERT_TRUE(read.rows);
    // This value has digits after the point that matter: a conversion that follows a comma locale
    // would stop at the point of "-12.50" and give -12.
    EXPECT_FLOAT_EQ(read.rows->values[1][8], -12.5f);
}

// Only a regular file of at most 1 MiB is read; anything else is refused without a line, and
// before a byte of it is read where reading could wait or never end (a FIFO, /dev/zero).
TEST(ThresholdFile, WhatIsNotASmallRegularFileIsRefused) {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the six X.
    char pattern[] = "/tmp/tarvex-open-XXXXXX";
    const std::filesystem::path scratch = mkdtemp(pattern);
    // Nobody opens the other end, so a plain blocking open for reading would wait forever: a
    // reader that opens first and checks later hangs this test rather than failing it.
    mkfifo((scratch / "fifo.csv").c_str(), 0600);
    // A good file followed by 1 MiB of line feeds. Trailing blank lines are ignored by the parser,
    // so only the size can be the reason to refuse it. The stream is a temporary and closes at the
    // end of the statement, which puts all bytes in the file before it is read.
    std::ofstream(scratch / "large.csv", std::ios::binary)
        << Fixture("threshold_rq8a.csv") << std::string(1 << 20, '\n');
    // /proc/self/mem is there for the errors that come late: it looks like a regular file and can
    // be opened, but reading at its start fails. The reasons for files in the scratch folder leave
    // out the folder, whose name differs on each run.
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/thresholds.csv",
         "cannot open /nonexistent/thresholds.csv: No such file or directory"},
        {scratch.string(), scratch.string() + " is a folder"},
        {(scratch / "fifo.csv").string(), "fifo.csv is not a file (a device, FIFO or socket)"},
        {"/dev/zero", "/dev/zero is not a file"},
        {"/proc/self/mem", "cannot open /proc/self/mem: Input/output error"},
        {(scratch / "large.csv").string(), "large.csv is larger than a threshold file can be"},
    };
    for (const auto& [path, reason] : cases) {
        const ThresholdFileRead read = ReadThresholdFile(path, DeviceType::RQ8A);
        ASSERT_FALSE(read.rows) << path;
        EXPECT_EQ(read.error.line, 0) << path;
        EXPECT_NE(read.error.Message().find(reason), std::string::npos) << read.error.Message();
    }
    std::filesystem::remove_all(scratch);
}

// A name is taken as the meter will hold it or refused at its line, never changed on the way.
TEST(ThresholdFile, NamesAreMeterTextOfAtMostFifteenBytesOrRefused) {
    struct Case {
        const char* name;    // in the file (UTF-8)
        const char* taken;   // the meter's 8-bit text; nullptr: the file is refused
        const char* reason;  // a part of the refusal
    };
    // The limit counts the meter's bytes, not the file's: the first name takes 16 bytes in UTF-8,
    // where the accented letter needs two, and 15 once that letter is the single byte E9. The last
    // name is plain ASCII of 16 characters, one too many in either count.
    const Case cases[] = {
        {"Caf\xC3\xA9 0123456789", "Caf\xE9 0123456789", ""},  // 15 bytes for the meter
        {"Caf\xC3\xA9 [A]", nullptr, "cannot hold"},
        {"Feeder\x01", nullptr, "cannot hold"},
        {"\xE2\x82\xAC 5", nullptr, "cannot hold"},  // the euro sign has no byte
        {"0123456789ABCDEF", nullptr, "longer than the 15 characters"},
    };
    for (const Case& c : cases) {
        const std::string file =
            WithLine(Fixture("threshold_rq8a.csv"), 6,
                     std::string("1,") + c.name +
                         ",-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm");
        const ThresholdFileRead read = ParseThresholdCsv(file, DeviceType::RQ8A);
        if (c.taken == nullptr) {
            ASSERT_FALSE(read.rows) << c.name;
            EXPECT_EQ(read.error.line, 6) << c.name;
            EXPECT_NE(read.error.Message().find(c.reason), std::string::npos)
                << read.error.Message();
            continue;
        }
        ASSERT_TRUE(read.rows) << read.error.Message();
        // Names in the rows are already in the meter's 8-bit text, so the comparison is with E9
        // and not with the two bytes in the file.
        EXPECT_EQ(read.rows->names[0], c.taken);
    }
}

// A name a spreadsheet would run as a formula is written with an apostrophe before it, control
// bytes as '?'; the file reads back the name the meter held (less its control bytes), so a Save
// then an Open gives the table again, unless the name cannot go back to a meter (then the Open
// refuses it at its line).
TEST(ThresholdFile, NamesASpreadsheetWouldRunAreWrittenAsTextAndReadBack) {
    // Each case follows one name from the meter to the file and back. A null `read` means that the
    // file is written all the same, but refused when it is opened.
    struct Case {
        const char* meter;  // the name's bytes as the meter sent them
        const char* field;  // in the file
        const char* read;   // back from the file
    };
    // An apostrophe is added where the name would run, also when it already begins with one: "'=x"
    // becomes "''=x", and reading takes one off again. "'quoted" gets none and must lose none, so
    // the reader may only strip an apostrophe that the writer would have added. "+cmd|' /C calc'"
    // has exactly 15 characters and 16 in the file, so the length is checked after the apostrophe
    // is off. The last name is split into several literals because a hex escape takes every hex
    // digit that follows: "\x7F" and "b" in one literal would be one escape.
    const Case cases[] = {
        {"=1+2", "'=1+2", "=1+2"},
        {"@SUM(1)", "'@SUM(1)", "@SUM(1)"},
        {"+cmd|' /C calc'", "'+cmd|' /C calc'", "+cmd|' /C calc'"},
        // Kept whole as the meter sent it; too long to go back, so the file is refused.
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0", nullptr},
        {"'=x", "''=x", "'=x"},
        {"'quoted", "'quoted", "'quoted"},
        {"-5 dBm", "-5 dBm", "-5 dBm"},  // a minus sign alone is no formula
        {"-2+3", "'-2+3", "-2+3"},       // with an operator after it, it is
        {"-A1*B1", "'-A1*B1", "-A1*B1"},
        {"'-1-1", "''-1-1", "'-1-1"},
        {"Pon=1", "Pon=1", "Pon=1"},
        {"\x1B]0;x\x07\x1B[2J", "?]0;x??[2J", nullptr},  // no brackets for the meter
        {"\tTab", "?Tab", "?Tab"},
        {"a\x08\x7F"
         "b\x9B"
         "1m",
         "a??b?1m", "a??b?1m"},  // BS, DEL and the C1 CSI
    };
    for (const Case& c : cases) {
        ThresholdTable table(DeviceType::RQ8A);
        table.InitRows();
        table.SetNameFromMeter(0, c.meter);
        const std::string file = ThresholdCsv(table, "", "", "");
        // The search text runs from the line end before the row to the first blank value, so it
        // matches the whole field: an apostrophe too many or too few makes it fail.
        EXPECT_NE(file.find("\r\n1," + std::string(c.field) + ", dBm,"), std::string::npos)
            << c.field << " in\n"
            << file;
        const ThresholdFileRead read = ParseThresholdCsv(file, DeviceType::RQ8A);
        if (c.read == nullptr) {
            EXPECT_FALSE(read.rows) << c.field;
            continue;
        }
        ASSERT_TRUE(read.rows) << read.error.Message();
        EXPECT_EQ(read.rows->names[0], c.read);
    }
}

// The operator's texts follow the same rule; their line breaks and tabs stay (quoted).
TEST(ThresholdFile, OperatorTextsASpreadsheetWouldRunAreWrittenAsText) {
    // The first text needs both treatments: the apostrophe goes before the equals sign, and the
    // field is then quoted with its inner quotes doubled. The note begins with a tab, which earns
    // it an apostrophe too; the tab and the line break stay, and only the escape byte turns into
    // '?'.
    ThresholdTable table(DeviceType::RV7B);
    table.InitRows();
    const std::string file =
        ThresholdCsv(table, "=HYPERLINK(\"x\")", "@me", "\tnote\r\nsecond\x1B[2J line");
    // Cuts the file before the wavelength heading, the first line to begin with a comma. The line
    // break inside the note is followed by a letter and so does not end the cut early.
    EXPECT_EQ(file.substr(0, file.find("\r\n,")),
              "COMPANY,\"'=HYPERLINK(\"\"x\"\")\"\r\nUSER,'@me\r\n"
              "NOTE,\"'\tnote\r\nsecond?[2J line\"");
}

// ---- the page's file as spreadsheets save it

// The page's own file of a model, written again by hand the ways spreadsheets save it.
struct SpreadsheetForm {
    // Also the key by which FormNamed() finds the form, so it must be unique and change together
    // with the cases that use it.
    const char* what;
    // Picks the model to parse for and, through FixtureOf(), the file the form must turn back
    // into.
    DeviceType type;
    const char* file;
};
// Every form holds the same table as its model's fixture, so a cell changed here must change there
// as well. The refusal tests edit these texts by searching for pieces such as "-8", "NO." and a
// line feed before "4", which each form must keep. The byte order mark is a literal of its own
// before COMPANY because "C" is a hex digit and would be drawn into the escape. Under semicolons
// "Drop, 12" needs no quotes, the comma being no separator there.
const SpreadsheetForm kSpreadsheetForms[] = {
    {"byte order mark, CR LF", DeviceType::RQ8A,
     "\xEF\xBB\xBF"
     "COMPANY,\"Acme, Inc.\"\r\n"
     "USER,Kim\r\n"
     "NOTE,\"Line \"\"A\"\"\"\r\n"
     ",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm\r\n"
     "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL\r\n"
     "1,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "2,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,-12.50dBm\r\n"
     "3,\"Drop, 12\", dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "5,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "6,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "7,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "8,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "9,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"},
    {"LF", DeviceType::RQ8A,
     "COMPANY,\"Acme, Inc.\"\n"
     "USER,Kim\n"
     "NOTE,\"Line \"\"A\"\"\"\n"
     ",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm\n"
     "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL\n"
     "1,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "2,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,-12.50dBm\n"
     "3,\"Drop, 12\", dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "5,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "6,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "7,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "8,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "9,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"},
    {"CR LF and LF mixed", DeviceType::RQ8A,
     "COMPANY,\"Acme, Inc.\"\r\n"
     "USER,Kim\n"
     "NOTE,\"Line \"\"A\"\"\"\n"
     ",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm\r\n"
     "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL\n"
     "1,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "2,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,-12.50dBm\r\n"
     "3,\"Drop, 12\", dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "5,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "6,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "7,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "8,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\r\n"
     "9,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"
     "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm\n"},
    {"semicolons, decimal commas", DeviceType::RQ8A,
     "COMPANY;Acme, Inc.\r\n"
     "USER;Kim\r\n"
     "NOTE;\"Line \"\"A\"\"\"\r\n"
     ";;1310nm;1310nm;1310nm;1490nm;1490nm;1490nm;1550nm;1550nm;1550nm\r\n"
     "NO.;Name;PASS;WARN;FAIL;PASS;WARN;FAIL;PASS;WARN;FAIL\r\n"
     "1;Pon;-8,00dBm;-10,00dBm;-12,00dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "2;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm;-12,50dBm\r\n"
     "3;Drop, 12; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "4;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "5;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "6;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "7;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "8;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "9;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"
     "10;Pon; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm; dBm\r\n"},
    {"every text quoted", DeviceType::RQ8A,
     "\"COMPANY\",\"Acme, Inc.\"\n"
     "\"USER\",\"Kim\"\n"
     "\"NOTE\",\"Line \"\"A\"\"\"\n"
     ",,\"1310nm\",\"1310nm\",\"1310nm\",\"1490nm\",\"1490nm\",\"1490nm\",\"1550nm\",\"1550nm\","
     "\"1550nm\"\n"
     "\"NO.\",\"Name\",\"PASS\",\"WARN\",\"FAIL\",\"PASS\",\"WARN\",\"FAIL\",\"PASS\",\"WARN\","
     "\"FAIL\"\n"
     "1,\"Pon\",\"-8.00dBm\",\"-10.00dBm\",\"-12.00dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" "
     "dBm\",\" dBm\"\n"
     "2,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" "
     "dBm\",\"-12.50dBm\"\n"
     "3,\"Drop, 12\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" "
     "dBm\"\n"
     "4,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "5,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "6,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "7,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "8,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "9,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\"\n"
     "10,\"Pon\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" dBm\",\" "
     "dBm\"\n"},
    {"byte order mark, semicolons, every text quoted", DeviceType::RQ8A,
     "\xEF\xBB\xBF"
     "\"COMPANY\";\"Acme, Inc.\"\r\n"
     "\"USER\";\"Kim\"\r\n"
     "\"NOTE\";\"Line \"\"A\"\"\"\r\n"
     ";;\"1310nm\";\"1310nm\";\"1310nm\";\"1490nm\";\"1490nm\";\"1490nm\";\"1550nm\";\"1550nm\";"
     "\"1550nm\"\r\n"
     "\"NO.\";\"Name\";\"PASS\";\"WARN\";\"FAIL\";\"PASS\";\"WARN\";\"FAIL\";\"PASS\";\"WARN\";"
     "\"FAIL\"\r\n"
     "1;\"Pon\";\"-8,00dBm\";\"-10,00dBm\";\"-12,00dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\";\" dBm\"\r\n"
     "2;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\";\"-12,50dBm\"\r\n"
     "3;\"Drop, 12\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "4;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "5;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "6;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "7;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "8;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "9;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"
     "10;\"Pon\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" dBm\";\" "
     "dBm\"\r\n"},
    {"numbers without dBm", DeviceType::RQ8A,
     "COMPANY,\"Acme, Inc.\"\r\n"
     "USER,Kim\r\n"
     "NOTE,\"Line \"\"A\"\"\"\r\n"
     ",,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm\r\n"
     "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL\r\n"
     "1,Pon,-8,-10,-12,,,,,,\r\n"
     "2,Pon,,,,,,,,,-12.5\r\n"
     "3,\"Drop, 12\",,,,,,,,,\r\n"
     "4,Pon,,,,,,,,,\r\n"
     "5,Pon,,,,,,,,,\r\n"
     "6,Pon,,,,,,,,,\r\n"
     "7,Pon,,,,,,,,,\r\n"
     "8,Pon,,,,,,,,,\r\n"
     "9,Pon,,,,,,,,,\r\n"
     "10,Pon,,,,,,,,,\r\n"},
    {"semicolons, numbers without dBm", DeviceType::RQ8A,
     "COMPANY;Acme, Inc.\n"
     "USER;Kim\n"
     "NOTE;\"Line \"\"A\"\"\"\n"
     ";;1310nm;1310nm;1310nm;1490nm;1490nm;1490nm;1550nm;1550nm;1550nm\n"
     "NO.;Name;PASS;WARN;FAIL;PASS;WARN;FAIL;PASS;WARN;FAIL\n"
     "1;Pon;-8;-10;-12;;;;;;\n"
     "2;Pon;;;;;;;;;-12,5\n"
     "3;Drop, 12;;;;;;;;;\n"
     "4;Pon;;;;;;;;;\n"
     "5;Pon;;;;;;;;;\n"
     "6;Pon;;;;;;;;;\n"
     "7;Pon;;;;;;;;;\n"
     "8;Pon;;;;;;;;;\n"
     "9;Pon;;;;;;;;;\n"
     "10;Pon;;;;;;;;;\n"},
    {"padded to the widest line, blank lines after", DeviceType::RQ8C,
     "COMPANY,\"Acme, Inc.\",,,,,,,,,,,,,,,,\r\n"
     "USER,Kim,,,,,,,,,,,,,,,,\r\n"
     "NOTE,\"Line \"\"A\"\"\",,,,,,,,,,,,,,,,\r\n"
     ",,1270nm,1270nm,1270nm,1310nm,1310nm,1310nm,1490nm,1490nm,1490nm,1550nm,1550nm,1550nm,1577nm,"
     "1577nm,1577nm,\r\n"
     "NO.,Name,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,PASS,WARN,FAIL,\r\n"
     "1,Pon,-8.00dBm,-10.00dBm,-12.00dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, "
     "dBm,\r\n"
     "2,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,-12.50dBm,\r\n"
     "3,\"Drop, 12\", dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, "
     "dBm,\r\n"
     "4,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "5,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "6,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "7,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "8,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "9,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     "10,Pon, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm, dBm,\r\n"
     ",,,,,,,,,,,,,,,,,\r\n"
     ",,,,,,,,,,,,,,,,,\r\n"},
};

const char* FixtureOf(DeviceType type) {
    for (const auto& [fileType, fixture] : kModelFiles) {
        if (fileType == type) return fixture;
    }
    // Not reached by the forms above, whose types RQ8A and RQ8C are both in kModelFiles.
    return "";
}

// Separator, decimal sign, quoting, line ends, padding and a byte order mark must all vanish in
// reading: whatever form went in, the saved table equals the fixture byte for byte.
TEST(ThresholdFileFromASpreadsheet, EachFormReadsToThePagesOwnTable) {
    for (const SpreadsheetForm& form : kSpreadsheetForms) {
        const ThresholdFileRead read = ParseThresholdCsv(form.file, form.type);
        ASSERT_TRUE(read.rows) << form.what << ": " << read.error.Message();
        ThresholdTable table(form.type);
        LoadThresholdRows(table, *read.rows);
        // Saved again by the page, it is the page's own file.
        EXPECT_EQ(ThresholdCsv(table, "Acme, Inc.", "Kim", "Line \"A\""),
                  Fixture(FixtureOf(form.type)))
            << form.what;
        // A byte order mark adds no line, and a bare LF ends a line as CR LF does, so the row
        // numbers are the same as in the page's own file.
        EXPECT_EQ(read.rows->lines[0], 6) << form.what;
        EXPECT_EQ(read.rows->lines[9], 15) << form.what;
    }
}

using Edits = std::vector<std::pair<std::string, std::string>>;

// `file` with the first occurrence of each edit's text replaced.
std::string Edited(std::string file, const Edits& edits) {
    // Edits are made in order, each on the result of the one before, and only at the first place
    // where the text occurs.
    for (const auto& [from, to] : edits) {
        const std::size_t at = file.find(from);
        if (at == std::string::npos) {
            // Without this an edit that finds nothing would leave a good file, and the failure
            // would look like the parser's. It is the non-fatal kind because the fatal gtest
            // macros need a function that returns void.
            ADD_FAILURE() << "\"" << from << "\" is not in\n" << file;
            continue;
        }
        file.replace(at, from.size(), to);
    }
    return file;
}

struct Refusal {
    const char* what;
    Edits edits;
    // Counted in the file after the edits, with any line breaks they add.
    int line;
    const char* reason;  // text the reason holds
};

// ASSERT_FALSE leaves only this function, so the caller's loop goes on to the next form and one
// run shows every form that fails.
void ExpectRefused(const std::string& file, DeviceType type, const Refusal& refusal,
                   const char* form) {
    const ThresholdFileRead read = ParseThresholdCsv(file, type);
    ASSERT_FALSE(read.rows) << form << ", " << refusal.what;
    EXPECT_EQ(read.error.line, refusal.line)
        << form << ", " << refusal.what << ": " << read.error.Message();
    EXPECT_NE(read.error.reason.find(refusal.reason), std::string::npos)
        << form << ", " << refusal.what << ": " << read.error.Message();
}

TEST(ThresholdFileFromASpreadsheet, RefusalsNameTheirLineInEachForm) {
    const Refusal refusals[] = {
        {"operator line", {{"COMPANY", "COMPANIES"}}, 1, "COMPANY"},
        {"heading", {{"NO.", "N0."}}, 5, "heading"},
        {"value", {{"-8", "x-8"}}, 6, "value 1"},
        {"row number", {{"\n4", "\n5"}}, 9, "expected row number 4"},
        {"value after a line break in the note",
         {{"Line ", "Line\nbreak "}, {"-8", "x-8"}},
         7,
         "value 1"},
    };
    for (const SpreadsheetForm& form : kSpreadsheetForms) {
        for (const Refusal& refusal : refusals) {
            ExpectRefused(Edited(form.file, refusal.edits), form.type, refusal, form.what);
        }
    }
}

const SpreadsheetForm& FormNamed(std::string_view what) {
    for (const SpreadsheetForm& form : kSpreadsheetForms) {
        // Compares the characters, since one side is a string_view, and not two pointers.
        if (form.what == what) return form;
    }
    ADD_FAILURE() << "no form " << what;
    // Only gives the reference something valid to refer to; the test has already been marked as
    // failed.
    return kSpreadsheetForms[0];
}

// What one separator makes of a field is refused under the other.
TEST(ThresholdFileFromASpreadsheet, EachSeparatorKeepsItsOwnDecimalPoint) {
    // Under semicolons a comma belongs to the number, so "-1,2,50dBm" stays one field and fails as
    // value 9. Under commas an unquoted "-12,50dBm" falls into two fields, giving 12 instead of
    // 11; in quotes "-12,5" stays one field but is no number, as only a point is a decimal sign
    // there. The padded form is an RQ8C file with 2 + 5 * 3 = 17 fields: an empty 18th is padding,
    // but an "x" in it is counted.
    const std::pair<const char*, Refusal> cases[] = {
        {"semicolons, decimal commas",
         {"two decimal commas", {{"-12,50dBm", "-1,2,50dBm"}}, 7, "value 9 \"-1,2,50dBm\""}},
        {"semicolons, numbers without dBm",
         {"too large", {{"-8;", "-" + std::string(39, '9') + ",5;"}}, 6, "too large"}},
        {"LF", {"decimal comma", {{"-12.50dBm", "-12,50dBm"}}, 7, "expected 11 fields, found 12"}},
        {"numbers without dBm",
         {"quoted decimal comma",
          {{"-12.5", "\"-12,5\""}},
          7,
          "value 9 \"-12,5\" is not a number followed by dBm, nor a number alone"}},
        {"padded to the widest line, blank lines after",
         {"text after the padding",
          {{"-12.50dBm,", "-12.50dBm,x"}},
          7,
          "expected 17 fields, found 18"}},
        {"every text quoted",
         {"text after a quote", {{"\"Pon\"", "\"Pon\"x"}}, 6, "followed by more text"}},
    };
    for (const auto& [what, refusal] : cases) {
        const SpreadsheetForm& form = FormNamed(what);
        ExpectRefused(Edited(form.file, refusal.edits), form.type, refusal, form.what);
    }
}

// A quoted field keeps the separators and doubled quotes inside it; a line break inside it is
// refused at its line.
TEST(ThresholdFileFromASpreadsheet, QuotedNamesKeepSeparatorsAndQuotes) {
    struct Case {
        const char* form;
        std::string from;
        std::string to;
        // The name expected in row 3, or null where the file must be refused.
        const char* name;
    };
    // The separator not in use is plain text, so "Drop; ..." is no special case in a comma file.
    // Inside quotes a doubled quote gives one, even right at the start, as in the last case. In a
    // field that does not begin with a quote, quotes are plain characters: Drop, "12" keeps both
    // of its own.
    const Case cases[] = {
        {"LF", "\"Drop, 12\"", "\"Drop; \"\"12\"\"\"", "Drop; \"12\""},
        {"LF", "\"Drop, 12\"", "\"Drop,\n12\"", nullptr},  // a line feed no meter name holds
        {"semicolons, decimal commas", "Drop, 12", "\"Drop; \"\"12\"\"\"", "Drop; \"12\""},
        {"semicolons, decimal commas", "Drop, 12", "Drop, \"12\"", "Drop, \"12\""},
        {"every text quoted", "\"Drop, 12\"", "\"\"\"Drop\"\", 12\"", "\"Drop\", 12"},
    };
    for (const Case& c : cases) {
        const SpreadsheetForm& form = FormNamed(c.form);
        const ThresholdFileRead read =
            ParseThresholdCsv(Edited(form.file, {{c.from, c.to}}), form.type);
        if (c.name == nullptr) {
            ASSERT_FALSE(read.rows) << c.form << ", " << c.to;
            // The line break is accepted as CSV and refused as a name, so the reason must be the
            // one about what the meter can hold and not one about quotes or field counts.
            EXPECT_NE(read.error.Message().find("cannot hold"), std::string::npos)
                << read.error.Message();
            continue;
        }
        ASSERT_TRUE(read.rows) << c.form << ", " << c.to << ": " << read.error.Message();
        EXPECT_EQ(read.rows->names[2], c.name) << c.form << ", " << c.to;
    }
}

// ---- read-back comparison

ThresholdTable SentTable() {
    // Builds a new table on each call, so one can stand for what was sent and another for what the
    // meter holds. Filled are -8, -10 and -12 in row 0, -12.5 in the last value of row 1 and the
    // name "Drop, 12" in row 2; the other values are blank. It needs the RQ8A fixture to be
    // readable, as the rows are used without a check.
    ThresholdTable table(DeviceType::RQ8A);
    LoadThresholdRows(table,
                      *ParseThresholdCsv(Fixture("threshold_rq8a.csv"), DeviceType::RQ8A).rows);
    return table;
}

TEST(ThresholdVerify, AnIdenticalReadBackHasNoMismatch) {
    const ThresholdTable sent = SentTable();
    EXPECT_TRUE(CompareReadBack(SentRowsOf(sent), SentTable()).empty());
}

// Makes five changes to the meter's table, of which three must be reported. The other two are a
// difference that two decimals do not show and a value in a cell that was blank when sent.
TEST(ThresholdVerify, CellsAreComparedAsTheGridShowsThem) {
    const ThresholdTable sent = SentTable();
    ThresholdTable meter = SentTable();
    meter.SetValue(0, 1, -10.004f);     // shows -10.00: the same cell
    meter.SetValue(0, 2, -12.5f);       // Fail of 1310 nm
    meter.SetValue(1, 0, 0.0f);         // blank in the table: never sent, the meter keeps its own
    meter.SetValue(1, 8, kEmptyValue);  // -12.50 sent
    meter.SetNameFromMeter(2, "Drop");
    const std::vector<CellMismatch> mismatches = CompareReadBack(SentRowsOf(sent), meter);
    // An assertion, because the lines below index the list up to 2.
    ASSERT_EQ(mismatches.size(), 3u);
    const TableShape& shape = meter.Shape();
    EXPECT_EQ(MismatchText(shape, mismatches[0]), "No. 1 1310nm FAIL: sent -12.00, meter -12.50");
    EXPECT_EQ(mismatches[1].row, 1);
    // SetValue() counts value columns only, while a mismatch counts the grid's columns with the
    // number and name in front: value 8 is column 8 + 2 = 10, and the name is column 1.
    EXPECT_EQ(mismatches[1].col, 10);
    // A blank cell's text is a single space, which MismatchText() words as "blank".
    EXPECT_EQ(mismatches[1].meter, " ");
    EXPECT_EQ(MismatchText(shape, mismatches[1]), "No. 2 1550nm FAIL: sent -12.50, meter blank");
    EXPECT_EQ(MismatchText(shape, mismatches[2]), "No. 3 Name: sent \"Drop, 12\", meter \"Drop\"");
    EXPECT_EQ(mismatches[2].col, 1);
}

TEST(ThresholdVerify, OnlyTheRowsSentAreCompared) {
    ThresholdTable meter = SentTable();
    // The same meter table is compared twice: the difference in row 1 must stay unseen when only
    // row 0 was sent, and must be found when row 1 was.
    meter.SetValue(1, 8, -1.0f);  // -12.50 in the table
    const std::vector<SentRow> row0{SentRowOf(SentTable(), 0)};
    EXPECT_TRUE(CompareReadBack(row0, meter).empty());
    const std::vector<SentRow> row1{SentRowOf(SentTable(), 1)};
    EXPECT_EQ(CompareReadBack(row1, meter).size(), 1u);
}

TEST(ThresholdVerify, ModelsWithoutNamesCompareValuesOnly) {
    ThresholdTable sent(DeviceType::RV7B);
    sent.InitRows();
    // Value column 17 is 5 * 3 + 2, FAIL of the sixth wavelength, and row index 3 is shown as No.
    // 4. The meter's table stays blank there.
    sent.SetValue(3, 17, -30.0f);
    ThresholdTable meter(DeviceType::RV7B);
    meter.InitRows();
    // Put in the same row as the differing value, so a name comparison would show up as a second
    // mismatch.
    meter.SetNameFromMeter(3, "ignored");
    const std::vector<CellMismatch> mismatches = CompareReadBack(SentRowsOf(sent), meter);
    ASSERT_EQ(mismatches.size(), 1u);
    EXPECT_EQ(MismatchText(meter.Shape(), mismatches[0]),
              "No. 4 1625nm FAIL: sent -30.00, meter blank");
}

}  // namespace
