// Records placed in a threshold position's bands: every power text form and mark against every
// band edge, limits that give no band, the position read from a threshold table, and the counts.
#include "records/powerbands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "records/powerbandscsv.h"
#include "thresholds/thresholdfile.h"
#include "support/recordtexts.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;

// Pass -8.7 is held as the float -8.69999981: a power shown as -8.70 must still equal it.
const WavelengthLimits kLimits{"1310nm", -8.7f, -18.5f, -28.25f};
// Round linear powers: 1 mW, 0.1 mW, 0.01 mW.
const WavelengthLimits kLinearLimits{"1310nm", 0.0, -10.0, -20.0};

struct Case {
    const char* form;  // what the case stands for
    const char* power;
    const char* ref;
    const WavelengthLimits* limits;
    std::optional<Band> band;
    std::optional<double> margin;
    NoBand reason = NoBand::NoReading;  // when there is no band
};

// Each dBm form at each edge: a power equal to a limit lies in the band above it.
const Case kAbsoluteCases[] = {
    {"RQ7A dBm above", "-3.00dBm", "-", &kLimits, Band::AbovePass, 5.70},
    {"RQ7A dBm = Pass", "-8.70dBm", "-", &kLimits, Band::AbovePass, 0.0},
    {"RQ7A dBm under Pass", "-8.71dBm", "-", &kLimits, Band::PassWarn, -0.01},
    {"'D' dBm = Warn", "-18.50 dBm", "-", &kLimits, Band::PassWarn, -9.80},
    {"'D' dBm under Warn", "-18.51 dBm", "-", &kLimits, Band::WarnFail, -9.81},
    {"text dbm = Fail", "-28.25dbm", "-", &kLimits, Band::WarnFail, -19.55},
    {"text dbm under Fail", "-28.26dbm", "-", &kLimits, Band::BelowFail, -19.56},
    {"RV7B dbm = Pass", "-8.70 dbm", "0", &kLimits, Band::AbovePass, 0.0},
    {"RV7B dbm far below", "-45.00 dbm", "0", &kLimits, Band::BelowFail, -36.30},
};

// Relative readings are judged on their absolute power, the reading plus its reference.
const Case kRelativeCases[] = {
    {"RQ7A dB = Pass", "1.30dB", "-10.00dBm", &kLimits, Band::AbovePass, 0.0},
    {"RQ7A dB under Pass", "1.29dB", "-10.00dBm", &kLimits, Band::PassWarn, -0.01},
    {"'D' dB = Warn", "-8.50 dB", "-10.00 dBm", &kLimits, Band::PassWarn, -9.80},
    {"'D' dB under Warn", "-8.51 dB", "-10.00 dBm", &kLimits, Band::WarnFail, -9.81},
    {"text db = Fail", "-18.25db", "-10.00dbm", &kLimits, Band::WarnFail, -19.55},
    {"text db under Fail", "-18.26db", "-10.00dbm", &kLimits, Band::BelowFail, -19.56},
    {"RV7B db above", "2.00 db", "-9.00 dbm", &kLimits, Band::AbovePass, 1.70},
    {"text db, no reference", "1.50db", "-", &kLimits, {}, {}, NoBand::NoReference},
    {"RQ7A dB, empty reference", "1.50dB", "", &kLimits, {}, {}, NoBand::NoReference},
    {"'D' dB, reference not in dBm", "1.50 dB", "1.00 dB", &kLimits, {}, {}, NoBand::NoReference},
    {"RV7B db, reference a mark", "1.50 db", "LO", &kLimits, {}, {}, NoBand::NoReference},
};

// Linear readings: 10·log10 of the milliwatts.
const Case kLinearCases[] = {
    {"mw = Pass", "1.00 mw", "0", &kLinearLimits, Band::AbovePass, 0.0},
    {"mw under Pass", "0.99 mw", "0", &kLinearLimits, Band::PassWarn, -0.04},
    {"mw = Warn", "0.10 mw", "0", &kLinearLimits, Band::PassWarn, -10.0},
    {"mw under Warn", "0.09 mw", "0", &kLinearLimits, Band::WarnFail, -10.46},
    {"uw = Fail", "10.00 uw", "0", &kLinearLimits, Band::WarnFail, -20.0},
    {"uw under Fail", "9.90 uw", "0", &kLinearLimits, Band::BelowFail, -20.04},
    {"uw far below", "0.50 uw", "0", &kLinearLimits, Band::BelowFail, -33.01},
    {"mw of nothing", "0.00 mw", "0", &kLinearLimits, {}, {}, NoBand::NoReading},
};

