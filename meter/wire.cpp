/*
 * Moves numbers and text between C++ values and the byte layouts of meter messages, working on its
 * arguments alone. The sized getters and putters share one bounds-checked pair of byte loops, and
 * floats pass through them as their 32-bit patterns. Text from the operator is checked strictly
 * before it becomes a value or command bytes, while text from a reply is cut at the first NUL or
 * line feed and then parsed from its beginning. The functions that return string_view point into
 * the caller's bytes, which must outlive the result.
 */
#include "meter/wire.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarvex::wire {
namespace {

// Compares by subtraction because offset + width could wrap around for a huge offset. The first
// test must come first: it keeps size - offset from wrapping. With size 10, offset 8 and width 4,
// 4 <= 2 fails.
bool Fits(std::size_t size, std::size_t offset, std::size_t width) {
    return offset <= size && width <= size - offset;
}

// Reads `width` bytes at `offset` as an unsigned number, low byte first or high byte first.
std::uint32_t GetUnsigned(std::span<const std::uint8_t> bytes, std::size_t offset,
                          std::size_t width, bool bigEndian) {
    if (!Fits(bytes.size(), offset, width)) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // The most significant byte is fetched first in both orders, since each step shifts
        // earlier bytes up by 8. For the bytes 34 12 (hex) read low byte first, i = 0 takes 12 and
        // i = 1 takes 34, giving 0x1234.
        const std::size_t at = bigEndian ? offset + i : offset + width - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

void PutUnsigned(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                 bool bigEndian, std::uint32_t value) {
    if (!Fits(bytes.size(), offset, width)) return;
    for (std::size_t i = 0; i < width; ++i) {
        // Runs opposite to GetUnsigned: step i writes the i-th lowest byte, so low byte first
        // walks upward from offset and high byte first walks down from the last byte.
        const std::size_t at = bigEndian ? offset + width - 1 - i : offset + i;
        bytes[at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::uint16_t GetU16LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(GetUnsigned(bytes, offset, 2, false));
}
std::uint16_t GetU16BE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(GetUnsigned(bytes, offset, 2, true));
}
float GetF32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // bit_cast keeps the bit pattern; a static_cast would convert the integer's numeric value
    // instead.
    return std::bit_cast<float>(GetUnsigned(bytes, offset, 4, false));
}
float GetF32BE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(GetUnsigned(bytes, offset, 4, true));
}
void PutU16LE(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    PutUnsigned(bytes, offset, 2, false, value);
}
void PutU16BE(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    PutUnsigned(bytes, offset, 2, true, value);
}
void PutF32LE(std::span<std::uint8_t> bytes, std::size_t offset, float value) {
    PutUnsigned(bytes, offset, 4, false, std::bit_cast<std::uint32_t>(value));
}
void PutF32BE(std::span<std::uint8_t> bytes, std::size_t offset, float value) {
    PutUnsigned(bytes, offset, 4, true, std::bit_cast<std::uint32_t>(value));
}

// Expects ascending input. For {0, 1, 2, 3, 6} the first pass stretches from index 0 to 3 and
// appends "1-4"; the next starts at index 4, finds no neighbour and appends ", 7". An equal
// neighbour does not extend a run, so {2, 2} gives "3, 3". Empty input gives an empty string.
std::string NumberedRuns(const std::vector<int>& zeroBased) {
    std::string list;
    for (std::size_t i = 0; i < zeroBased.size();) {
        std::size_t last = i;
        while (last + 1 < zeroBased.size() && zeroBased[last + 1] == zeroBased[last] + 1) ++last;
        list += (list.empty() ? "" : ", ") + std::to_string(zeroBased[i] + 1);
        if (last > i) list += "-" + std::to_string(zeroBased[last] + 1);
        i = last + 1;
    }
    return list;
}

std::string FormatFixed2(double value) {
    char text[400];  // the largest double in fixed notation has 309 digits
    // Sign, 309 digits, point and two decimals make 313 characters, so to_chars cannot run out of
    // room and its error code needs no test. It writes no terminator; result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

double ParseDecimalPrefix(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // from_chars takes no sign of its own beyond '-', and no white space: both handled above.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value,
                                        std::chars_format::general);
    // Here no number was found at all. On an out-of-range number from_chars leaves value
    // untouched, so the initial 0.0 is what comes back.
    if (result.ec == std::errc::invalid_argument) return 0.0;
    return negative ? -value : value;
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    // Text of nothing but white space, or no text, ends here; find_last_not_of below therefore
    // always finds a character.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Infinity and NaN are refused, as is a finite double such as 1e39, which is beyond the largest
// float (about 3.4e38).
bool WithinFloatRange(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// Whether `text` (white space skipped) begins like a number: a sign, then a digit or a point
// followed by a digit.
bool BeginsWithNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\v\f");
    if (at == std::string_view::npos) return false;
    if (text[at] == '+' || text[at] == '-') ++at;
    if (at < text.size() && text[at] == '.') ++at;
    // Demanding a digit here keeps out "inf" and "nan", which from_chars would accept, and a
    // second sign as in "+-5". "-.5" passes.
    return at < text.size() && IsDigit(text[at]);
}

}  // namespace

// "5." and ".5" pass, since a digit on either side of the point is enough; "." and "-" fail for
// want of one. "1e3" stops at the e, so the end is not reached and it fails. White space fails
// too, which is why ParseTypedValue trims first.
bool IsPlainDecimal(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digits = false;
    for (; at < text.size() && IsDigit(text[at]); ++at) digits = true;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && IsDigit(text[at]); ++at) digits = true;
    }
    return digits && at == text.size();
}

