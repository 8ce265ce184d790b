#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the stand-in meter holds: its threshold table, stored power records in the form its wire
// variant carries them, and its calibration factors. Deterministic for a given seed.
namespace tarvex::sim {

enum class Model { RQ7A, RQ8A, RV7B, RQ8C };
enum class Family { AaFrames, TwoLetterFrames, Text };

// The wavelengths a threshold row holds, in this order, for every model; each model's wire
// forms pick their own subset (see WavelengthsOf).
inline constexpr std::array<int, 6> kAllWavelengths{1270, 1310, 1490, 1550, 1577, 1625};
// Positions into kAllWavelengths of the wavelengths a model's threshold table carries.
std::vector<int> WavelengthsOf(Model model);

struct ThresholdRow {
    std::string name;                         // at most 15 bytes
    std::array<std::array<float, 3>, 6> dbm;  // [wavelength][Pass, Warn, Fail]
};

// RQ7A slot record: six linear powers (mW; 0-2 measured at 1310/1490/1550, 3-5 their
// references), a unit byte (0 absolute, 1 relative) and a pulse byte (0 CW, 1 Burst).
struct SlotRecord {
    std::array<float, 6> milliwatts;
    std::uint8_t unit;
    std::uint8_t pulse;
};

// RQ8A/RQ8C two-letter 'D' record: unit byte (0 relative, else absolute) and REF/Power pairs
// for 1310, 1490 and 1550 nm in dBm.
struct FrameRecord {
    std::uint8_t unit;
    std::array<float, 6> refAndPower;
};

// RV7B 'Q' record: unit byte (0 linear, 1 dBm, 2 relative), wavelength code, four floats.
struct QRecord {
    std::uint8_t unit;
    std::uint8_t code;
    std::array<float, 4> q;
};

inline constexpr std::uint16_t kEmptySlot = 0xFFFF;
inline constexpr int kSlotCount = 900;

using ThresholdTable = std::array<ThresholdRow, 10>;

struct MeterData {
    ThresholdTable thresholds;
    std::map<std::string, float> factors;

    std::vector<SlotRecord> slotRecords;    // RQ7A, by record number
    std::vector<std::uint16_t> slotIndex;   // RQ7A, 900 entries: record number in each slot
    std::vector<FrameRecord> frameRecords;  // two-letter family
    std::array<float, 6> frameLimits;       // upper/lower for 1310, 1490, 1550 nm
    std::vector<std::string> textRecords;   // text family: reply line of each record
    std::vector<QRecord> qRecords;          // RV7B
};

// Factors a meter leaves the factory with (and returns to on reset).
std::map<std::string, float> DefaultFactors();

// The default data: the first records and rows cover every case a reader of the meter must
// decode (out-of-range marks, both units, empty and out-of-order slots, unordered threshold
// groups, ...); further records come from the seeded generator.
MeterData MakeMeterData(Model model, int recordCount, std::uint32_t seed);

// The same data with no number left in it: every float NaN, every number in a text record
// "nan". Counts, names, units and codes stay.
MeterData WithoutNumbers(MeterData data);

}  // namespace tarvex::sim
