/*
 * Builds the tables and stored records a meter answers from: hand-written cases first, then random
 * ones. MakeMeterData runs one seeded generator through each record list in turn, so the order of
 * the fills is part of the result, and one draw more or less changes what is generated after it.
 * WithoutNumbers takes such a set and blanks its values while keeping its shape.
 */
#include "sim/meterdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <regex>

#include "sim/simbytes.h"

namespace tarvex::sim {
namespace {

constexpr std::array<const char*, 10> kRowNames{
    "Pon",       "OLT-Rack1", "Splitter 1:8", "Feeder East", "Drop 12",
    "ONU Lobby", "Cabinet 3", "Pole 47",      "Riser B",     "Test Bench"};

// Limits fall by 0.5 dB per row and 1 dB per wavelength, with 10 dB between levels: row 3 at 1490
// nm (w = 2) gets -11.5, -21.5 and -31.5. The special groups overwrite these values, so they must
// follow the loop.
std::array<ThresholdRow, 10> DefaultThresholds() {
    std::array<ThresholdRow, 10> rows{};
    for (int r = 0; r < 10; ++r) {
        rows[r].name = kRowNames[r];
        for (int w = 0; w < 6; ++w) {
            const float pass = -8.0f - 0.5f * r - w;
            rows[r].dbm[w] = {pass, pass - 10.0f, pass - 20.0f};
        }
    }
    // Groups a reader must flag as badly ordered (the order is strict: equal is bad too).
    rows[2].dbm[1] = {-25.0f, -15.0f, -30.0f};
    rows[5].dbm[2] = {-20.0f, -20.0f, -35.0f};
    // Here only Warn and Fail are swapped, while row 2 breaks only Pass and Warn, so a reader has
    // to compare both pairs.
    rows[7].dbm[3] = {-10.0f, -30.0f, -20.0f};
    // A limit the meter reports as linear 0 (RV7B only carries 1625 nm).
    rows[9].dbm[5][2] = -std::numeric_limits<float>::infinity();
    return rows;
}

// Powers are linear, with dBm = 10 * log10(mW): 1e-4 is -40 dBm. In the second record 0.01 over
// its reference 0.1 gives -10 dB. Unit 2 and pulse 2 occur only here, as the random records draw 0
// or 1.
const std::vector<SlotRecord> kSlotCases{
    {{1e-4f, 0.01f, 50.0f, 0, 0, 0}, 0, 0},                  // 1310 LO at -40, 1550 HI; CW
    {{0.01f, 0.001f, 100.0f, 0.1f, 0.1f, 0.1f}, 1, 1},       // relative; 20 dBm not HI at 1550
    {{0.001f, 1e-6f, 0.5f, 0, 0, 0}, 0, 1},                  // Burst LO at -30; 1490 LO
    {{0.000101f, 0.02f, 0.03f, 0.05f, 0.05f, 0.05f}, 1, 0},  // -39.96 dBm, relative
    {{0.01f, 0.01f, 0.01f, 0, 0, 0}, 2, 0},                  // unknown unit
    {{0.01f, 0.01f, 0.01f, 0, 0, 0}, 0, 2},                  // unknown pulse
};

const std::vector<FrameRecord> kFrameCases{
    {0, {-10.0f, 1.5f, -10.0f, -2.25f, -10.0f, 0.0f}},  // relative: dB over a dBm reference
    {1, {0.0f, -12.34f, 0.0f, -20.5f, 0.0f, -30.0f}},   // absolute
    {1, {0.0f, -2.0f, 0.0f, -45.0f, 0.0f, 12.0f}},      // High, Low, High
};
// The third record of kFrameCases is built against these limits: -2 is above -5, -45 is below -40
// and 12 is above 10. A change here can take those marks away.
constexpr std::array<float, 6> kFrameLimits{-5.0f, -35.0f, 0.0f, -40.0f, 10.0f, -45.0f};

const std::vector<QRecord> kQCases{
    {0, 1, {0.0005f, 0, 0, 0}},   // 0.50 uw at 1270
    {0, 3, {0.001f, 0, 0, 0}},    // 0.00 mw at 1310
    {1, 4, {0.01f, 0, 0, 0}},     // -20.00 dbm at 1490
    {2, 5, {0, 0, 0.01f, 0.1f}},  // relative at 1550, from q2/q3
    {1, 6, {0, 0, 0.002f, 0}},    // 1577 from q2
    {2, 7, {0, 0, 0.05f, 0.1f}},  // 1625 relative
    {1, 0, {0.01f, 0, 0, 0}},     // code 0: no position
    {1, 2, {0.01f, 0, 0, 0}},     // code 2: no position
    {3, 3, {0.01f, 0, 0, 0}},     // unknown unit
};

std::vector<std::string> TextCases(Model model) {
    std::vector<std::string> cases{
        "1310nm -12.34dbm -10.00dbm 1490nm 1.50db -10.00dbm 1550nm -20.00dbm -10.00dbm",
        "1310nm 12.00dbm -10.00dbm 1550nm -51.00dbm -10.00dbm",  // HI, LOW, 1490 missing
        "1310nm 10.00dbm -10.00dbm 1490nm -51.00dbm -10.00dbm",  // bound in range, LOW
    };
    // Appended last, so the first three record numbers mean the same for every model. RQ8C
    // therefore draws one random line fewer once the count exceeds three.
    if (model == Model::RQ8C) {
        cases.push_back(
            "1270nm -8.00dbm -10.00dbm 1577nm 2.00db -10.00dbm 1625nm -9.00dbm "
            "-10.00dbm");  // 1625 is not an RQ8C wavelength
    }
    return cases;
}

// Builds `count` records: the branch cases first, then seeded random ones.
template <typename Record, typename Random>
std::vector<Record> Fill(const std::vector<Record>& cases, int count, Random random) {
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        // A count below the number of cases cuts the list short and draws nothing; a count of 8
        // with 6 cases draws twice.
        records.push_back(i < static_cast<int>(cases.size()) ? cases[i] : random());
    }
    return records;
}

// Gives each record number exactly one slot, in shuffled order, and leaves the other slots at
// kEmptySlot.
std::vector<std::uint16_t> ScatterOverSlots(int recordCount, std::mt19937& rng) {
    std::vector<std::uint16_t> index(kSlotCount, kEmptySlot);
    std::vector<std::uint16_t> order(std::min(recordCount, kSlotCount));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::size_t slot = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        index[slot++] = order[i];
        // Leave an empty slot now and then while room remains.
        const std::size_t left = order.size() - i - 1;
        // A skip needs room for the records still to place. With 899 records just one skip fits:
        // after it, slot + left is 900 and the test fails before rng is called.
        if (slot + left < kSlotCount && rng() % 3 == 0) ++slot;
    }
    // The value 900 is neither kEmptySlot nor a possible record number, as those end at 899. A
    // full table has no slot left for it.
    if (slot < kSlotCount) index[slot] = kSlotCount;  // a stale entry a reader must ignore
    return index;
}

