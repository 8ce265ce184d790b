#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/powerrecords.h"
#include "thresholds/thresholdmodel.h"

// Stored records placed against one measuring position of the threshold table. The meter orders
// a position's limits Pass > Warn > Fail (dBm) but does not say how it judges a power by them,
// so each power is placed in a band between two limits, a fact that holds whatever the meter's
// own verdict would be, with its margin over Pass.
namespace tarvex::power {

enum class Band { AbovePass, PassWarn, WarnFail, BelowFail };
inline constexpr int kBandCount = 4;
inline constexpr std::array<Band, kBandCount> kBands{Band::AbovePass, Band::PassWarn,
                                                     Band::WarnFail, Band::BelowFail};
// "above Pass", "Pass-Warn", "Warn-Fail", "below Fail".
const char* BandName(Band band);

// Why a power has no band.
enum class NoBand {
    NoReading,         // no power in the cell: empty, "-", "0", a linear 0
    NoReference,       // a dB reading without the reference it is relative to
    LimitsNotOrdered,  // the wavelength's limits are not Pass > Warn > Fail, or one is blank
};
// "no reading", "dB without reference", "limits not ordered".
const char* NoBandText(NoBand reason);
// What a band, or the want of one, says of a power, in the operator's words: "below the Pass
// limit, at or above the Warn limit"; a sentence of its own for the want of one.
const char* BandMeaning(Band band);
const char* NoBandMeaning(NoBand reason);

// One wavelength's limits of the position, in dBm; nothing for a blank limit.
struct WavelengthLimits {
    std::string wavelength;  // "1310nm"
    std::optional<double> pass;
    std::optional<double> warn;
    std::optional<double> fail;

    // All three given and strictly Pass > Warn > Fail, as the Threshold page requires.
    bool Ordered() const;
};

// The position chosen: its number (1-10), its name (UTF-8; empty on models without names) and
// the limits of every wavelength the records carry, in the records' order.
struct PositionLimits {
    int no = 0;
    std::string name;
    std::vector<WavelengthLimits> limits;
};
// Position `no` (1-10) of `table`; nothing for another number.
std::optional<PositionLimits> PositionOf(const threshold::ThresholdTable& table, int no);

// Where one power lies.
struct PowerBand {
    std::optional<Band> band;
    NoBand reason = NoBand::NoReading;  // when there is no band
    std::optional<double> dbm;          // the absolute power judged; nothing for a mark
    std::optional<double> marginDb;     // dbm - Pass
};
// The band of a Power text and its REF text against `limits`. A range mark lies beyond every
// limit ("LO" below Fail, "HI" above Pass) and has no margin.
PowerBand BandOf(std::string_view power, std::string_view ref, const WavelengthLimits& limits);

// Per wavelength, the powers in each band (kBands' order) and the powers that have none (a dB
// reading without its reference, limits not ordered); cells without a reading are not counted.
struct BandCounts {
    std::string wavelength;
    std::array<int, kBandCount> inBand{};
    int withoutBand = 0;
};
// Every record of the last upload against `position`: [record][wavelength] and the counts.
struct RecordBands {
    std::vector<std::vector<PowerBand>> cells;
    std::vector<BandCounts> counts;
};
RecordBands BandsOf(const PowerRecords& records, const PositionLimits& position);

// The position and every record's band in it.
struct PlacedRecords {
    PositionLimits position;
    RecordBands bands;
};

// What a report's band cell shows: the band, or why a power has none (empty without a reading).
std::string BandCellText(const PowerBand& cell);
// The band `cellText` names; nothing for any other text.
std::optional<Band> BandNamed(std::string_view cellText);

// "Pass -9.50, Warn -19.50, Fail -29.50 dBm"; a blank limit reads "blank".
std::string LimitsText(const WavelengthLimits& limits);

// What a power cell's tooltip says of its band, the limits and the margin:
// "Pass-Warn: -12.34 dBm, margin -2.84 dB; Pass -9.50, Warn -19.50, Fail -29.50 dBm". A mark
// is named instead of a power ("below Fail: LO; ..."), a power without band says why
// ("No band (limits not ordered); ..."). Empty for a cell without a reading.
std::string BandTip(const PowerBand& cell, const WavelengthLimits& limits,
                    std::string_view powerText);

// "1310nm: 3 above Pass, 1 Pass-Warn, 0 Warn-Fail, 2 below Fail" (and ", 1 without band" when
// some are).
std::string CountsText(const BandCounts& counts);

}  // namespace tarvex::power