// The meter's marks lie beyond every limit and have no number, so no margin.
const Case kMarkCases[] = {
    {"RQ7A LO", "LO", "-", &kLimits, Band::BelowFail, {}},
    {"text LOW", "LOW", "-", &kLimits, Band::BelowFail, {}},
    {"'D' Low", "Low", "-", &kLimits, Band::BelowFail, {}},
    {"RQ7A and text HI", "HI", "-", &kLimits, Band::AbovePass, {}},
    {"'D' High", "High", "-", &kLimits, Band::AbovePass, {}},
    {"RV7B not measured", "0", "0", &kLimits, {}, {}, NoBand::NoReading},
    {"no reference cell", "-", "-", &kLimits, {}, {}, NoBand::NoReading},
    {"empty cell", "", "", &kLimits, {}, {}, NoBand::NoReading},
    {"number without unit", "-12.00", "-", &kLimits, {}, {}, NoBand::NoReading},
};

const WavelengthLimits kEqualPassWarn{"1310nm", -10.0, -10.0, -30.0};
const WavelengthLimits kWarnAbovePass{"1310nm", -20.0, -10.0, -30.0};
const WavelengthLimits kFailAboveWarn{"1310nm", -10.0, -20.0, -15.0};
const WavelengthLimits kBlankWarn{"1310nm", -10.0, std::nullopt, -30.0};
const WavelengthLimits kAllBlank{"1625nm", std::nullopt, std::nullopt, std::nullopt};

// A group that is not strictly ordered, or has a blank limit, gives no band to any power; a cell
// without a reading still says so.
const Case kUnorderedCases[] = {
    {"Pass = Warn", "-12.00dBm", "-", &kEqualPassWarn, {}, {}, NoBand::LimitsNotOrdered},
    {"Warn above Pass", "-12.00 dBm", "-", &kWarnAbovePass, {}, {}, NoBand::LimitsNotOrdered},
    {"Fail above Warn", "-2.00db", "-10.00dbm", &kFailAboveWarn, {}, {}, NoBand::LimitsNotOrdered},
    {"blank Warn", "0.50 uw", "0", &kBlankWarn, {}, {}, NoBand::LimitsNotOrdered},
    {"blank group, a mark", "HI", "-", &kAllBlank, {}, {}, NoBand::LimitsNotOrdered},
    {"blank group, empty cell", "", "", &kAllBlank, {}, {}, NoBand::NoReading},
};

void Check(const Case& c) {
    SCOPED_TRACE(std::string(c.form) + ": \"" + c.power + "\" / \"" + c.ref + "\"");
    const PowerBand got = BandOf(c.power, c.ref, *c.limits);
    EXPECT_EQ(got.band, c.band);
    ASSERT_EQ(got.marginDb.has_value(), c.margin.has_value());
    if (c.margin) {
        EXPECT_DOUBLE_EQ(*got.marginDb, *c.margin);
    }
    if (!c.band) {
        EXPECT_EQ(got.reason, c.reason);
    }
}

class BandOfTextForm : public testing::TestWithParam<Case> {};
TEST_P(BandOfTextForm, PlacesThePowerByItsLimits) { Check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Absolute, BandOfTextForm, testing::ValuesIn(kAbsoluteCases));
INSTANTIATE_TEST_SUITE_P(Relative, BandOfTextForm, testing::ValuesIn(kRelativeCases));
INSTANTIATE_TEST_SUITE_P(Linear, BandOfTextForm, testing::ValuesIn(kLinearCases));
INSTANTIATE_TEST_SUITE_P(Marks, BandOfTextForm, testing::ValuesIn(kMarkCases));
INSTANTIATE_TEST_SUITE_P(Unordered, BandOfTextForm, testing::ValuesIn(kUnorderedCases));

