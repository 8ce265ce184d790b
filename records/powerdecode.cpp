#include "records/powerdecode.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <regex>

#include "meter/wire.h"

namespace tarvex::power {
namespace {

// "%.2f" of `value` followed by `suffix`; the empty text (no value) when it is not finite.
std::string FiniteText(double value, std::string_view suffix) {
    if (!std::isfinite(value)) return {};
    return wire::FormatFixed2(value) + std::string(suffix);
}

double Dbm(double milliwatts) { return 10.0 * std::log10(milliwatts); }

// Float fields the meter filled with numbers: NaN is none. (An infinity is a number beyond every
// bound, which the range marks show.)
bool AllNumbers(std::initializer_list<float> values) {
    return std::none_of(values.begin(), values.end(), [](float v) { return std::isnan(v); });
}

// Slot records keep their converted powers in single precision, as the meter's own display does:
// 0.001f mW is -30 dBm exactly there, on the Burst bound.
float SlotDbm(float milliwatts) { return static_cast<float>(Dbm(milliwatts)); }

// ---- slot records

struct SlotBounds {
    double lower;          // "LO" at or below
    double upperAbsolute;  // "HI" at or above, unit 0
    double upperRelative;  // "HI" at or above, unit 1
};

// Bounds of a position; nothing where the record has no power text (1310 nm of an unknown pulse).
std::optional<SlotBounds> BoundsOf(int position, std::uint8_t pulse) {
    switch (position) {
        case 0:
            if (pulse == 0) return SlotBounds{-40, 16, 16};
            if (pulse == 1) return SlotBounds{-30, 16, 16};
            return std::nullopt;
        case 1:
            return SlotBounds{-50, 16, 16};
        default:
            return SlotBounds{-50, 16, 26};
    }
}

// "LO"/"HI" by the absolute power, else `inRange`.
std::string RangedSlotText(double power, double lower, double upper, std::string inRange) {
    if (power <= lower) return "LO";
    if (power >= upper) return "HI";
    return inRange;
}

constexpr std::size_t kSlotUnit = 24;
constexpr std::size_t kSlotPulse = 29;

// ---- text replies

struct Range {
    float lowest;
    float highest;
};

std::optional<Range> RangeOf(std::string_view wavelength) {
    static const std::pair<std::string_view, Range> kRanges[] = {
        {"1270nm", {-40, 10}}, {"1310nm", {-40, 10}}, {"1490nm", {-50, 15}},
        {"1550nm", {-50, 25}}, {"1577nm", {-50, 25}}};
    for (const auto& [name, range] : kRanges) {
        if (name == wavelength) return range;
    }
    return std::nullopt;
}

std::optional<int> PositionOf(std::string_view wavelength,
                              const std::vector<std::string>& wavelengths) {
    const auto found = std::find(wavelengths.begin(), wavelengths.end(), wavelength);
    if (found == wavelengths.end()) return std::nullopt;
    return static_cast<int>(found - wavelengths.begin());
}

// Whether `piece` ("-12.34dbm", "1.5db") begins with a number; the pattern also lets "dbm" alone
// through, which says no power.
bool HoldsNumber(std::string_view piece) { return wire::ParseReplyNumber(piece).has_value(); }

// The wavelengths these meters measure at: a name in a reply that is none of them ("131nm") is a
// damaged one, not a wavelength another model has.
bool KnownWavelength(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kKnown{"1270nm", "1310nm", "1490nm",
                                                            "1550nm", "1577nm", "1625nm"};
    return std::find(kKnown.begin(), kKnown.end(), name) != kKnown.end();
}

// One measurement "1310nm 1.50db -10.00dbm" into the texts of its position; false when a number
// it needs is missing or the wavelength is none a meter measures at.
bool ApplyMeasurement(std::string_view match, const std::vector<std::string>& wavelengths,
                      RecordTexts& texts) {
    const std::size_t first = match.find(' ');
    const std::size_t second = match.find(' ', first + 1);
    const std::string_view name = match.substr(0, first);
    if (!KnownWavelength(name)) return false;
    std::string power(match.substr(first + 1, second - first - 1));
    std::string ref(match.substr(second + 1));
    const auto position = PositionOf(name, wavelengths);
    const auto range = RangeOf(name);
    if (!position || !range) return true;
    const bool absolute = power.find("dbm") != std::string::npos;
    if (!HoldsNumber(power) || (!absolute && !HoldsNumber(ref))) return false;
    const double value = wire::ParseDecimalPrefix(power);
    const double reference = wire::ParseDecimalPrefix(ref);
    const double level = absolute ? value : value + reference;
    if (absolute) ref = "-";
    if (range->lowest > level) power = "LOW";
    if (level > range->highest) power = "HI";
    texts.power[*position] = power;
    texts.ref[*position] = ref;
    return true;
}

// ---- 'Q' records

constexpr std::size_t kQUnit = 7;
constexpr std::size_t kQCode = 8;
constexpr std::array<std::size_t, 4> kQFloats{10, 15, 20, 25};

std::optional<int> QPosition(std::uint8_t code) {
    switch (code) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 4;
        case 7:
            return 5;
        default:
            return std::nullopt;
    }
}

// A record reply is its measurements, separated by blanks, commas or semicolons, and its line
// end: anything else between them is a damaged reply (a garbled wavelength name would otherwise
// read as a wavelength the meter did not measure).
bool OnlySeparators(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ',' || c == ';';
    });
}

}  // namespace

