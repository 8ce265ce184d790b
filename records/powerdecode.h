#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/powerrecords.h"

// The four ways a meter reply becomes record texts. Pure functions of the reply bytes; every
// number is formatted "%.2f" with '.' whatever the locale. A field that must carry a number and
// does not (NaN or an infinity in a float, no digits in a text) makes the reply a bad one: the
// decoder gives nothing, so no cell ever shows a value the meter did not send.
namespace tarvex::power {

// RQ7A slot record: the 30-byte payload of a slot reply (six little-endian floats of linear
// power in mW, unit byte at 24, pulse byte at 29), stride 3.
std::optional<RecordTexts> DecodeSlotRecord(std::span<const std::uint8_t> payload);

// Upper and lower limits (dBm) of 1310, 1490 and 1550 nm, as the "GN" reply gives them from
// byte 20: upper 1310, lower 1310, upper 1490, ...
struct FrameLimits {
    std::array<float, 6> values{};
};
std::optional<FrameLimits> DecodeFrameLimits(std::span<const std::uint8_t> reply);

// A "DN" reply: unit byte at 20, REF and Power of 1310, 1490 and 1550 nm from byte 24. The
// texts go to the positions of those wavelengths among `wavelengths` (the device type's).
std::optional<RecordTexts> DecodeFrameRecord(std::span<const std::uint8_t> reply,
                                             const FrameLimits& limits,
                                             const std::vector<std::string>& wavelengths);

// A text record reply ("1310nm -12.34dbm -10.00dbm ..."): every position "-", then each
// measurement of a wavelength in `wavelengths` at its position, range-checked. Nothing when the
// reply holds no measurement at all, or anything but measurements and separators (blanks, commas,
// semicolons) before its end.
std::optional<RecordTexts> DecodeTextRecord(std::string_view reply,
                                            const std::vector<std::string>& wavelengths);

// The record count of a text count reply ("3.\r\n"): the leading whole number of the text
// before its first "."; nothing when the reply holds no "." or no number before it. A negative
// count is 0, and a count too large for an int is clamped.
std::optional<int> DecodeTextCount(std::string_view reply);

// An RV7B "Q" reply: unit byte at 7, wavelength code at 8, big-endian floats q0-q3 at 10, 15,
// 20 and 25; stride 6.
std::optional<RecordTexts> DecodeQRecord(std::span<const std::uint8_t> reply);

// RQ7A slot index: 900 little-endian record numbers, one per slot (FFFF empty). The slots to
// read for the first `records` records, in record-number order (slot order among equals);
// entries of 900 or more never match.
inline constexpr int kSlotCount = 900;
inline constexpr std::size_t kSlotIndexBytes = 2 * kSlotCount;
struct SlotRead {
    int record;
    int slot;
};
std::vector<SlotRead> SlotReadingOrder(std::span<const std::uint8_t> index, int records);

}  // namespace tarvex::power
