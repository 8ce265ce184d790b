#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The stand-in's own byte and number helpers. They are written apart from the program's codecs
// on purpose: a fault in one must not be mirrored in the other.
namespace tarvex::sim {

using Bytes = std::vector<std::uint8_t>;

// Little- and big-endian fields in a byte vector; reads past the end give 0, writes past it are
// dropped.
std::uint32_t ReadField(const Bytes& bytes, std::size_t at, int width, bool bigEndian);
void WriteField(Bytes& bytes, std::size_t at, int width, bool bigEndian, std::uint32_t value);
float ReadFloat(const Bytes& bytes, std::size_t at, bool bigEndian);
void WriteFloat(Bytes& bytes, std::size_t at, bool bigEndian, float value);

// The 16-bit sum of bytes [0, length) with the check-sum bytes 3-4 counted as zero.
std::uint16_t FrameSum(const Bytes& frame, std::size_t length);
// A two-letter reply frame of `length` bytes with its check sum; payload bytes from `payload`
// are placed from offset 5 on before the sum is taken.
Bytes MakeFrame(char first, char second, std::size_t length, const Bytes& payloadFrom5 = {});

// Number text the way the meter firmware prints it: fixed decimals, '.' as the decimal point.
std::string Fixed(double value, int decimals = 2);
// A number at the front of `text` (sign, digits, point, exponent); 0 when there is none.
double LeadingNumber(std::string_view text);

double ToDbm(double milliwatts);
double ToMilliwatts(double dbm);

}  // namespace tarvex::sim