std::optional<RecordTexts> DecodeSlotRecord(std::span<const std::uint8_t> payload) {
    RecordTexts texts;
    const std::uint8_t unit = payload.size() > kSlotUnit ? payload[kSlotUnit] : 0xFF;
    const std::uint8_t pulse = payload.size() > kSlotPulse ? payload[kSlotPulse] : 0xFF;
    if (pulse == 0) texts.mode = "CW";
    if (pulse == 1) texts.mode = "Burst";
    if (unit > 1) return texts;
    for (int w = 0; w < 3; ++w) {
        const float linearPower = wire::GetF32LE(payload, 4 * w);
        const float linearReference = wire::GetF32LE(payload, 4 * (w + 3));
        const auto bounds = BoundsOf(w, pulse);
        if (!AllNumbers({bounds ? linearPower : 0.0f, unit == 1 ? linearReference : 0.0f})) {
            return std::nullopt;
        }
        const float power = SlotDbm(linearPower);
        const float reference = SlotDbm(linearReference);
        if (unit == 0) {
            texts.ref[w] = "-";
            if (bounds) {
                texts.power[w] = RangedSlotText(power, bounds->lower, bounds->upperAbsolute,
                                                FiniteText(power, "dBm"));
            }
        } else {
            texts.ref[w] = FiniteText(reference, "dBm");
            if (bounds) {
                texts.power[w] = RangedSlotText(power, bounds->lower, bounds->upperRelative,
                                                FiniteText(power - reference, "dB"));
            }
        }
    }
    return texts;
}

std::optional<FrameLimits> DecodeFrameLimits(std::span<const std::uint8_t> reply) {
    FrameLimits limits;
    for (std::size_t i = 0; i < limits.values.size(); ++i) {
        limits.values[i] = wire::GetF32LE(reply, 20 + 4 * i);
        if (!std::isfinite(limits.values[i])) return std::nullopt;
    }
    return limits;
}

std::optional<RecordTexts> DecodeFrameRecord(std::span<const std::uint8_t> reply,
                                             const FrameLimits& limits,
                                             const std::vector<std::string>& wavelengths) {
    static const std::array<std::string, 3> kFrameWavelengths{"1310nm", "1490nm", "1550nm"};
    RecordTexts texts;
    const bool relative = reply.size() > 20 && reply[20] == 0;
    for (std::size_t j = 0; j < kFrameWavelengths.size(); ++j) {
        const auto position = PositionOf(kFrameWavelengths[j], wavelengths);
        if (!position) continue;
        const float ref = wire::GetF32LE(reply, 24 + 8 * j);
        const float power = wire::GetF32LE(reply, 28 + 8 * j);
        // The power is marked High or Low when infinite; a reference is shown as its number.
        if (!AllNumbers({power}) || (relative && !std::isfinite(ref))) return std::nullopt;
        const float upper = limits.values[2 * j];
        const float lower = limits.values[2 * j + 1];
        texts.ref[*position] = relative ? wire::FormatFixed2(ref) + " dBm" : std::string("-");
        std::string text = wire::FormatFixed2(power) + (relative ? " dB" : " dBm");
        if (power > upper) text = "High";
        if (lower > power) text = "Low";
        texts.power[*position] = text;
    }
    return texts;
}

