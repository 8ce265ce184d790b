// The Optical Power CSV file, byte for byte against fixture files per device type.
#include "records/powercsv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace tarvex;
using namespace tarvex::power;
using Cells = std::vector<std::string>;

// Binary mode matters here: a text-mode read on Windows would turn each CR LF into LF, and the
// byte comparison would no longer see the real line ends. A file that can't be opened yields an
// empty string, not an error, so callers must check for that.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(TARVEX_FIXTURES) + "/power/" + name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A record from its REF and Power texts per position, and the mode text (RQ7A).
RecordTexts Record(const Cells& ref, const Cells& power, std::optional<std::string> mode = {}) {
    RecordTexts texts;
    // Positions past the end of the list are not assigned, which is different from holding "-".
    // The target has six positions, so a list may have at most six cells.
    for (std::size_t w = 0; w < ref.size(); ++w) texts.ref[w] = ref[w];
    for (std::size_t w = 0; w < power.size(); ++w) texts.power[w] = power[w];
    texts.mode = std::move(mode);
    return texts;
}

struct Header {
    std::string company;
    std::string user;
    std::string note;
};

TEST(PowerCsv, FilePerDeviceTypeMatchesItsFixture) {
    struct Case {
        DeviceType type;
        const char* fixture;
        Header header;
        std::vector<RecordTexts> records;
    };
    // Between them the headers hold a comma, double quotes and a two-byte UTF-8 letter, the texts
    // that CSV quoting or a change of encoding would alter.
    const Case cases[] = {
        {DeviceType::RQ7A,
         "rq7a.csv",
         {"Acme, Inc.", "Jo", ""},
         {Record({"-", "-", "-"}, {"LO", "-20.00dBm", "HI"}, "CW"),
          Record({"-10.00dBm", "-10.00dBm", "-10.00dBm"}, {"-10.00dB", "-20.00dB", "30.00dB"},
                 "Burst")}},
        {DeviceType::RQ8A,
         "rq8a.csv",
         {"Tarvex Test Lab", "J\xC3\xBCrgen", "Feeder \"East\""},
         {Record({"-10.00 dBm", "-10.00 dBm", "-10.00 dBm"}, {"-10.00 dB", "-2.25 dB", "0.00 dB"}),
          Record({"-", "-", "-"}, {"High", "Low", "High"})}},
        {DeviceType::RV7B,
         "rv7b.csv",
         {"C", "U", "N"},
         {Record(Cells(6, "0"), {"0.50 uw", "0", "0", "0", "0", "0"}),
          Record({"0", "0", "0", "0", "0", "-10.00 dbm"}, {"0", "0", "0", "0", "0", "-3.01 db"})}},
        {DeviceType::RQ8C,
         "rq8c.csv",
         {"C", "U", "N"},
         {Record({"-", "-", "-", "-", "-10.00dbm"}, {"-8.00dbm", "-", "-", "-", "2.00db"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        PowerRecords records(c.type);
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            records.Store(static_cast<int>(r), c.records[r]);
        }
        records.SetRecordCount(static_cast<int>(c.records.size()));
        const std::string expected = Fixture(c.fixture);
        // Catches a fixture that could not be read before the comparison and the search for line
        // ends below rely on it.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(PowerCsv(records, c.header.company, c.header.user, c.header.note), expected);

        // Before any upload the file holds the heading lines only: the fixture's first five.
        std::size_t fiveLines = 0;
        // Each pass moves the offset just past the next CR LF: for "ab\r\ncd\r\n" it goes from 0
        // to 4 to 8. The fixture needs five line ends, because a failed find returns npos and
        // adding 2 wraps it to 1.
        for (int line = 0; line < 5; ++line) fiveLines = expected.find("\r\n", fiveLines) + 2;
        EXPECT_EQ(PowerCsv(PowerRecords(c.type), c.header.company, c.header.user, c.header.note),
                  expected.substr(0, fiveLines));
    }
}

// The file holds the rows the count names: rows read so far, and the rest as the grid shows them.
TEST(PowerCsv, RowsFollowTheRecordCount) {
    // Record 5 is stored but lies beyond the count of 3, while records 1 and 2 lie within it but
    // were never stored.
    PowerRecords records(DeviceType::RQ8A);
    records.Store(0, Record({"-", "-", "-"}, {"1", "2", "3"}));
    records.Store(5, Record({"-", "-", "-"}, {"4", "5", "6"}));
    records.SetRecordCount(3);
    const std::string file = PowerCsv(records, "", "", "");
    // Record 0 becomes row 1, with reference before power for each wavelength. The leading line
    // end ties the match to the start of a row.
    EXPECT_NE(file.find("\r\n1,-,1,-,2,-,3,,,,,,,,,\r\n2,,,,,,,,,,,,,,,\r\n3,,,,,,,,,,,,,,,\r\n"),
              std::string::npos);
    // Row 4 would be record 3, the first one past the count.
    EXPECT_EQ(file.find("\r\n4,"), std::string::npos);
}

}  // namespace
