/*
 * Places stored power texts in the bands between one position's Pass, Warn and Fail limits and
 * words the result for reports and tooltips. PositionOf takes the limits from the chosen table
 * row, BandsOf runs BandOf over the records and wavelengths, and the text functions put the
 * resulting cells and counts into words. Powers and limits are compared through Hundredths, so a
 * band agrees with the two decimals on show. BandOf dereferences limits only after Ordered has
 * found all three present.
 */
#include "records/powerbands.h"

#include <cmath>

#include "meter/wire.h"
#include "records/powertext.h"

namespace tarvex::power {
namespace {

// Powers and limits are compared in hundredths of a dB, the precision both are shown at: a limit
// typed as -8.7 is held as the float -8.69999981, and a power shown as -8.70dBm must be equal to
// it, not below it.
long long Hundredths(double dbm) { return std::llround(dbm * 100.0); }

std::optional<double> LimitOf(float value) {
    if (threshold::IsBlank(value)) return std::nullopt;
    return value;
}

// Needs limits that passed Ordered, since it dereferences them unchecked. The tests run from the
// highest limit down, and a power equal to a limit takes the band above it: with Pass -8.70 and
// Warn -19.50, -870 gives AbovePass and -871 gives PassWarn.
Band BandOfHundredths(long long power, const WavelengthLimits& limits) {
    if (power >= Hundredths(*limits.pass)) return Band::AbovePass;
    if (power >= Hundredths(*limits.warn)) return Band::PassWarn;
    if (power >= Hundredths(*limits.fail)) return Band::WarnFail;
    return Band::BelowFail;
}

}  // namespace

// A band's name and what it says of a power, in kBands' order.
struct BandTexts {
    const char* name;
    const char* meaning;
};
constexpr BandTexts kBandTexts[kBandCount] = {
    {"above Pass", "at or above the position's Pass limit, or HI (above the meter's range)"},
    {"Pass-Warn", "below the Pass limit, at or above the Warn limit"},
    {"Warn-Fail", "below the Warn limit, at or above the Fail limit"},
    {"below Fail", "below the Fail limit, or LO (below the meter's range)"},
};
// Why a power has no band, short and in a sentence, in NoBand's order.
constexpr BandTexts kNoBandTexts[] = {
    {"no reading", "No power was read here."},
    {"dB without reference",
     "The meter gave this power in dB against a reference it did not give, so it cannot be held "
     "against limits in dBm."},
    {"limits not ordered",
     "The position's limits of this wavelength are blank or not in order (Pass above Warn above "
     "Fail)."},
};

const char* BandName(Band band) { return kBandTexts[static_cast<int>(band)].name; }

const char* NoBandText(NoBand reason) { return kNoBandTexts[static_cast<int>(reason)].name; }

const char* BandMeaning(Band band) { return kBandTexts[static_cast<int>(band)].meaning; }

const char* NoBandMeaning(NoBand reason) { return kNoBandTexts[static_cast<int>(reason)].meaning; }

// The presence tests come first so that && stops before a blank limit is dereferenced. Order is
// judged after rounding: Pass -9.501 and Warn -9.504 both become -950, so they count as equal and
// fail the strict test.
bool WavelengthLimits::Ordered() const {
    return pass && warn && fail && Hundredths(*pass) > Hundredths(*warn) &&
           Hundredths(*warn) > Hundredths(*fail);
}

std::optional<PositionLimits> PositionOf(const threshold::ThresholdTable& table, int no) {
    if (no < 1 || no > threshold::kRowCount) return std::nullopt;
    const threshold::TableShape& shape = table.Shape();
    const threshold::CDemoGridRow& row = table.Row(no - 1);
    PositionLimits position{
        no, shape.hasName ? threshold::Latin1ToUtf8(table.Name(no - 1)) : "", {}};
    for (const std::string& wavelength : WavelengthsOf(table.Type())) {
        // The limits start blank, so a wavelength for which the table has no group stays blank and
        // its powers later get LimitsNotOrdered.
        WavelengthLimits limits{wavelength, {}, {}, {}};
        for (int g = 0; g < shape.GroupCount(); ++g) {
            if (wavelength != std::string(shape.wavelengths[g]) + "nm") continue;
            limits.pass = LimitOf(row.m_fValue[3 * g]);
            limits.warn = LimitOf(row.m_fValue[3 * g + 1]);
            limits.fail = LimitOf(row.m_fValue[3 * g + 2]);
        }
        position.limits.push_back(std::move(limits));
    }
    return position;
}

PowerBand BandOf(std::string_view power, std::string_view ref, const WavelengthLimits& limits) {
    const RangeMark mark = RangeMarkOf(wire::Trimmed(power));
    const AbsolutePower absolute = AbsolutePowerOf(power, ref);
    // A text that is neither a mark nor an absolute power ends here, before the limits are looked
    // at, so an empty cell stays NoReading even where the limits are out of order.
    if (mark == RangeMark::None && !absolute.dbm) {
        return {std::nullopt, absolute.missingReference ? NoBand::NoReference : NoBand::NoReading,
                std::nullopt, std::nullopt};
    }
    // Tested before the marks are placed, so LO and HI get no band either against blank or
    // unordered limits.
    if (!limits.Ordered()) return {std::nullopt, NoBand::LimitsNotOrdered, absolute.dbm, {}};
    if (mark != RangeMark::None) {
        return {mark == RangeMark::Below ? Band::BelowFail : Band::AbovePass, NoBand::NoReading,
                std::nullopt, std::nullopt};
    }
    // Power and Pass are rounded before they are subtracted, so the margin matches the figures
    // shown: -12.34 against -9.50 is -1234 + 950 = -284, or -2.84 dB.
    const long long hundredths = Hundredths(*absolute.dbm);
    return {BandOfHundredths(hundredths, limits), NoBand::NoReading, absolute.dbm,
            static_cast<double>(hundredths - Hundredths(*limits.pass)) / 100.0};
}

// The index w serves the limits, the counts and the record's texts alike, so the position must
// list its wavelengths in the records' order, as PositionOf does for a table of the same device
// type.
RecordBands BandsOf(const PowerRecords& records, const PositionLimits& position) {
    RecordBands bands;
    for (const WavelengthLimits& limits : position.limits) {
        bands.counts.push_back({limits.wavelength, {}, 0});
    }
    for (int record = 0; record < records.RecordCount(); ++record) {
        std::vector<PowerBand> row;
        for (std::size_t w = 0; w < position.limits.size(); ++w) {
            const int at = static_cast<int>(w);
            row.push_back(BandOf(records.PowerText(record, at), records.RefText(record, at),
                                 position.limits[w]));
            const PowerBand& cell = row.back();
            BandCounts& counts = bands.counts[w];
            if (cell.band) {
                ++counts.inBand[static_cast<int>(*cell.band)];
            } else if (cell.reason != NoBand::NoReading) {
                ++counts.withoutBand;
            }
        }
        bands.cells.push_back(std::move(row));
    }
    return bands;
}

std::string BandCellText(const PowerBand& cell) {
    if (cell.band) return BandName(*cell.band);
    return cell.reason == NoBand::NoReading ? std::string() : NoBandText(cell.reason);
}

// Reverses BandCellText for cells with a band. The match is exact, so an empty cell or a reason
// such as "limits not ordered" gives nothing.
std::optional<Band> BandNamed(std::string_view cellText) {
    for (const Band band : kBands) {
        if (cellText == BandName(band)) return band;
    }
    return std::nullopt;
}

std::string LimitsText(const WavelengthLimits& limits) {
    const auto limit = [](const char* name, const std::optional<double>& value) {
        return std::string(name) + " " + (value ? wire::FormatFixed2(*value) : "blank");
    };
    return limit("Pass", limits.pass) + ", " + limit("Warn", limits.warn) + ", " +
           limit("Fail", limits.fail) + " dBm";
}

std::string BandTip(const PowerBand& cell, const WavelengthLimits& limits,
                    std::string_view powerText) {
    if (!cell.band && cell.reason == NoBand::NoReading) return {};
    std::string tip = cell.band ? std::string(BandName(*cell.band)) + ": "
                                : "No band (" + std::string(NoBandText(cell.reason)) + "): ";
    if (cell.dbm) {
        tip += wire::FormatFixed2(*cell.dbm) + " dBm";
    } else {
        // Without a dBm value the cell's own text is shown: a mark such as LO, or a dB reading
        // whose reference is missing.
        tip += std::string(wire::Trimmed(powerText));
    }
    if (cell.marginDb) tip += ", margin " + wire::FormatFixed2(*cell.marginDb) + " dB";
    return tip + "; " + LimitsText(limits);
}

std::string CountsText(const BandCounts& counts) {
    std::string text = counts.wavelength + ":";
    for (const Band band : kBands) {
        // AbovePass comes first in kBands, so it follows the colon with a plain space; the later
        // bands are joined by commas. Zero counts are written too.
        text += (band == Band::AbovePass ? " " : ", ") +
                std::to_string(counts.inBand[static_cast<int>(band)]) + " " + BandName(band);
    }
    if (counts.withoutBand > 0) text += ", " + std::to_string(counts.withoutBand) + " without band";
    return text;
}

}  // namespace tarvex::power
