/*
 * Builds zero-padded command buffers for the three families; sealing a two-letter frame and
 * checking a reply share one sum, so the payload must be in place before the seal.
 */
#include "meter/frames.h"

#include <algorithm>

namespace tarvex::frames {

Bytes TwoLetterFrame(std::string_view letters, std::uint8_t length, std::size_t bufferSize) {
    // At least 5 bytes, so the header writes and the later check sum stay in bounds.
    Bytes frame(std::max<std::size_t>(bufferSize, 5), 0);
    frame[0] = static_cast<std::uint8_t>(letters.size() > 0 ? letters[0] : 0);
    frame[1] = static_cast<std::uint8_t>(letters.size() > 1 ? letters[1] : 0);
    frame[2] = length;
    return frame;
}

namespace {

constexpr std::size_t kHeaderBytes = 5;  // letters, length, check sum

// The 16-bit sum of the first `length` bytes, bytes 3-4 counted as zero.
std::uint16_t FrameSum(std::span<const std::uint8_t> frame, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The length comes from one byte, so the sum is at most 253 * 255 = 64515 and never wraps.
        if (i != 3 && i != 4) sum = static_cast<std::uint16_t>(sum + frame[i]);
    }
    return sum;
}

}  // namespace

void SealTwoLetterFrame(Bytes& frame) {
    if (frame.size() < kHeaderBytes) return;  // no room for a check sum: not a two-letter frame
    wire::PutU16BE(frame, 3, FrameSum(frame, std::min<std::size_t>(frame[2], frame.size())));
}

bool TwoLetterFrameSound(std::span<const std::uint8_t> reply, std::size_t fieldsEnd) {
    if (reply.size() < kHeaderBytes) return false;
    const std::size_t length = reply[2];
    // Must come before FrameSum, which indexes up to `length` unchecked. With fieldsEnd 20 and a
    // 32-byte buffer, lengths 20 to 32 pass.
    if (length < std::max(kHeaderBytes, fieldsEnd) || length > reply.size()) return false;
    return wire::GetU16BE(reply, 3) == FrameSum(reply, length);
}

Bytes SealedTwoLetterFrame(std::string_view letters, std::uint8_t length, std::size_t bufferSize) {
    Bytes frame = TwoLetterFrame(letters, length, bufferSize);
    SealTwoLetterFrame(frame);
    return frame;
}

Bytes AaFrame(std::size_t size, std::uint8_t code, std::uint8_t parameter) {
    Bytes frame(std::max<std::size_t>(size, 3), 0);
    frame[0] = 0xAA;
    frame[1] = code;
    frame[2] = parameter;
    return frame;
}

std::optional<Bytes> TextCommand(std::string_view text, std::size_t bufferSize) {
    // Equal size is refused too, keeping room for the NUL: 9 characters fit a 10-byte buffer, 10
    // do not.
    if (text.size() >= bufferSize) return std::nullopt;
    Bytes buffer(bufferSize, 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    return buffer;
}

}  // namespace tarvex::frames
