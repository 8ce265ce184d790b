#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "meter/wire.h"

// The three command families: every command is written into a zero-filled buffer of a fixed
// size, and the whole buffer is sent.
namespace tarvex::frames {

using wire::Bytes;

// Two-letter frame: letters at 0-1, frame length `length` at 2, check sum at 3-4 (high byte
// first), payload from 5. Put the payload in, then Seal.
Bytes TwoLetterFrame(std::string_view letters, std::uint8_t length, std::size_t bufferSize);
// Writes the 16-bit sum of bytes 0 to L-1, taken with bytes 3-4 zero, into bytes 3-4.
void SealTwoLetterFrame(Bytes& frame);
// A two-letter reply as the meter seals it, read into the zeroed buffer `reply`: its length byte L
// covers at least the first `fieldsEnd` bytes (the fields that are read) and no more than the
// buffer, and bytes 3-4 hold the sum of bytes 0 to L-1 taken with bytes 3-4 zero.
bool TwoLetterFrameSound(std::span<const std::uint8_t> reply, std::size_t fieldsEnd);
// A frame without payload, sealed.
Bytes SealedTwoLetterFrame(std::string_view letters, std::uint8_t length, std::size_t bufferSize);

// AA frame: AA, a command code, a parameter, zeros to `size`.
Bytes AaFrame(std::size_t size, std::uint8_t code, std::uint8_t parameter);

// A text command in a zero-filled buffer, or nothing when the command and its terminating NUL
// would not fit: a command is never cut.
std::optional<Bytes> TextCommand(std::string_view text, std::size_t bufferSize);

}  // namespace tarvex::frames
