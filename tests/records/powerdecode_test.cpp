// How meter replies become the Optical Power page's record texts: one table of cases per rule.
#include "records/powerdecode.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <tuple>

#include "support/commalocale.h"

namespace {

using namespace tarvex;
using namespace tarvex::power;
using Bytes = std::vector<std::uint8_t>;

// NaN compares false with every bound, so range checks alone would let it through as a value in
// range. Infinity compares normally and lands above or below the bounds.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Writes an IEEE single at `at` in the byte order the meter uses, independently of the program.
void PutFloat(Bytes& bytes, std::size_t at, float value, bool bigEndian) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift takes the bytes from the least significant up, and only the target index
        // depends on the order. 1.0f is 0x3F800000, so it is written 3F 80 00 00 in big-endian
        // order and 00 00 80 3F otherwise.
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Builds a slot record: six little-endian floats in bytes 0 to 23, the unit in byte 24 and the
// pulse in byte 29. The bytes between the two stay zero.
Bytes SlotPayload(std::array<float, 6> milliwatts, std::uint8_t unit, std::uint8_t pulse) {
    Bytes payload(30, 0);
    for (std::size_t i = 0; i < 6; ++i) PutFloat(payload, 4 * i, milliwatts[i], false);
    payload[24] = unit;
    payload[29] = pulse;
    return payload;
}

using Texts = std::array<std::optional<std::string>, 6>;
// A position that is not set at all. The tables keep it apart from "-", a dash the decoder writes,
// and from "", a value that is shown but has no logarithm.
const std::nullopt_t none = std::nullopt;

// ---- slot records (RQ7A)

TEST(SlotRecord, PowerTextsByUnitPulseAndBounds) {
    struct Case {
        const char* name;
        // Three powers, then their three references, both in the order 1310, 1490, 1550 nm. They
        // are linear milliwatts, so 0.01 reads as -20 dBm.
        std::array<float, 6> milliwatts;
        // 0 shows absolute dBm with "-" as reference, and 1 shows the difference in dB beside the
        // reference in dBm. Another value leaves both unset.
        std::uint8_t unit;
        // 0 is CW and 1 is Burst. It also picks the LO bound for 1310 nm, which is why an unknown
        // pulse loses that power as well as the mode.
        std::uint8_t pulse;
        // Three-entry initialisers leave the last three positions unset, so comparing the whole
        // array also proves that the decoder wrote nothing there.
        Texts power;
        Texts ref;
        std::optional<std::string> mode;
    };
    // LO includes its bound: -40 dBm for 1310 nm in CW, -30 in Burst, and -50 for the other two
    // wavelengths. In unit 1 the bounds still apply to the absolute power: 1e-4 mW over a 1e-6 mW
    // reference would be +20 dB, yet it reads LO because the power itself is -40 dBm. In range,
    // 0.01 mW over 0.1 mW gives -20 - (-10) = -10.00dB. References are not held to these bounds,
    // so -80.00dBm appears as it is.
    const Case cases[] = {
        {"1310 CW at exactly -40 dBm is LO",
         {1e-4f, 0.01f, 0.5f, 0, 0, 0},
         0,
         0,
         {"LO", "-20.00dBm", "-3.01dBm"},
         {"-", "-", "-"},
         "CW"},
        {"just above -40",
         {0.000101f, 0.01f, 0.5f, 0, 0, 0},
         0,
         0,
         {"-39.96dBm", "-20.00dBm", "-3.01dBm"},
         {"-", "-", "-"},
         "CW"},
        {"Burst: LO at -30",
         {0.001f, 1e-6f, 0.5f, 0, 0, 0},
         0,
         1,
         {"LO", "LO", "-3.01dBm"},
         {"-", "-", "-"},
         "Burst"},
        {"1490 and 1550 LO at -50",
         {0.0011f, 1e-5f, 1e-5f, 0, 0, 0},
         0,
         1,
         {"-29.59dBm", "LO", "LO"},
         {"-", "-", "-"},
         "Burst"},
        {"HI at 16 dBm in unit 0, 1550 too",
         {50.0f, 50.0f, 50.0f, 0, 0, 0},
         0,
         0,
         {"HI", "HI", "HI"},
         {"-", "-", "-"},
         "CW"},
        {"unit 1: 1550 at 20 dBm is a difference, not HI",
         {0.01f, 0.001f, 100.0f, 0.1f, 0.1f, 0.1f},
         1,
         1,
         {"-10.00dB", "-20.00dB", "30.00dB"},
         {"-10.00dBm", "-10.00dBm", "-10.00dBm"},
         "Burst"},
        {"unit 1: HI at 26 for 1550, 16 for the others",
         {50.0f, 50.0f, 500.0f, 0.1f, 0.1f, 0.1f},
         1,
         0,
         {"HI", "HI", "HI"},
         {"-10.00dBm", "-10.00dBm", "-10.00dBm"},
         "CW"},
        {"unit 1: bounds on the absolute power",
         {1e-4f, 1e-6f, 0.01f, 1e-6f, 1e-8f, 0.1f},
         1,
         0,
         {"LO", "LO", "-10.00dB"},
         {"-60.00dBm", "-80.00dBm", "-10.00dBm"},
         "CW"},
        {"unknown unit: only the mode", {0.01f, 0.01f, 0.01f, 0, 0, 0}, 2, 0, {}, {}, "CW"},
        {"unknown pulse: no 1310 power, no mode",
         {0.01f, 0.01f, 0.01f, 0, 0, 0},
         0,
         2,
         {none, "-20.00dBm", "-20.00dBm"},
         {"-", "-", "-"},
         none},
        {"zero power is LO, not -inf",
         {0.0f, 0.0f, 0.0f, 0, 0, 0},
         0,
         0,
         {"LO", "LO", "LO"},
         {"-", "-", "-"},
         "CW"},
        {"infinite power is HI",
         {kInf, 0.01f, 0.01f, 0, 0, 0},
         0,
         0,
         {"HI", "-20.00dBm", "-20.00dBm"},
         {"-", "-", "-"},
         "CW"},
        {"a negative power shows nothing",
         {0.01f, -1.0f, 0.01f, 0, 0, 0},
         0,
         0,
         {"-20.00dBm", "", "-20.00dBm"},
         {"-", "-", "-"},
         "CW"},
        {"zero reference shows nothing, nor does the difference to it",
         {0.01f, 0.01f, 0.01f, 0.0f, 0.1f, 0.1f},
         1,
         0,
         {"", "-10.00dB", "-10.00dB"},
         {"", "-10.00dBm", "-10.00dBm"},
         "CW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = DecodeSlotRecord(SlotPayload(c.milliwatts, c.unit, c.pulse));
        // Stops the test before the dereference below, which is undefined on an empty optional.
        ASSERT_TRUE(decoded);
        const RecordTexts& texts = *decoded;
        EXPECT_EQ(texts.power, c.power);
        EXPECT_EQ(texts.ref, c.ref);
        EXPECT_EQ(texts.mode, c.mode);
    }
}

// A float the record shows that holds no number makes the reply a bad one; a float it does not
// show (the reference in unit 0, 1310 nm of an unknown pulse) does not.
TEST(SlotRecord, NoNumberWhereAPowerIsShownIsABadReply) {
    struct Case {
        const char* name;
        std::array<float, 6> milliwatts;
        std::uint8_t unit;
        std::uint8_t pulse;
        bool decoded;
    };
    // Only NaN rejects a reply. The table above shows that an infinite power still decodes as HI
    // and a negative one as an empty text.
    const Case cases[] = {
        {"NaN power", {0.01f, kNaN, 0.5f, 0, 0, 0}, 0, 0, false},
        {"NaN 1550 power", {0.01f, 0.01f, kNaN, 0, 0, 0}, 0, 1, false},
        {"NaN reference in unit 1", {0.01f, 0.01f, 0.5f, 0.1f, kNaN, 0.1f}, 1, 0, false},
        {"NaN reference in unit 0 is not shown",
         {0.01f, 0.01f, 0.5f, kNaN, kNaN, kNaN},
         0,
         0,
         true},
        {"NaN 1310 power of an unknown pulse is not shown",
         {kNaN, 0.01f, 0.5f, 0, 0, 0},
         0,
         7,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeSlotRecord(SlotPayload(c.milliwatts, c.unit, c.pulse)).has_value(),
                  c.decoded);
    }
}

TEST(SlotRecord, ReadingOrderFollowsRecordNumbers) {
    // Builds the slot index: the position of an entry is the slot, its value the record number
    // held there, stored low byte first. The 0xFF fill makes every slot not listed read 0xFFFF,
    // which is an empty slot.
    auto index = [](std::vector<std::uint16_t> entries) {
        Bytes bytes(kSlotIndexBytes, 0xFF);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(entries[i]);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(entries[i] >> 8);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint16_t> entries;
        int records;
        std::vector<std::pair<int, int>> reads;  // record, slot
    };
    // The result runs by record number, not by slot. In the first case slot 0 holds record 2, slot
    // 2 holds record 0 and slot 3 holds record 1, so the slots are read in the order 2, 3, 0. A
    // record that is not found is left out without ending the search for later ones.
    const Case cases[] = {
        {"empty slots skipped", {2, 0xFFFF, 0, 1}, 3, {{0, 2}, {1, 3}, {2, 0}}},
        {"a record no slot holds is not read", {2, 0xFFFF, 0}, 3, {{0, 2}, {2, 0}}},
        {"entries of 900 and more never match", {900, 1000, 0}, 3, {{0, 2}}},
        {"records beyond the count are not read", {1, 0, 5, 2}, 2, {{0, 1}, {1, 0}}},
        {"nothing for count 0", {0, 1}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> reads;
        for (const SlotRead& read : SlotReadingOrder(index(c.entries), c.records)) {
            reads.emplace_back(read.record, read.slot);
        }
        EXPECT_EQ(reads, c.reads);
    }
    // The last slot of the index counts too.
    Bytes full = index({});
    // Puts record 0 into the last entry while all the others stay empty, so a scan that stops one
    // slot early finds nothing.
    full[kSlotIndexBytes - 2] = 0;
    full[kSlotIndexBytes - 1] = 0;
    // The size is asserted first because indexing an empty result on the next line would be
    // undefined.
    ASSERT_EQ(SlotReadingOrder(full, 1).size(), 1u);
    EXPECT_EQ(SlotReadingOrder(full, 1)[0].slot, 899);
}

// ---- 'D' records (RQ8A, RQ8C two-letter frames)

Bytes FrameReply(char letter, std::uint8_t unit, std::array<float, 6> values) {
    // Builds both frame kinds, 'D' for a record and 'G' for the limits, with six little-endian
    // floats each. A 'D' frame holds a reference and then a power for each wavelength, a 'G' frame
    // an upper and then a lower limit.
    Bytes reply(56, 0);
    reply[0] = static_cast<std::uint8_t>(letter);
    reply[1] = 'N';
    reply[20] = unit;
    for (std::size_t i = 0; i < 6; ++i) {
        // The floats of a 'G' frame start at byte 20 and overwrite the unit written there just
        // before, so the unit argument has no effect for that letter. In a 'D' frame they start at
        // 24 and leave the unit intact.
        PutFloat(reply, (letter == 'G' ? 20 : 24) + 4 * i, values[i], false);
    }
    return reply;
}

TEST(FrameRecord, TextsByUnitAndLimits) {
    // upper/lower: 1310 -5/-35, 1490 0/-40, 1550 10/-45
    const FrameLimits limits =
        DecodeFrameLimits(FrameReply('G', 0, {-5.0f, -35.0f, 0.0f, -40.0f, 10.0f, -45.0f})).value();
    struct Case {
        const char* name;
        std::uint8_t unit;
        std::array<float, 6> refAndPower;
        Texts power;
        Texts ref;
    };
    // These values arrive as dB or dBm already, so no logarithm is taken, unlike in slot records.
    // Only unit 0 is relative; 1 and 7 both give absolute power and "-" for the references. The
    // comparisons are strict: at 1310 nm -5.0 is shown and -2.0 is High. An infinite power still
    // has a side to fall on, so it reads High or Low and does not spoil the reply.
    const Case cases[] = {
        {"unit 0: dB over a dBm reference",
         0,
         {-10.0f, -10.0f, -10.0f, -2.25f, -10.0f, 0.0f},
         {"-10.00 dB", "-2.25 dB", "0.00 dB"},
         {"-10.00 dBm", "-10.00 dBm", "-10.00 dBm"}},
        {"other unit: absolute, no reference",
         1,
         {0, -12.34f, 0, -20.5f, 0, -30.0f},
         {"-12.34 dBm", "-20.50 dBm", "-30.00 dBm"},
         {"-", "-", "-"}},
        {"above the upper limit High, below the lower Low",
         1,
         {0, -2.0f, 0, -45.0f, 0, 12.0f},
         {"High", "Low", "High"},
         {"-", "-", "-"}},
        {"the limits themselves are in range",
         7,
         {0, -5.0f, 0, -40.0f, 0, 10.0f},
         {"-5.00 dBm", "-40.00 dBm", "10.00 dBm"},
         {"-", "-", "-"}},
        {"infinite powers are out of the limits",
         1,
         {0, kInf, 0, -kInf, 0, 0},
         {"High", "Low", "0.00 dBm"},
         {"-", "-", "-"}},
        {"an absolute record's references are not read",
         1,
         {kNaN, -10.0f, kInf, -20.0f, 0, -30.0f},
         {"-10.00 dBm", "-20.00 dBm", "-30.00 dBm"},
         {"-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordTexts texts = DecodeFrameRecord(FrameReply('D', c.unit, c.refAndPower), limits,
                                                    WavelengthsOf(DeviceType::RQ8A))
                                      .value();
        EXPECT_EQ(texts.power, c.power);
        EXPECT_EQ(texts.ref, c.ref);
        // Frame records carry no CW or Burst mode, so the text must stay unset.
        EXPECT_EQ(texts.mode, std::nullopt);
    }
}

// A shown value or a limit that is NaN or infinite is no number: the reply is a bad one.
TEST(FrameRecord, NoNumberIsABadReply) {
    // The limits are wide enough to hold every finite power below, so a rejection can come only
    // from the value that is no number.
    const FrameLimits limits =
        DecodeFrameLimits(FrameReply('G', 0, {20, -60, 20, -60, 20, -60})).value();
    // The first two records are absolute and fail on a power. The last two are relative and fail
    // on a reference, where infinity counts as no number too, although an infinite power would be
    // accepted.
    const std::pair<std::uint8_t, std::array<float, 6>> records[] = {
        {1, {0, kNaN, 0, -2.0f, 0, -3.0f}},
        {1, {0, -1.0f, 0, -2.0f, 0, kNaN}},
        {0, {kNaN, -1.0f, -10.0f, -2.0f, -10.0f, -3.0f}},
        {0, {-10.0f, -1.0f, -10.0f, -2.0f, -kInf, -3.0f}},
    };
    for (const auto& [unit, values] : records) {
        EXPECT_FALSE(DecodeFrameRecord(FrameReply('D', unit, values), limits,
                                       WavelengthsOf(DeviceType::RQ8A)));
    }
    // One bad limit, upper or lower, rejects the whole limits reply, even though the other two
    // wavelengths have good ones.
    EXPECT_FALSE(DecodeFrameLimits(FrameReply('G', 0, {20, -60, 20, kNaN, 20, -60})));
    EXPECT_FALSE(DecodeFrameLimits(FrameReply('G', 0, {20, -60, 20, -60, kInf, -60})));
}

TEST(FrameRecord, LowWinsWhenTheLimitsContradict) {
    // The upper limit of -30 lies below the lower limit of -10, so every value between them breaks
    // both.
    const FrameLimits limits =
        DecodeFrameLimits(FrameReply('G', 0, {-30.0f, -10.0f, -30.0f, -10.0f, -30.0f, -10.0f}))
            .value();
    const RecordTexts texts =
        DecodeFrameRecord(FrameReply('D', 1, {0, -20.0f, 0, -5.0f, 0, -35.0f}), limits,
                          WavelengthsOf(DeviceType::RQ8A))
            .value();
    // -20 is above the upper limit and below the lower one, and Low is chosen. -5 breaks only the
    // upper limit and -35 only the lower, so these two read the same whichever check comes first.
    EXPECT_EQ(texts.power, (Texts{"Low", "High", "Low"}));
}

// RQ8C frames carry 1310, 1490 and 1550 nm; they show under those wavelengths of its five.
TEST(FrameRecord, Rq8cRecordsStandUnderTheirOwnWavelengths) {
    const FrameLimits limits =
        DecodeFrameLimits(FrameReply('G', 0, {20, -60, 20, -60, 20, -60})).value();
    // Three different powers make a swap of wavelengths visible.
    const RecordTexts texts = DecodeFrameRecord(FrameReply('D', 1, {0, -1.0f, 0, -2.0f, 0, -3.0f}),
                                                limits, WavelengthsOf(DeviceType::RQ8C))
                                  .value();
    // Positions 0 and 4 are 1270 and 1577 nm, which the frame does not carry. They stay unset
    // here, whereas a text reply gives "-" for a wavelength it does not mention. Position 5 is
    // past the five of this device.
    EXPECT_EQ(texts.power, (Texts{none, "-1.00 dBm", "-2.00 dBm", "-3.00 dBm", none, none}));
    EXPECT_EQ(texts.ref, (Texts{none, "-", "-", "-", none, none}));
}

// ---- text replies (RQ8A, RQ8C text commands)

TEST(TextRecord, PiecesRangesAndWavelengths) {
    struct Case {
        const char* name;
        DeviceType type;
        const char* reply;
        Texts power;
        Texts ref;
    };
    // Each measurement is a wavelength, a power and a reference. A db power is checked as power
    // plus reference: -35 over -10 is -45 dBm, which is LOW at 1310 nm, and 30 over -10 is 20 dBm,
    // which is HI at 1550 nm but in range at 1490 nm. A db power keeps its reference even when it
    // turns into LOW or HI, while a dbm power always shows "-". Numbers in range keep the meter's
    // own spelling, and the order of the measurements in the reply does not matter.
    const Case cases[] = {
        {"db power keeps its reference",
         DeviceType::RQ8A,
         "1310nm 1.50db -10.00dbm\r\n",
         {"1.50db", "-", "-"},
         {"-10.00dbm", "-", "-"}},
        {"dbm power drops its reference",
         DeviceType::RQ8A,
         "1310nm -12.00dbm -10.00dbm\r\n",
         {"-12.00dbm", "-", "-"},
         {"-", "-", "-"}},
        {"above the highest is HI",
         DeviceType::RQ8A,
         "1310nm 12.00dbm -10.00dbm\n",
         {"HI", "-", "-"},
         {"-", "-", "-"}},
        {"the highest itself is in range",
         DeviceType::RQ8A,
         "1310nm 10.00dbm -10.00dbm\n",
         {"10.00dbm", "-", "-"},
         {"-", "-", "-"}},
        {"below the lowest is LOW",
         DeviceType::RQ8A,
         "1490nm -51.00dbm -10.00dbm\n",
         {"-", "LOW", "-"},
         {"-", "-", "-"}},
        {"db range check on power plus reference",
         DeviceType::RQ8A,
         "1310nm -35.00db -10.00dbm 1550nm 30.00db -10.00dbm 1490nm 30.00db -10.00dbm\n",
         {"LOW", "HI", "30.00db"},
         {"-10.00dbm", "-10.00dbm", "-10.00dbm"}},
        {"missing wavelengths stay -",
         DeviceType::RQ8A,
         "1310nm -12.34dbm -10.00dbm 1550nm -20.00dbm -10.00dbm\n",
         {"-12.34dbm", "-", "-20.00dbm"},
         {"-", "-", "-"}},
        {"RQ8C: 1270 and 1577 by name, 1625 ignored",
         DeviceType::RQ8C,
         "1270nm -8.00dbm -10.00dbm 1577nm 2.00db -10.00dbm 1625nm -9.00dbm -10.00dbm\n",
         {"-8.00dbm", "-", "-", "-", "2.00db"},
         {"-", "-", "-", "-", "-10.00dbm"}},
        {"RQ8A: 1270 is not its wavelength",
         DeviceType::RQ8A,
         "1270nm -8.00dbm -10.00dbm\n",
         {"-", "-", "-"},
         {"-", "-", "-"}},
        {"measurements apart by commas and semicolons",
         DeviceType::RQ8A,
         "1310nm -12.00dbm -10.00dbm, 1490nm 1.50db -10.00dbm;1550nm -20.00dbm -10.00dbm\r\n",
         {"-12.00dbm", "1.50db", "-20.00dbm"},
         {"-", "-10.00dbm", "-"}},
        {"a dbm power needs no reference number",
         DeviceType::RQ8A,
         "1310nm -12.00dbm dbm\n",
         {"-12.00dbm", "-", "-"},
         {"-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordTexts texts = DecodeTextRecord(c.reply, WavelengthsOf(c.type)).value();
        EXPECT_EQ(texts.power, c.power);
        EXPECT_EQ(texts.ref, c.ref);
    }
}

// A reply without a single measurement, a measurement without the number it needs, or text
// between the measurements that is not a separator (a damaged reply: a garbled wavelength name would
// read as a wavelength not measured) says no power: a bad reply, never a row of "-".
TEST(TextRecord, NoPowerOrTextBesideTheMeasurementsIsABadReply) {
    // Several of these replies hold a good measurement beside the damaged part, and still nothing
    // of them may be used. A wavelength the device does not have, such as 1270nm on RQ8A, is
    // skipped in the table above, but a misspelt one such as 131nm rejects the reply.
    for (const char* reply :
         {"error\n", "\r\n", "nan\n", "1310nm dbm -10.00dbm\n", "1310nm 1.50db dbm\n",
          "1310nm -1.00dbm -10dbm 1550nm db -10.00dbm\n",
          "rec 3: 1490nm -7.5dbm -10dbm; 1550nm bad -1dbm\n",
          "1310mm -12.00dbm -10.00dbm 1490nm -7.50dbm -10.00dbm\r\n",
          "1310nm -12.00dbm -10.00dbm 14q0nm -7.50dbm -10.00dbm\r\n",
          "131nm -12.34dbm -10.00dbm 1490nm -7.50dbm -10.00dbm\r\n",
          "1310nm -12.00dbm -10.00dbm\r\n\x01"}) {
        EXPECT_FALSE(DecodeTextRecord(reply, WavelengthsOf(DeviceType::RQ8A))) << reply;
    }
}

TEST(TextRecord, CountIsTheLeadingNumberBeforeTheDot) {
    // The number must be followed by a dot, so "3\n" gives nothing while "..7." skips the leading
    // dots and gives 7. Values out of range are clamped, not rejected: -4 becomes 0 and a number
    // too large for an int becomes INT_MAX. A count of 0 is a valid answer and differs from no
    // count.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"3.\r\n", 3},
        {"  12.5\n", 12},
        {"3\n", std::nullopt},
        {"..7.\n", 7},
        {"-4.\n", 0},
        {"+2.\n", 2},
        {"abc.\n", std::nullopt},
        {".\n", std::nullopt},
        {"99999999999999.\n", INT_MAX},
        {"-.\n", std::nullopt},
        {"0.\r\n", 0},
        {"1000.00\r\n", 1000},
    };
    for (const auto& [reply, count] : cases) EXPECT_EQ(DecodeTextCount(reply), count) << reply;
}

// ---- 'Q' records (RV7B)

Bytes QReply(std::uint8_t unit, std::uint8_t code, std::array<float, 4> q) {
    // Builds a 79-byte reply with the unit in byte 7 and the wavelength code in byte 8.
    Bytes reply(79, 0);
    reply[0] = 0xAA;
    reply[1] = 0x51;
    reply[7] = unit;
    reply[8] = code;
    // Four big-endian floats start at bytes 10, 15, 20 and 25, so one byte that is left zero
    // separates each from the next. Reading them back to back would go wrong from the second one
    // on.
    for (std::size_t i = 0; i < 4; ++i) PutFloat(reply, 10 + 5 * i, q[i], true);
    return reply;
}

TEST(QRecord, TextsByUnitAndWavelengthCode) {
    // In these records each position without a measurement reads "0", for power and reference
    // alike, not "-" and not unset.
    const Texts zeros{"0", "0", "0", "0", "0", "0"};
    auto with = [&](int position, const char* text) {
        // Works on a copy, so each case changes one position and the shared zeros stay as they
        // are.
        Texts texts = zeros;
        texts[position] = text;
        return texts;
    };
    struct Case {
        const char* name;
        // 0 shows linear power, 1 absolute dbm and 2 the ratio to the reference in db.
        std::uint8_t unit;
        // Codes 1, 3, 4, 5, 6 and 7 stand for positions 0 to 5 in that order; 2 is not assigned.
        std::uint8_t code;
        // Codes 1, 3 and 4 take the power from q[0], and the relative case for code 3 takes its
        // reference from q[1]. Codes 5 to 7 take the power from q[2], with q[3] as the reference
        // in unit 2.
        std::array<float, 4> q;
        Texts power;
        Texts ref;
    };
    // The 5.0 values sit in floats the record must not use, so reading the wrong pair changes the
    // text. Linear 0.0005 mW is below 0.001 and becomes 0.50 uw, while 0.001 itself stays in mw
    // and rounds to 0.00. In unit 2, 0.05 over 0.1 gives -3.01 db. An unknown code still yields
    // twelve zeros, but an unknown unit leaves all positions unset.
    const Case cases[] = {
        {"linear below 0.001 mW in uw", 0, 1, {0.0005f, 0, 0, 0}, with(0, "0.50 uw"), zeros},
        {"0.001 mW is not below", 0, 3, {0.001f, 0, 0, 0}, with(1, "0.00 mw"), zeros},
        {"absolute", 1, 4, {0.01f, 0, 0, 0}, with(2, "-20.00 dbm"), zeros},
        {"relative 1550 from q2, q3",
         2,
         5,
         {5.0f, 5.0f, 0.01f, 0.1f},
         with(3, "-10.00 db"),
         with(3, "-10.00 dbm")},
        {"1577 from q2", 1, 6, {5.0f, 0, 0.002f, 0}, with(4, "-26.99 dbm"), zeros},
        {"1625 relative", 2, 7, {0, 0, 0.05f, 0.1f}, with(5, "-3.01 db"), with(5, "-10.00 dbm")},
        {"1310 relative from q0, q1",
         2,
         3,
         {0.1f, 0.01f, 5.0f, 5.0f},
         with(1, "10.00 db"),
         with(1, "-20.00 dbm")},
        {"code 2: twelve zeros", 1, 2, {0.01f, 0, 0, 0}, zeros, zeros},
        {"code 0: twelve zeros", 1, 0, {0.01f, 0, 0, 0}, zeros, zeros},
        {"code above 7: twelve zeros", 0, 8, {0.01f, 0, 0, 0}, zeros, zeros},
        {"unit above 2: nothing at all", 3, 3, {0.01f, 0, 0, 0}, {}, {}},
        {"zero linear power in dbm: an empty cell", 1, 3, {0.0f, 0, 0, 0}, with(1, ""), zeros},
        {"zero reference: empty cells", 2, 3, {0.01f, 0.0f, 0, 0}, with(1, ""), with(1, "")},
        {"a float the record does not use may hold anything",
         2,
         3,
         {0.1f, 0.01f, kNaN, kInf},
         with(1, "10.00 db"),
         with(1, "-20.00 dbm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordTexts texts = DecodeQRecord(QReply(c.unit, c.code, c.q)).value();
        EXPECT_EQ(texts.power, c.power);
        EXPECT_EQ(texts.ref, c.ref);
    }
}

TEST(QRecord, NoNumberWhereAValueIsShownIsABadReply) {
    // Each NaN sits in a float that its unit and code do show: the power in three cases and the
    // reference in the one for code 5.
    const std::tuple<std::uint8_t, std::uint8_t, std::array<float, 4>> cases[] = {
        {0, 1, {kNaN, 0, 0, 0}},
        {1, 3, {kNaN, 0, 0, 0}},
        {2, 5, {0, 0, 0.01f, kNaN}},
        {2, 7, {0, 0, kNaN, 0.1f}}};
    for (const auto& [unit, code, q] : cases) {
        // A std::uint8_t streams as a character, so the casts make the failure message show
        // numbers.
        EXPECT_FALSE(DecodeQRecord(QReply(unit, code, q))) << int(unit) << " " << int(code);
    }
}

TEST(Decoding, CommaLocaleKeepsThePoint) {
    test::CommaLocale german;
    // Without an active comma locale the checks below would pass without testing anything, so the
    // test stops here if it could not be set.
    ASSERT_TRUE(german.Active());
    // Covers the writing of numbers: C formatting that follows the locale would give "-39,96dBm",
    // and that comma would also split a CSV cell.
    EXPECT_EQ(DecodeSlotRecord(SlotPayload({0.000101f, 0, 0, 0, 0, 0}, 0, 0))->power[0],
              "-39.96dBm");
    EXPECT_EQ(DecodeQRecord(QReply(0, 1, {0.0005f, 0, 0, 0}))->power[0], "0.50 uw");
    // Covers the reading of numbers: a parser that follows the locale would stop at the point in
    // "1.50" and leave text that does not belong to a measurement.
    EXPECT_EQ(
        DecodeTextRecord("1310nm 1.50db -10.00dbm\n", WavelengthsOf(DeviceType::RQ8A))->power[0],
        "1.50db");
    EXPECT_EQ(DecodeTextCount("12.5\n"), 12);
}

}  // namespace