// ParseReplyNumber refuses what a double cannot hold too (ParseDecimalPrefix would give 0 for
// 310 digits).
std::optional<TypedValue> ParseTypedValue(std::string_view text) {
    const std::string_view trimmed = Trimmed(text);
    if (!IsPlainDecimal(trimmed)) return std::nullopt;
    const auto value = ParseReplyNumber(trimmed);
    if (!value) return std::nullopt;
    // The range was checked by ParseReplyNumber, so the narrowing cannot overflow. The text keeps
    // its spelling: "1.50" stays "1.50" beside the value 1.5.
    return TypedValue{std::string(trimmed), static_cast<float>(*value)};
}

std::optional<double> ParseReplyNumber(std::string_view line) {
    if (!BeginsWithNumber(line)) return std::nullopt;
    std::size_t at = line.find_first_not_of(" \t\v\f");
    const bool negative = line[at] == '-';
    // The sign is stepped over and applied at the end, because from_chars does not accept '+'.
    // Anything after the number is ignored: "-1.25 dB" gives -1.25.
    if (line[at] == '+' || line[at] == '-') ++at;
    double value = 0.0;
    const auto result = std::from_chars(line.data() + at, line.data() + line.size(), value,
                                        std::chars_format::general);
    if (result.ec != std::errc() || !WithinFloatRange(value)) return std::nullopt;
    return negative ? -value : value;
}

namespace {

// The next code point of `utf8` at `at` (advanced past it); U+FFFD for a malformed sequence.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return U'\uFFFD';
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. C3 A9 (hex) gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= utf8.size() || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
            return U'\uFFFD';
        }
        code = (code << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
    }
    return code;
}

}  // namespace

bool IsCommandTextByte(unsigned char byte) {
    const bool control = byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
    return !control && byte != '[' && byte != ']';
}

std::optional<std::string> MeterTextOf(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t code = NextCodePoint(utf8, at);
        // The range test must precede the cast: U+0141 cut to one byte would pass as 0x41, the
        // letter A. It also refuses the U+FFFD that stands for malformed input.
        if (code > 0xFF || !IsCommandTextByte(static_cast<unsigned char>(code))) {
            return std::nullopt;
        }
        bytes += static_cast<char>(code);
    }
    return bytes;
}

std::string_view ReplyText(std::span<const std::uint8_t> reply) {
    const auto end = std::find(reply.begin(), reply.end(), std::uint8_t{0});
    // Without a NUL, end is reply.end() and the whole reply is text.
    return {reinterpret_cast<const char*>(reply.data()),
            static_cast<std::size_t>(end - reply.begin())};
}

bool HasLineFeed(std::span<const std::uint8_t> reply) {
    return ReplyText(reply).find('\n') != std::string_view::npos;
}

std::string_view ReplyLine(std::span<const std::uint8_t> reply) {
    const std::string_view text = ReplyText(reply);
    const std::size_t end = text.find('\n');
    // An empty result can mean an empty line or no line feed at all; HasLineFeed tells them apart.
    // A carriage return before the line feed stays in the line.
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end);
}

bool StartsWith(std::span<const std::uint8_t> reply, std::string_view prefix) {
    // The size test guards std::equal, which reads as many reply bytes as the prefix has without
    // checking the reply's end.
    return reply.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), reply.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace tarvex::wire