TEST(PowerBands, NamesSayWhichLimitsNeverAVerdict) {
    EXPECT_STREQ(BandName(Band::AbovePass), "above Pass");
    EXPECT_STREQ(BandName(Band::PassWarn), "Pass-Warn");
    EXPECT_STREQ(BandName(Band::WarnFail), "Warn-Fail");
    EXPECT_STREQ(BandName(Band::BelowFail), "below Fail");
    EXPECT_STREQ(NoBandText(NoBand::LimitsNotOrdered), "limits not ordered");
}

// What a band means names the limits that bound it, and the range mark that falls in it.
TEST(PowerBands, MeaningsNameTheBoundingLimits) {
    const std::pair<Band, std::vector<std::string>> cases[] = {
        {Band::AbovePass, {"Pass limit", "HI"}},
        {Band::PassWarn, {"below the Pass limit", "above the Warn limit"}},
        {Band::WarnFail, {"below the Warn limit", "above the Fail limit"}},
        {Band::BelowFail, {"below the Fail limit", "LO"}},
    };
    for (const auto& [band, words] : cases) {
        for (const std::string& word : words) {
            EXPECT_NE(std::string(BandMeaning(band)).find(word), std::string::npos)
                << BandName(band) << ": " << word;
        }
    }
    EXPECT_NE(std::string(NoBandMeaning(NoBand::LimitsNotOrdered)).find("not in order"),
              std::string::npos);
    EXPECT_NE(std::string(NoBandMeaning(NoBand::NoReference)).find("reference"), std::string::npos);
}

// The tooltip names the band, the absolute power (or the mark), the margin and the limits.
TEST(PowerBands, TipSaysBandPowerMarginAndLimits) {
    const WavelengthLimits limits{"1310nm", -9.5, -19.5, std::nullopt};
    const WavelengthLimits ordered{"1310nm", -9.5, -19.5, -29.5};
    const std::tuple<const char*, const char*, const WavelengthLimits*, std::string> cases[] = {
        {"-2.84db", "-9.50dbm", &ordered,
         "Pass-Warn: -12.34 dBm, margin -2.84 dB; Pass -9.50, Warn -19.50, Fail -29.50 dBm"},
        {"LO", "-", &ordered, "below Fail: LO; Pass -9.50, Warn -19.50, Fail -29.50 dBm"},
        {"-12.00 dBm", "-", &limits,
         "No band (limits not ordered): -12.00 dBm; Pass -9.50, Warn -19.50, Fail blank dBm"},
        {"1.00 dB", "-", &ordered,
         "No band (dB without reference): 1.00 dB; Pass -9.50, Warn -19.50, Fail -29.50 dBm"},
        {"-", "-", &ordered, ""},
    };
    for (const auto& [power, ref, wavelength, tip] : cases) {
        EXPECT_EQ(BandTip(BandOf(power, ref, *wavelength), *wavelength, power), tip) << power;
    }
}

// The fixture's position 1: 1270 nm -8, -10, -12 and every other group blank.
TEST(PowerBands, PositionComesFromTheThresholdTableThroughItsFileReader) {
    const auto read =
        threshold::ReadThresholdFile(TARVEX_FIXTURES "/threshold_rq8c.csv", DeviceType::RQ8C);
    ASSERT_TRUE(read.rows.has_value()) << read.error.Message();
    threshold::ThresholdTable table(DeviceType::RQ8C);
    table.InitRows();
    threshold::LoadThresholdRows(table, *read.rows);

    const std::optional<PositionLimits> position = PositionOf(table, 1);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->no, 1);
    EXPECT_EQ(position->name, "Pon");
    ASSERT_EQ(position->limits.size(), 5u);
    const WavelengthLimits& first = position->limits[0];
    EXPECT_EQ(first.wavelength, "1270nm");
    EXPECT_EQ(first.pass, -8.0);
    EXPECT_EQ(first.warn, -10.0);
    EXPECT_EQ(first.fail, -12.0);
    EXPECT_TRUE(first.Ordered());
    EXPECT_EQ(position->limits[1].wavelength, "1310nm");
    EXPECT_EQ(position->limits[1].pass, std::nullopt);
    EXPECT_FALSE(position->limits[1].Ordered());
    EXPECT_EQ(PositionOf(table, 3)->name, "Drop, 12");

    EXPECT_FALSE(PositionOf(table, 0).has_value());
    EXPECT_FALSE(PositionOf(table, 11).has_value());
}

