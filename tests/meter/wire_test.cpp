// The program's codecs against byte vectors written out by hand from the meter's formats.
#include "meter/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meter/frames.h"
#include "support/commalocale.h"

namespace {

using tarvex::wire::Bytes;
namespace frames = tarvex::frames;
namespace wire = tarvex::wire;

Bytes Zeros(std::initializer_list<std::uint8_t> start, std::size_t size) {
    Bytes bytes(start);
    bytes.resize(size, 0);
    return bytes;
}

TEST(TwoLetterFrame, RequestsMatchTheMeterFormat) {
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    };
    const Case cases[] = {
        {"TN probe",
         frames::SealedTwoLetterFrame("TN", 3, 9),
         {0x54, 0x4E, 0x03, 0x00, 0xA5, 0x00, 0x00, 0x00, 0x00}},
        {"SN count", frames::SealedTwoLetterFrame("SN", 20, 20),
         Zeros({0x53, 0x4E, 0x14, 0x00, 0xB5}, 20)},
        {"GN limits", frames::SealedTwoLetterFrame("GN", 20, 20),
         Zeros({0x47, 0x4E, 0x14, 0x00, 0xA9}, 20)},
        {"DN record", frames::SealedTwoLetterFrame("DN", 20, 20),
         Zeros({0x44, 0x4E, 0x14, 0x00, 0xA6}, 20)},
        // 'P' '3' 20: 0x50 + 0x33 + 0x14 = 0x97, in a 56-byte buffer of which 40 bytes are sent.
        {"P row 3", frames::SealedTwoLetterFrame("P3", 20, 56),
         Zeros({0x50, 0x33, 0x14, 0x00, 0x97}, 56)},
        {"ON factors", frames::SealedTwoLetterFrame("ON", 20, 20),
         Zeros({0x4F, 0x4E, 0x14, 0x00, 0xB1}, 20)},
        {"RN reset", frames::SealedTwoLetterFrame("RN", 36, 36),
         Zeros({0x52, 0x4E, 0x24, 0x00, 0xC4}, 36)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(TwoLetterFrame, CheckSumCoversThePayloadUpToTheFrameLength) {
    Bytes frame = frames::TwoLetterFrame("CN", 36, 36);
    wire::PutF32LE(frame, 20, 1.0f);  // 00 00 80 3F
    frame[35] = 0xFF;                 // last byte inside the frame
    frames::SealTwoLetterFrame(frame);
    // 0x43 + 0x4E + 0x24 + 0x80 + 0x3F + 0xFF = 0x273
    EXPECT_EQ(frame[3], 0x02);
    EXPECT_EQ(frame[4], 0x73);
    frames::SealTwoLetterFrame(frame);  // sealing again ignores the old sum
    EXPECT_EQ(frame[4], 0x73);

    Bytes longBuffer = frames::TwoLetterFrame("P0", 20, 56);
    longBuffer[30] = 0x77;  // beyond L = 20: not summed
    frames::SealTwoLetterFrame(longBuffer);
    EXPECT_EQ(wire::GetU16BE(longBuffer, 3), 0x50 + 0x30 + 0x14);
}

TEST(AaFrame, CodeAndParameterThenZeros) {
    EXPECT_EQ(frames::AaFrame(40, 0x06, 7), Zeros({0xAA, 0x06, 0x07}, 40));
    EXPECT_EQ(frames::AaFrame(79, 0x40, 9), Zeros({0xAA, 0x40, 0x09}, 79));
}

TEST(TextCommand, ZeroFilledAndNeverCut) {
    EXPECT_EQ(frames::TextCommand("*idn\n", 6), (Bytes{0x2A, 0x69, 0x64, 0x6E, 0x0A, 0x00}));
    const std::string fits(49, 'x');
    ASSERT_TRUE(frames::TextCommand(fits, 50).has_value());
    EXPECT_EQ(frames::TextCommand(fits, 50)->back(), 0) << "room for the terminating NUL";
    EXPECT_FALSE(frames::TextCommand(std::string(50, 'x'), 50).has_value());
    EXPECT_FALSE(frames::TextCommand(std::string(200, 'x'), 50).has_value());
}

TEST(WireNumbers, ByteOrders) {
    Bytes b(8, 0);
    wire::PutF32LE(b, 0, 1.0f);
    wire::PutF32BE(b, 4, 1.0f);
    EXPECT_EQ(b, (Bytes{0x00, 0x00, 0x80, 0x3F, 0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(wire::GetF32LE(b, 0), 1.0f);
    EXPECT_EQ(wire::GetF32BE(b, 4), 1.0f);

    const Bytes minusThirty{0x00, 0x00, 0xF0, 0xC1};  // -30.0f little-endian
    EXPECT_EQ(wire::GetF32LE(minusThirty, 0), -30.0f);

    Bytes u(4, 0);
    wire::PutU16LE(u, 0, 0x07FE);
    wire::PutU16BE(u, 2, 0x07FE);
    EXPECT_EQ(u, (Bytes{0xFE, 0x07, 0x07, 0xFE}));
    EXPECT_EQ(wire::GetU16LE(u, 0), 0x07FE);
    EXPECT_EQ(wire::GetU16BE(u, 2), 0x07FE);
}

TEST(WireNumbers, OutOfRangeIsHarmless) {
    Bytes b{1, 2, 3};
    EXPECT_EQ(wire::GetU16LE(b, 2), 0);
    EXPECT_EQ(wire::GetF32LE(b, 0), 0.0f);
    EXPECT_EQ(wire::GetF32LE(b, std::numeric_limits<std::size_t>::max()), 0.0f);
    wire::PutF32LE(b, 1, 5.0f);
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
}

TEST(WireText, FormatFixed2LikePrintf) {
    const std::pair<double, const char*> cases[] = {
        {0.257, "0.26"},
        {-40.0, "-40.00"},
        {10.0, "10.00"},
        {-0.001, "-0.00"},
        {1.005, "1.00"},  // the double just below 1.005 rounds down, as printf does
        {-12.345678, "-12.35"},
        {1e6, "1000000.00"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(wire::FormatFixed2(value), text) << value;
}

TEST(WireText, ParseDecimalPrefix) {
    const std::pair<const char*, double> cases[] = {
        {"0.257\n", 0.257}, {"  -12.5abc", -12.5}, {"+3", 3.0},
        {"1e2x", 100.0},    {".5", 0.5},           {"", 0.0},
        {" ", 0.0},         {"abc", 0.0},          {"-", 0.0},
        {"--5", 0.0},       {"-10.00,", -10.0},    {"\t7", 7.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(wire::ParseDecimalPrefix(text), value) << text;
}

TEST(WireText, CommaLocaleChangesNothing) {
    tarvex::test::CommaLocale german;
    ASSERT_TRUE(german.Active()) << "could not switch to a comma-decimal locale";
    EXPECT_EQ(wire::FormatFixed2(-12.5), "-12.50");
    EXPECT_DOUBLE_EQ(wire::ParseDecimalPrefix("-12.5"), -12.5);
    EXPECT_DOUBLE_EQ(wire::ParseDecimalPrefix("-12,5"), -12.0);
}

TEST(WireText, ReplyLines) {
    const Bytes reply{'0', '.', '2', '5', '\n', 'x', 0, 0};
    EXPECT_TRUE(wire::HasLineFeed(reply));
    EXPECT_EQ(wire::ReplyLine(reply), "0.25");
    const Bytes noLineFeed{'o', 'k', 0, '\n'};  // text ends at the first NUL
    EXPECT_FALSE(wire::HasLineFeed(noLineFeed));
    EXPECT_EQ(wire::ReplyLine(noLineFeed), "");
    EXPECT_EQ(wire::ReplyLine(Bytes{'\n', 0}), "");
    EXPECT_TRUE(wire::StartsWith(Bytes{'o', 'k', '\n'}, "ok"));
    EXPECT_FALSE(wire::StartsWith(Bytes{'o', 'x'}, "ok"));
    EXPECT_FALSE(wire::StartsWith(Bytes{'o'}, "ok"));
}

}  // namespace

namespace {

TEST(TwoLetterFrame, SealingABufferTooShortForACheckSumTouchesNothing) {
    tarvex::wire::Bytes frame{'T', 'N', 3};
    tarvex::frames::SealTwoLetterFrame(frame);
    EXPECT_EQ(frame, (tarvex::wire::Bytes{'T', 'N', 3}));
}

// What an operator may type as a value for the meter: plain decimals only, within float range.
TEST(TypedValue, OnlyPlainDecimalsWithinFloatRange) {
    static const std::string kBeyondDouble = "-" + std::string(310, '9') + ".5";
    struct Case {
        const char* typed;
        std::optional<std::string> sent;
        float value;
    };
    const Case cases[] = {
        {"1.5", "1.5", 1.5f},
        {"  -0.75\t", "-0.75", -0.75f},
        {"+2", "+2", 2.0f},
        {".5", ".5", 0.5f},
        {"3.", "3.", 3.0f},
        {"", std::nullopt, 0},
        {"   ", std::nullopt, 0},
        {"abc", std::nullopt, 0},
        {"1e3", std::nullopt, 0},
        {"1e39", std::nullopt, 0},
        {"nan", std::nullopt, 0},
        {"inf", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {".", std::nullopt, 0},
        {"1.2.3", std::nullopt, 0},
        {"1,5", std::nullopt, 0},
        {"2dB", std::nullopt, 0},
        {"1 2", std::nullopt, 0},
        {"340282346638528859811704183484516925440", "340282346638528859811704183484516925440",
         3.40282347e38f},
        {"340282356779733661637539395458142568448", std::nullopt, 0},  // beyond the largest float
        {kBeyondDouble.c_str(), std::nullopt, 0},                      // once read as 0
    };
    for (const Case& c : cases) {
        const auto parsed = tarvex::wire::ParseTypedValue(c.typed);
        ASSERT_EQ(parsed.has_value(), c.sent.has_value()) << c.typed;
        if (!parsed) continue;
        EXPECT_EQ(parsed->text, *c.sent);
        EXPECT_FLOAT_EQ(parsed->value, c.value);
    }
}

// A text reply's number: anything that does not begin with a number (an empty line included), or
// a number a float cannot hold, is a bad reply.
TEST(ReplyNumber, NumbersAndBadReplies) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0.257", 0.257}, {"", {}},      {"  ", {}},     {"-1.005junk", -1.005},
        {"  2", 2.0},     {".5", 0.5},   {"1e2", 100.0}, {"0.25\r", 0.25},
        {"XX257", {}},    {"error", {}}, {"1e999", {}},  {"nan", {}},
        {"inf", {}},      {"-", {}},     {"1e39", {}},   {"+-1", {}},
    };
    for (const auto& [line, number] : cases) {
        const auto parsed = tarvex::wire::ParseReplyNumber(line);
        ASSERT_EQ(parsed.has_value(), number.has_value()) << line;
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *number) << line;
        }
    }
}

// Typed text for the meter: one byte per character, and nothing that could end or split a
// command; a text that cannot be so is refused whole, never changed.
TEST(WireText, MeterTextKeepsCommandsWholeOrRefuses) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Pon 1", "Pon 1"},
        {"1\xC2\xBD", "1\xBD"},  // U+00BD fits one byte
        {"", ""},
        {"\xE2\x82\xAC", std::nullopt},      // U+20AC does not
        {"\xC4\x8A", std::nullopt},          // U+010A, whose low byte is a line feed
        {"\xC5\x9D\xC5\x9B", std::nullopt},  // U+015D, U+015B: low bytes ']' and '['
        {"a[b", std::nullopt},
        {"a]b", std::nullopt},
        {"x\ny", std::nullopt},
        {"\t", std::nullopt},
        {"\x7F", std::nullopt},
        {"\xC2\x85", std::nullopt},          // U+0085, a control character
        {"\xF0\x9F\x98\x80", std::nullopt},  // beyond the basic plane
    };
    for (const auto& [typed, sent] : cases) {
        EXPECT_EQ(tarvex::wire::MeterTextOf(typed), sent) << typed;
    }
}

// Rows and records are named as the grid numbers them, consecutive ones as a run.
TEST(Wire, NumberedRunsJoinConsecutiveNumbers) {
    const std::pair<std::vector<int>, const char*> cases[] = {
        {{}, ""},
        {{0}, "1"},
        {{0, 1, 2, 3, 6}, "1-4, 7"},
        {{2, 6}, "3, 7"},
        {{4, 8, 9, 10, 11}, "5, 9-12"},
        {{0, 2, 3}, "1, 3-4"},
    };
    for (const auto& [numbers, text] : cases) EXPECT_EQ(tarvex::wire::NumberedRuns(numbers), text);
}

}  // namespace
