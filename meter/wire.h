#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Number and text codecs of the meter's wire formats. Every conversion is locale-independent: a
// comma decimal point must never reach the meter or a file.
namespace tarvex::wire {

using Bytes = std::vector<std::uint8_t>;

// Fixed-width integers and IEEE single-precision floats at `offset`. Reads out of range give 0;
// writes out of range do nothing (callers size their buffers; this only keeps a bad size from
// touching memory it does not own).
std::uint16_t GetU16LE(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t GetU16BE(std::span<const std::uint8_t> bytes, std::size_t offset);
float GetF32LE(std::span<const std::uint8_t> bytes, std::size_t offset);
float GetF32BE(std::span<const std::uint8_t> bytes, std::size_t offset);
void PutU16LE(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void PutU16BE(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void PutF32LE(std::span<std::uint8_t> bytes, std::size_t offset, float value);
void PutF32BE(std::span<std::uint8_t> bytes, std::size_t offset, float value);

// printf's "%.2f": fixed notation, two decimals, '.' as the decimal point.
// Rows or records (ascending, from 0) as the grid numbers them, runs joined: "1-4, 7".
std::string NumberedRuns(const std::vector<int>& zeroBased);
std::string FormatFixed2(double value);

// The decimal number at the start of `text`: leading white space skipped, the longest valid
// prefix taken (sign, digits, point, exponent), 0 when there is none.
double ParseDecimalPrefix(std::string_view text);

// `text` without white space at either end.
std::string_view Trimmed(std::string_view text);

// A value the operator typed, to be written into the meter.
struct TypedValue {
    std::string text;  // as typed, trimmed: what a text command carries
    float value;       // what a frame carries
};
// Sign, digits, point and digits, with at least one digit: nothing else.
bool IsPlainDecimal(std::string_view text);
// The value of `text` when it is a plain decimal number after trimming (optional sign, digits,
// optional point and digits; no exponent, no "nan" or "inf") within the single-precision range;
// nothing otherwise, an empty text included.
std::optional<TypedValue> ParseTypedValue(std::string_view text);

// The number a text reply line carries; nothing when the line does not begin with a number (an
// empty line included: the meter said no value) or the number is not a finite value within the
// single-precision range.
std::optional<double> ParseReplyNumber(std::string_view line);

// Whether a byte of 8-bit text may ride inside a text command: not a control character and not
// a square bracket, either of which would end or split the command that carries it.
bool IsCommandTextByte(unsigned char byte);
// Text for the meter from UTF-8, one byte per character; nothing when a character has no byte
// (beyond U+00FF) or is not a command text byte. A text is taken whole or refused, never changed.
std::optional<std::string> MeterTextOf(std::string_view utf8);

// A reply taken as 8-bit text: the bytes before the first NUL.
std::string_view ReplyText(std::span<const std::uint8_t> reply);
// The reply's text before its first line feed, or nothing when it holds no line feed.
bool HasLineFeed(std::span<const std::uint8_t> reply);
std::string_view ReplyLine(std::span<const std::uint8_t> reply);
bool StartsWith(std::span<const std::uint8_t> reply, std::string_view prefix);

}  // namespace tarvex::wire