std::string RandomTextRecord(Model model, std::mt19937& rng) {
    std::vector<int> wavelengths;
    // For RQ8C the first four are 1270, 1310, 1490 and 1550, so 1577 appears only in the fixed
    // case.
    for (int w : WavelengthsOf(model)) wavelengths.push_back(kAllWavelengths[w]);
    std::uniform_real_distribution<float> power(-45.0f, 5.0f);
    std::string line;
    // At most four measurements keep a reply inside the meter's 120-byte answer.
    for (std::size_t i = 0; i < wavelengths.size() && i < 4; ++i) {
        if (!line.empty()) line += ' ';
        // Relative values are shifted by 30, giving about -15 to 35 dB, against -45 to 5 dBm for
        // absolute ones.
        const bool relative = rng() % 2 == 0;
        line += std::to_string(wavelengths[i]) + "nm " +
                Fixed(relative ? power(rng) + 30 : power(rng)) + (relative ? "db " : "dbm ") +
                Fixed(-10.0) + "dbm";
    }
    return line;
}

}  // namespace

std::vector<int> WavelengthsOf(Model model) {
    switch (model) {
        case Model::RQ7A:
        case Model::RQ8A:
            return {1, 2, 3};
        case Model::RV7B:
            return {0, 1, 2, 3, 4, 5};
        case Model::RQ8C:
            return {0, 1, 2, 3, 4};
    }
    return {};
}

