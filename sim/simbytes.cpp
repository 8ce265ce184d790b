/*
 * Packs integers and floats into frame bytes, and converts numbers to and from text and between
 * dBm and mW. The float helpers go through the integer field helpers, so they share one byte-order
 * rule and one bounds check. A frame is filled first and summed last, because the sum covers its
 * lead, length and payload.
 */
#include "sim/simbytes.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tarvex::sim {

// The bytes 12 34 (hex) read as 0x1234 when bigEndian is set and as 0x3412 when not.
std::uint32_t ReadField(const Bytes& bytes, std::size_t at, int width, bool bigEndian) {
    if (at + width > bytes.size()) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint32_t b = bytes[at + i];
        value |= bigEndian ? b << (8 * (width - 1 - i)) : b << (8 * i);
    }
    return value;
}

void WriteField(Bytes& bytes, std::size_t at, int width, bool bigEndian, std::uint32_t value) {
    if (at + width > bytes.size()) return;
    for (int i = 0; i < width; ++i) {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        bytes[at + i] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
}

float ReadFloat(const Bytes& bytes, std::size_t at, bool bigEndian) {
    const std::uint32_t raw = ReadField(bytes, at, 4, bigEndian);
    float value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

void WriteFloat(Bytes& bytes, std::size_t at, bool bigEndian, float value) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    WriteField(bytes, at, 4, bigEndian, raw);
}

std::uint16_t FrameSum(const Bytes& frame, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length && i < frame.size(); ++i) {
        // Leaving out bytes 3-4 gives the same sum before and after it is stored there.
        if (i != 3 && i != 4) sum += frame[i];
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// Needs a length of at least 3. The payload is indexed by frame offset, so its own first five
// bytes are ignored. 'A', 'B' and length 5 sum to 65 + 66 + 5 = 136, stored as 00 88.
Bytes MakeFrame(char first, char second, std::size_t length, const Bytes& payloadFrom5) {
    Bytes frame(length, 0);
    frame[0] = static_cast<std::uint8_t>(first);
    frame[1] = static_cast<std::uint8_t>(second);
    frame[2] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 5; i < length && i < payloadFrom5.size(); ++i) frame[i] = payloadFrom5[i];
    WriteField(frame, 3, 2, true, FrameSum(frame, length));
    return frame;
}

std::string Fixed(double value, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

double LeadingNumber(std::string_view text) {
    std::size_t end = 0;
    const std::string_view accepted = "+-0123456789.eE";
    while (end < text.size() && accepted.find(text[end]) != std::string_view::npos) ++end;
    // "-12.34dBm" is cut to "-12.34" before the stream sees it.
    std::istringstream in{std::string(text.substr(0, end))};
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

// 0.01 mW gives -20 dBm; 0 mW gives minus infinity, which ToMilliwatts turns back into 0.
double ToDbm(double milliwatts) { return 10.0 * std::log10(milliwatts); }
double ToMilliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }

}  // namespace tarvex::sim
