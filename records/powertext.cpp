/*
 * Reads the meter's power texts in two steps: a text is split into a finite number and a unit,
 * then the reading is turned into dBm, with the help of its REF when it is relative. Out-of-range
 * marks are matched apart from this, as whole texts. What cannot be read comes back as an empty
 * optional.
 */
#include "records/powertext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "meter/wire.h"

namespace tarvex::power {
namespace {

// The units the meters write after a power, longest first ("dbm" before "db").
constexpr std::array<std::pair<std::string_view, PowerUnit>, 4> kUnits{
    {{"dbm", PowerUnit::Dbm}, {"db", PowerUnit::Db}, {"mw", PowerUnit::Mw}, {"uw", PowerUnit::Uw}}};

// Folds ASCII letters alone, so the locale has no say; the endings compared against must be in
// lower case already.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerEnding) {
    if (text.size() < lowerEnding.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerEnding.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (Lower(tail[i]) != lowerEnding[i]) return false;
    }
    return true;
}

// The finite number `text` is, whole; nothing for anything else.
std::optional<double> WholeNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", hence the isfinite test, and it stops quietly at the
    // first odd character, hence the test against the end: "1.5x" is refused.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> MilliwattsToDbm(double milliwatts) {
    // Written as a negation so that NaN is refused too. 1 mW gives 0 dBm, 0.5 mW about -3.01.
    if (!(milliwatts > 0.0)) return std::nullopt;  // no logarithm of nothing
    return 10.0 * std::log10(milliwatts);
}

}  // namespace

RangeMark RangeMarkOf(std::string_view cellText) {
    static constexpr std::array<std::pair<std::string_view, RangeMark>, 5> kMarks{
        {{"LO", RangeMark::Below},
         {"LOW", RangeMark::Below},
         {"Low", RangeMark::Below},
         {"HI", RangeMark::Above},
         {"High", RangeMark::Above}}};
    for (const auto& [text, mark] : kMarks) {
        // An exact match, case included: "low" is no mark.
        if (cellText == text) return mark;
    }
    return RangeMark::None;
}

const char* UnitName(PowerUnit unit) {
    switch (unit) {
        case PowerUnit::Dbm:
            return "dBm";
        case PowerUnit::Db:
            return "dB";
        case PowerUnit::Mw:
            return "mW";
        case PowerUnit::Uw:
            return "uW";
    }
    return "";
}

std::optional<PowerReading> ReadPowerText(std::string_view text) {
    text = wire::Trimmed(text);
    for (const auto& [ending, unit] : kUnits) {
        if (!EndsWithIgnoringCase(text, ending)) continue;
        // The second trim takes the blank between number and unit: "-8.00 dBm" leaves "-8.00 ",
        // then "-8.00". Once a unit has matched, a bad number ends the search.
        const auto value = WholeNumber(wire::Trimmed(text.substr(0, text.size() - ending.size())));
        if (!value) return std::nullopt;
        return PowerReading{*value, unit};
    }
    return std::nullopt;
}

namespace {

AbsolutePower AnyAbsolutePower(std::string_view power, std::string_view ref) {
    const std::optional<PowerReading> reading = ReadPowerText(power);
    if (!reading) return {};
    switch (reading->unit) {
        case PowerUnit::Dbm:
            return {reading->value};
        case PowerUnit::Mw:
            return {MilliwattsToDbm(reading->value)};
        case PowerUnit::Uw:
            // 500 uW becomes 0.5 mW, about -3.01 dBm. A linear power of zero gives no dBm value,
            // yet missingReference stays false.
            return {MilliwattsToDbm(reading->value / 1000.0)};
        case PowerUnit::Db:
            break;
    }
    const std::optional<PowerReading> reference = ReadPowerText(ref);
    // A REF in another unit counts as missing too, since a dB figure can be added to a dBm one but
    // not to a linear power.
    if (!reference || reference->unit != PowerUnit::Dbm) return {std::nullopt, true};
    return {reading->value + reference->value};
}

}  // namespace

AbsolutePower AbsolutePowerOf(std::string_view power, std::string_view ref) {
    AbsolutePower absolute = AnyAbsolutePower(power, ref);
    if (absolute.dbm && !std::isfinite(*absolute.dbm)) absolute.dbm.reset();  // a sum too large
    return absolute;
}

std::optional<double> PowerDbm(std::string_view power, std::string_view ref) {
    return AbsolutePowerOf(power, ref).dbm;
}

}  // namespace tarvex::power
