// The threshold table's CSV file, compared byte for byte with files written out by hand.
#include "thresholds/thresholdcsv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace tarvex;
using namespace tarvex::threshold;

std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(TARVEX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A fresh table with a few edits: a whole group in row 0, the last value of row 1, and on named
// models a name holding a comma in row 2.
ThresholdTable EditedTable(DeviceType type) {
    ThresholdTable table(type);
    table.InitRows();
    const int first = table.Shape().FirstValueColumn();
    table.SetValueFromText(0, first, "-8");
    table.SetValueFromText(0, first + 1, "-10");
    table.SetValueFromText(0, first + 2, "-12");
    table.SetValueFromText(1, first + table.Shape().ValueCount() - 1, "-12.5");
    if (table.Shape().hasName) table.SetNameFromText(2, "Drop, 12");
    return table;
}

TEST(ThresholdCsv, EachModelsFileMatchesItsFixture) {
    const std::pair<DeviceType, const char*> cases[] = {
        {DeviceType::RQ7A, "threshold_rq7a.csv"},
        {DeviceType::RQ8A, "threshold_rq8a.csv"},
        {DeviceType::RV7B, "threshold_rv7b.csv"},
        {DeviceType::RQ8C, "threshold_rq8c.csv"},
    };
    for (const auto& [type, fixture] : cases) {
        const std::string expected = Fixture(fixture);
        ASSERT_FALSE(expected.empty()) << fixture;
        EXPECT_EQ(ThresholdCsv(EditedTable(type), "Acme, Inc.", "Kim", "Line \"A\""), expected)
            << fixture;
    }
}

TEST(ThresholdCsv, NamesAndOperatorTextsAreUtf8) {
    ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();
    table.SetNameFromText(0, "Caf\xC3\xA9");
    table.SetNameFromMeter(1, "\xB5W");  // a meter's Latin-1 micro sign
    const std::string file = ThresholdCsv(table, "M\xC3\xBCller", "", "");
    EXPECT_EQ(file.substr(0, 17), "COMPANY,M\xC3\xBCller\r\n");
    EXPECT_NE(file.find("\r\n1,Caf\xC3\xA9, dBm,"), std::string::npos);
    EXPECT_NE(file.find("\r\n2,\xC2\xB5W, dBm,"), std::string::npos);
}

}  // namespace