// An RV7B table has no names, and its 1625 nm group is read too.
TEST(PowerBands, PositionOfAModelWithoutNamesCarriesEveryWavelength) {
    threshold::ThresholdTable table(DeviceType::RV7B);
    table.InitRows();
    table.SetValue(9, 15, -1.0f);  // position 10, 1625 nm Pass
    const std::optional<PositionLimits> position = PositionOf(table, 10);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->name, "");
    ASSERT_EQ(position->limits.size(), 6u);
    EXPECT_EQ(position->limits[5].wavelength, "1625nm");
    EXPECT_EQ(position->limits[5].pass, -1.0);
    EXPECT_EQ(position->limits[5].warn, std::nullopt);
}

using test::Texts;

// 1310 nm: -5 above, -15 Pass-Warn, LO below, "1.00 dB" without reference (counted without
// band); 1490 nm: limits not ordered, two powers without band, empty cells not counted; 1550 nm:
// -25 Warn-Fail, High above, "-" and empty cells not counted. The fifth record is beyond the
// upload's count.
TEST(PowerBands, CountsPerWavelengthCoverTheUploadedRecordsOnly) {
    PowerRecords records(DeviceType::RQ8A);
    records.Store(0, Texts({{"-5.00 dBm", "-"}, {"-1.00 dBm", "-"}, {"-25.00 dBm", "-"}}));
    records.Store(1, Texts({{"-15.00 dBm", "-"}, {"LO", "-"}, {"High", "-"}}));
    records.Store(2, Texts({{"LO", "-"}, {"", ""}, {"-", "-"}}));
    records.Store(3, Texts({{"1.00 dB", "-"}, {"", ""}, {"", ""}}));
    records.Store(4, Texts({{"-15.00 dBm", "-"}, {"-1.00 dBm", "-"}, {"-25.00 dBm", "-"}}));
    records.SetRecordCount(4);
    const PositionLimits position{2,
                                  "OLT",
                                  {{"1310nm", -10.0, -20.0, -30.0},
                                   {"1490nm", -10.0, -10.0, -30.0},
                                   {"1550nm", -10.0, -20.0, -30.0}}};

    const RecordBands bands = BandsOf(records, position);
    ASSERT_EQ(bands.cells.size(), 4u);
    EXPECT_EQ(bands.cells[0][0].band, Band::AbovePass);
    EXPECT_EQ(bands.cells[1][0].band, Band::PassWarn);
    EXPECT_EQ(bands.cells[2][0].band, Band::BelowFail);
    EXPECT_EQ(bands.cells[3][0].reason, NoBand::NoReference);
    EXPECT_EQ(bands.cells[0][1].reason, NoBand::LimitsNotOrdered);
    EXPECT_EQ(bands.cells[0][2].band, Band::WarnFail);
    EXPECT_EQ(bands.cells[1][2].band, Band::AbovePass);
    ASSERT_EQ(bands.counts.size(), 3u);
    EXPECT_EQ(CountsText(bands.counts[0]),
              "1310nm: 1 above Pass, 1 Pass-Warn, 0 Warn-Fail, 1 below Fail, 1 without band");
    EXPECT_EQ(CountsText(bands.counts[1]),
              "1490nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail, 2 without band");
    EXPECT_EQ(CountsText(bands.counts[2]),
              "1550nm: 1 above Pass, 0 Pass-Warn, 1 Warn-Fail, 0 below Fail");

    // The same records as a table: every line ten fields, numbers without units.
    EXPECT_EQ(BandsCsv(position, bands),
              "No.,1310nm power dBm,1310nm band,1310nm margin dB,1490nm power dBm,1490nm band,"
              "1490nm margin dB,1550nm power dBm,1550nm band,1550nm margin dB\r\n"
              "1,-5.00,above Pass,5.00,-1.00,limits not ordered,,-25.00,Warn-Fail,-15.00\r\n"
              "2,-15.00,Pass-Warn,-5.00,,limits not ordered,,,above Pass,\r\n"
              "3,,below Fail,,,,,,,\r\n"
              "4,,dB without reference,,,,,,,\r\n");
}

}  // namespace