std::optional<RecordTexts> DecodeTextRecord(std::string_view reply,
                                            const std::vector<std::string>& wavelengths) {
    static const std::regex kMeasurement(R"(\d*nm -?\d*\.?\d*dbm? -?\d*\.?\d*dbm)",
                                         std::regex::ECMAScript);
    RecordTexts texts;
    for (std::size_t w = 0; w < wavelengths.size() && w < texts.power.size(); ++w) {
        texts.power[w] = "-";
        texts.ref[w] = "-";
    }
    using Iterator = std::regex_iterator<std::string_view::const_iterator>;
    const Iterator end;
    Iterator match(reply.begin(), reply.end(), kMeasurement);
    if (match == end) return std::nullopt;  // a reply without a single measurement
    std::size_t formEnd = 0;  // where the text read as measurements so far ends
    for (; match != end; ++match) {
        const auto at = static_cast<std::size_t>(match->position());
        if (!OnlySeparators(reply.substr(formEnd, at - formEnd))) return std::nullopt;
        formEnd = at + static_cast<std::size_t>(match->length());
        if (!ApplyMeasurement(reply.substr(at, formEnd - at), wavelengths, texts)) {
            return std::nullopt;
        }
    }
    if (!OnlySeparators(reply.substr(formEnd))) return std::nullopt;
    return texts;
}

std::optional<int> DecodeTextCount(std::string_view reply) {
    if (reply.find('.') == std::string_view::npos) return std::nullopt;
    // The first piece between dots that is not empty.
    std::size_t start = 0;
    while (start < reply.size() && reply[start] == '.') ++start;
    std::string_view piece = reply.substr(start, reply.find('.', start) - start);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) {
        piece.remove_prefix(1);
    }
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty() || !std::isdigit(static_cast<unsigned char>(piece.front()))) {
        return std::nullopt;  // no number before the "."
    }
    long long count = 0;
    for (char c : piece) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        count = std::min<long long>(count * 10 + (c - '0'), INT_MAX);
    }
    return negative ? 0 : static_cast<int>(count);
}

std::optional<RecordTexts> DecodeQRecord(std::span<const std::uint8_t> reply) {
    RecordTexts texts;
    const std::uint8_t unit = reply.size() > kQUnit ? reply[kQUnit] : 0xFF;
    if (unit > 2) return texts;
    for (int w = 0; w < kMaxWavelengths; ++w) {
        texts.power[w] = "0";
        texts.ref[w] = "0";
    }
    const std::uint8_t code = reply.size() > kQCode ? reply[kQCode] : 0;
    const auto position = QPosition(code);
    if (!position) return texts;
    const std::size_t pair = code >= 5 ? 2 : 0;  // 1550, 1577 and 1625 nm come in q2 and q3
    const float value = wire::GetF32BE(reply, kQFloats[pair]);
    const float reference = wire::GetF32BE(reply, kQFloats[pair + 1]);
    if (!AllNumbers({value, unit == 2 ? reference : 0.0f})) return std::nullopt;
    std::string& power = *texts.power[*position];
    switch (unit) {
        case 0:
            power = value < 0.001 ? FiniteText(value * 1000, " uw") : FiniteText(value, " mw");
            break;
        case 1:
            power = FiniteText(Dbm(value), " dbm");
            break;
        default:
            power = FiniteText(Dbm(value) - Dbm(reference), " db");
            texts.ref[*position] = FiniteText(Dbm(reference), " dbm");
            break;
    }
    return texts;
}

std::vector<SlotRead> SlotReadingOrder(std::span<const std::uint8_t> index, int records) {
    std::vector<SlotRead> reads;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int record = wire::GetU16LE(index, 2 * static_cast<std::size_t>(slot));
        if (record < kSlotCount && record < records) reads.push_back({record, slot});
    }
    std::stable_sort(reads.begin(), reads.end(),
                     [](const SlotRead& a, const SlotRead& b) { return a.record < b.record; });
    return reads;
}

}  // namespace tarvex::power
