#pragma once

#include <optional>
#include <string_view>

// The one reader of the power texts the page holds ("-12.34dBm", "1.50db", "-8.00 dBm",
// "0.50 uw", "LO", "High", "-", "0"): what number and unit a text carries, or which of the
// meter's out-of-range marks it is. The JSON writer, the report and the bands all read through
// it, so they never disagree about a cell.
namespace tarvex::power {

// The meter's marks for a power outside its range: "LO", "LOW" and "Low" below, "HI" and "High"
// above.
enum class RangeMark { None, Below, Above };
// The mark `cellText` is, as it stands (no spaces around it).
RangeMark RangeMarkOf(std::string_view cellText);

enum class PowerUnit { Dbm, Db, Mw, Uw };
// "dBm", "dB", "mW", "uW".
const char* UnitName(PowerUnit unit);

// A number followed by its unit, in any case, with or without a space between them.
struct PowerReading {
    double value = 0.0;
    PowerUnit unit = PowerUnit::Dbm;
};
// The reading `text` holds, spaces around it ignored; nothing for a mark, "-", "0", an empty
// cell or anything else that is not a finite number and a unit.
std::optional<PowerReading> ReadPowerText(std::string_view text);

// The absolute power in dBm that a Power text and its REF text stand for: a dBm reading as it
// is, a linear one ("mw", "uw") converted, a relative one ("dB") added to its reference.
struct AbsolutePower {
    std::optional<double> dbm;  // nothing when there is no power to take
    // A dB reading whose REF holds no dBm reading: a power that cannot be made absolute.
    bool missingReference = false;
};
AbsolutePower AbsolutePowerOf(std::string_view power, std::string_view ref);
// The same, just the number.
std::optional<double> PowerDbm(std::string_view power, std::string_view ref);

}  // namespace tarvex::power
