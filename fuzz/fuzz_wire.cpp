// The number and text codecs of the wire: any text parses or is refused, and what the meter is
// sent can never end or split a command.
#include <cmath>
#include <string>

#include "fuzzinput.h"
#include "meter/wire.h"

namespace {

using namespace tarvex;

// Wants exactly two characters after the first point. In "1.50" the point is at 1 and 1 + 3 equals
// the size 4; "1.5" and "1.2.30" fail.
bool IsPlainFixed2(const std::string& text) {
    const std::size_t point = text.find('.');
    return point != std::string::npos && point + 3 == text.size() &&
           text.find(',') == std::string::npos;
}

void CheckNumbers(std::string_view text) {
    // The result is dropped: the call is here only to run the parser on any text.
    wire::ParseDecimalPrefix(text);
    if (const auto typed = wire::ParseTypedValue(text)) {
        fuzz::Require(std::isfinite(typed->value), "a typed value is finite");
        fuzz::Require(typed->text == wire::Trimmed(text), "a typed value keeps its text");
        fuzz::Require(IsPlainFixed2(wire::FormatFixed2(typed->value)), "two decimals with '.'");
    }
    if (const auto number = wire::ParseReplyNumber(text)) {
        fuzz::Require(std::isfinite(*number), "a reply number is finite");
    }
}

// A refused text passes, as nothing would be sent. The size check holds for the UTF-8 input too,
// where a character takes one byte or more.
void CheckMeterText(std::string_view text) {
    const auto meterText = wire::MeterTextOf(text);
    if (!meterText) return;
    fuzz::Require(meterText->size() <= text.size(), "one byte per character");
    for (const char c : *meterText) {
        // Plain char may be signed, and then a byte such as 0xB5 would be negative and fail the
        // 0x20 comparison.
        const auto byte = static_cast<unsigned char>(c);
        fuzz::Require(byte >= 0x20 && byte != 0x7F && c != '[' && c != ']',
                      "no control character or bracket reaches a command");
    }
}

void CheckReplyViews(std::span<const std::uint8_t> bytes) {
    const std::string_view text = wire::ReplyText(bytes);
    fuzz::Require(text.find('\0') == std::string_view::npos, "reply text ends at its NUL");
    const std::string_view line = wire::ReplyLine(bytes);
    fuzz::Require(line.find('\n') == std::string_view::npos, "a reply line ends at its line feed");
    wire::HasLineFeed(bytes);
    // Runs past the end on purpose, so reads that straddle it or lie wholly outside are tried.
    // With 4 bytes the offsets are 0, 3 and 6: a 16-bit read at 3 is cut in half and one at 6
    // finds nothing.
    for (std::size_t at = 0; at < bytes.size() + 4; at += 3) {
        wire::GetU16LE(bytes, at);
        wire::GetU16BE(bytes, at);
        const float le = wire::GetF32LE(bytes, at);
        wire::GetF32BE(bytes, at);
        // Formatting is tried only on finite values below 1e30 in size, as random bytes often make
        // NaN, infinity or huge floats.
        if (std::isfinite(le) && std::fabs(le) < 1e30F) wire::FormatFixed2(le);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckNumbers(text);
    CheckMeterText(text);
    CheckReplyViews({data, size});
    return 0;
}
