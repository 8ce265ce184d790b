// The three command families' buffers: always the size asked for, a text command never cut, a
// two-letter frame's check sum always what the meter adds up.
#include <algorithm>
#include <numeric>

#include "fuzzinput.h"
#include "meter/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvex;
    fuzz::FuzzInput input(data, size);
    // Both sizes come from one byte each, so they range from 0 to 255 and include empty buffers
    // and lengths beyond the buffer.
    const std::size_t bufferSize = input.Byte();
    const auto length = input.Byte();
    const std::string letters = input.TextPiece();
    const std::string text = input.TextPiece();

    // These bounds keep the accesses below inside the frame: indexes 3 and 4 exist, and begin() +
    // length does not pass the end.
    if (letters.size() == 2 && length >= 5 && length <= bufferSize) {
        frames::Bytes frame = frames::TwoLetterFrame(letters, length, bufferSize);
        fuzz::Require(frame.size() == bufferSize, "a frame fills its buffer");
        const frames::Bytes payload = input.Rest();
        // Payload starts at index 5, after the check sum bytes. It has to be in place before the
        // sealing, because the sum covers it.
        for (std::size_t i = 5; i < length && i - 5 < payload.size(); ++i) frame[i] = payload[i - 5];
        frames::SealTwoLetterFrame(frame);
        // The meter's sum leaves out the two bytes that store it, high byte first at 3 and low
        // byte at 4. A sum of 0x1234 is stored as 0x12, 0x34.
        const unsigned sum = std::accumulate(frame.begin(), frame.begin() + length, 0U) -
                             frame[3] - frame[4];
        const unsigned stored = (static_cast<unsigned>(frame[3]) << 8) | frame[4];
        fuzz::Require(stored == (sum & 0xFFFFU), "the check sum adds up");
    }
    frames::AaFrame(bufferSize, length, static_cast<std::uint8_t>(bufferSize));
    if (const auto command = frames::TextCommand(text, bufferSize)) {
        fuzz::Require(command->size() == bufferSize && text.size() < bufferSize,
                      "a text command and its NUL fit the buffer");
        const auto sameByte = [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; };
        fuzz::Require(std::equal(text.begin(), text.end(), command->begin(), sameByte) &&
                          (*command)[text.size()] == 0,
                      "a text command is sent whole");
    } else {
        // Equality counts as too long because the NUL needs a byte: 8 characters are refused for a
        // buffer of 8, 7 are accepted.
        fuzz::Require(text.size() >= bufferSize, "a command that fits is not refused");
    }
    return 0;
}