// Not every wavelength has both keys: 1490, 1550 and 1577 lack a BU entry, and 1625 has none.
std::map<std::string, float> DefaultFactors() {
    return {{"CW1270", 0.12f},  {"BU1270", -0.05f}, {"CW1310", 0.257f}, {"BU1310", 0.5f},
            {"CW1490", -0.31f}, {"CW1550", 1.5f},   {"CW1577", 0.0f}};
}

MeterData MakeMeterData(Model model, int recordCount, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dbm(-45.0f, 18.0f);
    std::uniform_real_distribution<float> ref(-15.0f, -5.0f);
    // A negative count becomes zero. Only the slot records are also capped at 900: a count of 1000
    // gives 900 of them but 1000 in each other list.
    const int count = std::max(0, recordCount);

    MeterData data;
    data.thresholds = DefaultThresholds();
    data.factors = DefaultFactors();
    data.slotRecords = Fill(kSlotCases, std::min(count, kSlotCount), [&] {
        SlotRecord record{};
        for (int i = 0; i < 3; ++i) {
            record.milliwatts[i] = static_cast<float>(ToMilliwatts(dbm(rng)));
            // The reference sits three places after its measurement, so 0 pairs with 3.
            record.milliwatts[i + 3] = static_cast<float>(ToMilliwatts(ref(rng)));
        }
        record.unit = static_cast<std::uint8_t>(rng() % 2);
        record.pulse = static_cast<std::uint8_t>(rng() % 2);
        return record;
    });
    // Uses the capped size of the list just filled, so the index never names a record that does
    // not exist.
    data.slotIndex = ScatterOverSlots(static_cast<int>(data.slotRecords.size()), rng);
    data.frameRecords = Fill(kFrameCases, count, [&] {
        FrameRecord record{static_cast<std::uint8_t>(rng() % 2), {}};
        // Steps by pairs: even positions hold the reference, odd ones the power.
        for (int i = 0; i < 6; i += 2) {
            record.refAndPower[i] = ref(rng);
            record.refAndPower[i + 1] = dbm(rng);
        }
        return record;
    });
    data.frameLimits = kFrameLimits;
    data.textRecords = Fill(TextCases(model), count, [&] { return RandomTextRecord(model, rng); });
    data.qRecords = Fill(kQCases, count, [&] {
        // Leaves out codes 0 and 2, which have no position; those come only from kQCases.
        static constexpr std::array<std::uint8_t, 6> kCodes{1, 3, 4, 5, 6, 7};
        QRecord record{static_cast<std::uint8_t>(rng() % 3), kCodes[rng() % kCodes.size()], {}};
        for (float& q : record.q) q = static_cast<float>(ToMilliwatts(dbm(rng)));
        return record;
    });
    return data;
}

// Works on its own copy, so the caller's data keeps its numbers. slotIndex stays as it is because
// it holds record numbers, not measurements.
MeterData WithoutNumbers(MeterData data) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const auto blank = [kNaN](auto& values) { std::fill(values.begin(), values.end(), kNaN); };
    for (ThresholdRow& row : data.thresholds) {
        for (auto& group : row.dbm) blank(group);
    }
    for (auto& [key, value] : data.factors) value = kNaN;
    for (SlotRecord& record : data.slotRecords) blank(record.milliwatts);
    for (FrameRecord& record : data.frameRecords) blank(record.refAndPower);
    blank(data.frameLimits);
    for (QRecord& record : data.qRecords) blank(record.q);
    // "1310nm -12.00dbm -10.00dbm" becomes "1310nm nandbm nandbm".
    static const std::regex kNumber(R"(-?\d+\.\d+)");
    // The pattern requires a decimal point, which spares the whole-number wavelengths, and takes
    // the minus sign along so that no "-nan" is left.
    for (std::string& line : data.textRecords) line = std::regex_replace(line, kNumber, "nan");
    return data;
}

}  // namespace tarvex::sim
