// The Optical Power page's CSV file: the proposed name, the heading lines of each device type
// and the record lines of what an Upload from a scripted meter showed.
#include "records/powercsv.h"

#include <gtest/gtest.h>

#include "files/csvfile.h"
#include "powerpage.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;
using tarvex::rows::Family;
using tarvex::rows::Script;
using tarvex::rows::Strings;
using tarvex::rows::Text;

// Line `number` (from 1) of the file.
struct Line {
    int number;
    const char* text;
};

struct CsvRow {
    const char* id;
    DeviceType type;
    Family family;
    Script script;  // the meter's Upload; none: the page was never uploaded
    const char* company = "ACME";
    Strings file = {};  // every line, when the whole file is given
    std::vector<Line> lines = {};
};

void PrintTo(const CsvRow& row, std::ostream* out) { *out << row.id; }

const CsvRow kCsvRows[] = {
    // 4.4-b: heading lines of device type 0
    {.id = "4.4-b type 0",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = {},
     .lines = {{4, ",1310nm,1310nm,1310nm,1490nm,1490nm,1550nm,1550nm"},
               {5, "NO.,REF,Power,CW/Burst,REF,Power,REF,Power"}}},
    // 4.4-b: device type 1
    {.id = "4.4-b type 1",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {},
     .lines = {{4, ",1310nm,1310nm,1490nm,1490nm,1550nm,1550nm"},
               {5, "NO.,REF,Power,REF,Power,REF,Power"}}},
    // 4.4-b: device type 2 (the file says 1625nm)
    {.id = "4.4-b type 2",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = {},
     .lines = {{4,
                ",1270nm,1270nm,1310nm,1310nm,1490nm,1490nm,1550nm,1550nm,1577nm,1577nm,1625nm,"
                "1625nm"},
               {5, "NO.,REF,Power,REF,Power,REF,Power,REF,Power,REF,Power,REF,Power"}}},
    // 4.4-b and 4.4-d: device type 3, both lines end with ","
    {.id = "4.4-b type 3",
     .type = DeviceType::RQ8C,
     .family = Family::Text,
     .script = {},
     .lines = {{4, ",1270nm,1270nm,1310nm,1310nm,1490nm,1490nm,1550nm,1550nm,1577nm,1577nm,"},
               {5, "NO.,REF,Power,REF,Power,REF,Power,REF,Power,REF,Power,"}}},
    // 4.4-c: RQ8A with two records: each line holds the number, six texts, nine empty fields
    {.id = "4.4-c",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {{Text("get history\n"), Text("2.\r\n")},
                {Text("get history[1]\n"),
                 Text("1310nm -12.00dbm -10.00dbm,1490nm 1.50db -10.00dbm,1550nm -20.00dbm "
                      "-10.00dbm\n")},
                {Text("get history[2]\n"),
                 Text("1310nm 12.00dbm -10.00dbm,1490nm -51.00dbm -10.00dbm\n")}},
     .file = {"COMPANY,ACME", "USER,Bob", "NOTE,test", ",1310nm,1310nm,1490nm,1490nm,1550nm,1550nm",
              "NO.,REF,Power,REF,Power,REF,Power",
              "1,-,-12.00dbm,-10.00dbm,1.50db,-,-20.00dbm,,,,,,,,,", "2,-,HI,-,LOW,-,-,,,,,,,,,"}},
    // 4.4-e: saved before any upload: lines 1 to 5 only
    {.id = "4.4-e",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {},
     .file = {"COMPANY,ACME", "USER,Bob", "NOTE,test", ",1310nm,1310nm,1490nm,1490nm,1550nm,1550nm",
              "NO.,REF,Power,REF,Power,REF,Power"}},
    // 4.4-f: a Company Name with "," (mended: the field is quoted, so the comma stays in it)
    {.id = "4.4-f",
     .type = DeviceType::RQ8A,
     .family = Family::Text,
     .script = {},
     .company = "ACME, Inc.",
     .lines = {{1, "COMPANY,\"ACME, Inc.\""}}},
    // 4.4-h: the RQ7A record line ends with eight separators
    {.id = "4.4-h RQ7A",
     .type = DeviceType::RQ7A,
     .family = Family::AaFrames,
     .script = tarvex::rows::OneSlotRecord("AA 20 00 00 00 00 00 00 17 B7 D1 38 6F 12 83 3A 6F 12 "
                                           "83 3A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                           "00 00 00 00"),
     .lines = {{6, "1,-,LO,CW,-,-30.00dBm,-,-30.00dBm,,,,,,,,"}}},
    // 4.4-h (and 4.1-f): the RV7B record line ends with three
    {.id = "4.4-h RV7B",
     .type = DeviceType::RV7B,
     .family = Family::AaFrames,
     .script = tarvex::rows::OneQRecord("AA 51 00 00 00 00 00 01 02 00 3F 80 00 00 00 3F 80 00 00 "
                                        "00 3F 80 00 00 00 3F 80 00 00 + 50×00"),
     .lines = {{6, "1,0,0,0,0,0,0,0,0,0,0,0,0,,,"}}},
    // 4.4-h (and 4.1-i): the RQ8C record line ends with five
    {.id = "4.4-h RQ8C",
     .type = DeviceType::RQ8C,
     .family = Family::Text,
     .script = tarvex::rows::OneTextRecord("1625nm -12.00dbm -10.00dbm\r\n"),
     .lines = {{6, "1,-,-,-,-,-,-,-,-,-,-,,,,,"}}},
};

Strings Lines(const std::string& file) {
    Strings lines;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        lines.push_back(file.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

class PowerCsvRows : public tarvex::rows::ExchangeTestWithParam<CsvRow> {};

TEST_P(PowerCsvRows, FileHoldsTheHeadingsAndTheRecords) {
    const CsvRow& row = GetParam();
    tarvex::rows::PowerPage page(row.type, row.family, row.script);
    if (!row.script.empty()) {
        page.Upload();
        ASSERT_EQ(page.line.host.Messages(), Strings{"Upload all the data successfully!"});
    }
    const std::string file = PowerCsv(page.records, row.company, "Bob", "test");
    if (!row.file.empty()) {
        std::string expected;
        for (const std::string& line : row.file) expected += line + "\r\n";
        EXPECT_EQ(file, expected);
    }
    const Strings lines = Lines(file);
    for (const Line& line : row.lines) {
        ASSERT_LE(line.number, static_cast<int>(lines.size()));
        EXPECT_EQ(lines[line.number - 1], line.text) << "line " << line.number;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PowerCsvRows, ::testing::ValuesIn(kCsvRows),
                         tarvex::rows::RowName<CsvRow>);

// 4.4-a, mended: the proposed file name holds the date, zero-padded.
TEST(PowerCsvName, ProposedNameHoldsTheDate) {
    EXPECT_EQ(csv::ProposedFileName(kPowerFileStem, 2024, 1, 5), "Optical Power data20240105.csv");
}

// 4.4-g: saving over a file another program holds open (the PC's system refuses to replace it, and the
// operator is told it is locked).
TEST(PowerCsvLocked, AHeldFileIsReplacedWhereTheSystemAllowsIt) {
    const PowerRecords records(DeviceType::RQ8A);
    const std::string old = "COMPANY,old\r\n";
    const std::string contents = PowerCsv(records, "ACME", "Bob", "test");
    const auto save = tarvex::rows::SaveOverHeldFile(contents, old);
    // On Windows the system refuses to replace the file and the operator reads "Document has been
    // locked by another application!..." (the program says so where the system refuses). This
    // system replaces a file another program holds open, which keeps the copy it opened: the
    // save succeeds.
    EXPECT_EQ(save.message, "");
    EXPECT_EQ(save.fileAfter, contents);
}

}  // namespace
