// The stand-in's answers, checked against replies written out by hand, and its robustness.
#include "sim/meterbrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace tarvex::sim;

// The listed bytes become the front of the request and zeros fill the rest. A start longer than
// `size` would be cut off, so each caller passes the full frame length.
Bytes Padded(std::initializer_list<std::uint8_t> start, std::size_t size) {
    Bytes bytes(start);
    bytes.resize(size, 0);
    return bytes;
}

// The command goes first and zeros pad it up to `size`. A command longer than `size` would lose
// its tail, and with it the line feed that completes it.
Bytes Text(const std::string& text, std::size_t size) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

// Joins four bytes, low byte first, into a bit pattern and copies that into a float: 00 00 00 3F
// gives 0x3F000000, which is 0.5. The fourth byte is widened before its shift because a value of
// 0x80 or more, shifted 24 bits as an int, would run into the sign bit. Four bytes must exist from
// `at` on.
float F32LE(const Bytes& b, std::size_t at) {
    const std::uint32_t raw =
        b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
    float value;
    std::memcpy(&value, &raw, 4);
    return value;
}

// Gives silence a text of its own, so a comparison can tell a missing reply from an empty one and
// a failure message shows which it was.
std::string AsText(const std::optional<Bytes>& reply) {
    return reply ? std::string(reply->begin(), reply->end()) : "<silence>";
}

// Brains built here for the same model and record count get the same arguments, so a test can use
// a fresh one as the picture of unchanged data.
MeterBrain Brain(Model model, Family family, int records = 12) {
    return MeterBrain(model, family, MakeMeterData(model, records, 1));
}

TEST(MeterBrain, ProbesAreAnsweredOnlyByTheirMeter) {
    struct Case {
        const char* name;
        Model model;
        Family family;
        Bytes request;
        bool answered;
    };
    const Bytes aa40 = Padded({0xAA, 0x20, 0x00, 0x08, 0x02, 0x01}, 40);
    const Bytes aa79 = Padded({0xAA, 0xAA}, 79);
    // The check sum is right: 54 + 4E + 03 = A5 in hex. Where this probe meets silence, the cause
    // is the meter's family and not a damaged frame.
    const Bytes tn{0x54, 0x4E, 0x03, 0x00, 0xA5, 0, 0, 0, 0};
    const Bytes idn = Text("*idn\n", 6);
    const Case cases[] = {
        {"RQ7A AA40", Model::RQ7A, Family::AaFrames, aa40, true},
        {"RQ7A AA79", Model::RQ7A, Family::AaFrames, aa79, false},
        {"RV7B AA79", Model::RV7B, Family::AaFrames, aa79, true},
        {"RV7B TN", Model::RV7B, Family::AaFrames, tn, false},
        {"RQ8A frames TN", Model::RQ8A, Family::TwoLetterFrames, tn, true},
        {"RQ8A frames *idn", Model::RQ8A, Family::TwoLetterFrames, idn, false},
        {"RQ8C text TN", Model::RQ8C, Family::Text, tn, false},
        {"RQ8C text *idn", Model::RQ8C, Family::Text, idn, true},
    };
    for (const Case& c : cases) {
        MeterBrain brain = Brain(c.model, c.family);
        const Answer answer = brain.Respond(c.request);
        // Both parts must hold: a reply filed under another kind does not count as an answer to
        // the probe.
        EXPECT_EQ(answer.reply.has_value() && answer.kind == "probe", c.answered) << c.name;
    }
    MeterBrain rq7a = Brain(Model::RQ7A, Family::AaFrames);
    const Bytes reply = *rq7a.Respond(aa40).reply;
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[1], 0x20);
    // The request carries 01 in byte 5 and starts with the same two bytes as the reply, so this
    // byte shows that the reply is not the request echoed back.
    EXPECT_NE(reply[5], 0x01);
    // The text family answers *idn on an RQ8A too, although the same model in its frame family
    // stayed silent above.
    EXPECT_EQ(AsText(Brain(Model::RQ8A, Family::Text).Respond(idn).reply).substr(0, 2), "Pr");
}

TEST(MeterBrain, TwoLetterFrameWithABadCheckSumIsIgnored) {
    MeterBrain brain = Brain(Model::RQ8A, Family::TwoLetterFrames);
    // The letters and the length add up to the fifth byte: 53 + 4E + 14 = B5 in hex. The frame has
    // to be answered once in this form, so that the silence after the next change can be put down
    // to the sum alone.
    Bytes sn = Padded({0x53, 0x4E, 0x14, 0x00, 0xB5}, 20);
    EXPECT_TRUE(brain.Respond(sn).reply.has_value());
    sn[4] = 0xB6;
    EXPECT_FALSE(brain.Respond(sn).reply.has_value());
}

// The steps share one brain and build on each other: each write must still be in force when the
// next read or the reset comes, so their order matters.
TEST(MeterBrain, TextFactorsReadSetAndReset) {
    MeterBrain brain = Brain(Model::RQ8C, Family::Text);
    EXPECT_EQ(AsText(brain.Respond(Text("get wave[CW1310] offset\n", 50)).reply), "0.257\n");
    EXPECT_EQ(AsText(brain.Respond(Text("cal wave[CW1310] offset[1.5]\n", 50)).reply), "ok\n");
    EXPECT_EQ(AsText(brain.Respond(Text("get wave[CW1310] offset\n", 50)).reply), "1.500\n");
    // Empty brackets are a valid write and store zero; they are not refused as a missing number.
    EXPECT_EQ(AsText(brain.Respond(Text("cal wave[BU1270] offset[]\n", 50)).reply), "ok\n");
    EXPECT_EQ(brain.Data().factors.at("BU1270"), 0.0f);
    EXPECT_EQ(AsText(brain.Respond(Text("get wave[XX1310] offset\n", 50)).reply), "error\n");
    EXPECT_EQ(AsText(brain.Respond(Text("set cal reset\n", 36)).reply), "ok\n");
    // CW1310 was 1.5 and BU1270 was 0 before the reset, so comparing the whole map shows that both
    // writes are undone.
    EXPECT_EQ(brain.Data().factors, DefaultFactors());
    EXPECT_FALSE(brain.Respond(Text("get wave[CW1310] offset", 50)).reply.has_value())
        << "a command without its line feed is not complete";
}

TEST(MeterBrain, FrameFactorsCarryTheFourKeysInTheirOffsets) {
    MeterBrain brain = Brain(Model::RQ8A, Family::TwoLetterFrames);
    const Bytes reply = *brain.Respond(Padded({0x4F, 0x4E, 0x14, 0x00, 0xB1}, 20)).reply;
    // A 20-byte head and four floats of 4 bytes make 36. Stopping here on another size keeps the
    // reads below, which reach byte 35, inside the reply.
    ASSERT_EQ(reply.size(), 36u);
    EXPECT_EQ(reply[0], 'O');
    EXPECT_EQ(reply[1], 'N');
    EXPECT_EQ(F32LE(reply, 20), 0.5f);    // BU1310
    EXPECT_EQ(F32LE(reply, 24), -0.31f);  // CW1490
    EXPECT_EQ(F32LE(reply, 28), 1.5f);    // CW1550
    EXPECT_EQ(F32LE(reply, 32), 0.257f);  // CW1310
}

TEST(MeterBrain, RecordCountsPerWireForm) {
    MeterBrain rq7a = Brain(Model::RQ7A, Family::AaFrames, 7);
    // The address goes low byte first, so FE 07 means 0x07FE, or 2046. The two bytes asked for
    // there end just before 2048, where the record slots begin. The count comes back from byte 8
    // on, low byte first.
    const Bytes count7a = *rq7a.Respond(Padded({0xAA, 0x20, 0xFE, 0x07, 0x02}, 40)).reply;
    EXPECT_EQ(count7a[8] | count7a[9] << 8, 7);

    // A count above 255 needs both bytes: 300 is 0x012C, so byte 5 must be 01 and byte 6 must be
    // 2C. Here the high byte comes first, unlike in the other two frame replies, and a swapped
    // order would show.
    MeterBrain rv7b = Brain(Model::RV7B, Family::AaFrames, 300);
    const Bytes countV = *rv7b.Respond(Padded({0xAA, 0x50}, 79)).reply;
    EXPECT_EQ(countV[5] << 8 | countV[6], 300);

    MeterBrain frames = Brain(Model::RQ8A, Family::TwoLetterFrames, 5);
    const Bytes countF = *frames.Respond(Padded({0x53, 0x4E, 0x14, 0x00, 0xB5}, 20)).reply;
    EXPECT_EQ(countF[20] | countF[21] << 8, 5);

    MeterBrain text = Brain(Model::RQ8A, Family::Text, 3);
    EXPECT_EQ(AsText(text.Respond(Text("get history\n", 120)).reply), "3.\r\n");
    // Entry 4 lies past the three records, and the text family says so with an error instead of
    // staying silent.
    EXPECT_EQ(AsText(text.Respond(Text("get history[4]\n", 120)).reply), "error\n");
}

TEST(MeterBrain, Rq7aIndexPointsAtTheSlotsHoldingEachRecord) {
    MeterBrain brain = Brain(Model::RQ7A, Family::AaFrames, 12);
    // Turns the index around: the position of an entry is a slot number and its value is a record
    // number. A record left at -1 was not found in the index.
    std::vector<int> slotOf(12, -1);
    // Each block gives 30 bytes, or 15 two-byte entries, so 60 blocks cover 900 slots. The last
    // address, 1770, no longer fits in one byte, which is why both address bytes are sent.
    for (int block = 0; block < 60; ++block) {
        const std::uint16_t address = static_cast<std::uint16_t>(30 * block);
        const Bytes reply = *brain
                                 .Respond(Padded({0xAA, 0x23, static_cast<std::uint8_t>(address),
                                                  static_cast<std::uint8_t>(address >> 8), 0x02},
                                                 40))
                                 .reply;
        ASSERT_EQ(reply[1], 0x23);
        for (int i = 0; i < 15; ++i) {
            const int entry = reply[8 + 2 * i] | reply[9 + 2 * i] << 8;
            // Values of 12 and above name none of the twelve records and would write past the end
            // of `slotOf`.
            if (entry < 12) slotOf[entry] = block * 15 + i;
        }
    }
    for (int record = 0; record < 12; ++record) {
        ASSERT_GE(slotOf[record], 0) << record;
        // Slots are 32 bytes long and start at 2048. Slot 5, for example, is at 2208, or 0x08A0,
        // and goes out as A0 08. In the reply the slot's contents follow an 8-byte head, hence the
        // 8 in each offset below.
        const int address = 2048 + 32 * slotOf[record];
        const Bytes slot = *brain
                                .Respond(Padded({0xAA, 0x20, static_cast<std::uint8_t>(address),
                                                 static_cast<std::uint8_t>(address >> 8), 0x20},
                                                40))
                                .reply;
        const SlotRecord& expected = brain.Data().slotRecords[record];
        EXPECT_EQ(F32LE(slot, 8), expected.milliwatts[0]) << record;
        EXPECT_EQ(slot[8 + 24], expected.unit) << record;
        EXPECT_EQ(slot[8 + 29], expected.pulse) << record;
    }
    // If record n sat in slot n, a reader that ignored the index would get the right records as
    // well. The data has to be out of order for the index to matter.
    EXPECT_NE(slotOf, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "slots in order";
}

TEST(MeterBrain, ThresholdWritesAreReadBack) {
    // Text family: values and name.
    MeterBrain text = Brain(Model::RQ8A, Family::Text);
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[1] 1310\n", 40)).reply),
              "-9.00,-19.00,-29.00\n");
    EXPECT_EQ(
        AsText(text.Respond(Text("set threshold[1] 1310[-10.00,-20.00,-30.00]\n", 120)).reply),
        "ok\n");
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[1] 1310\n", 40)).reply),
              "-10.00,-20.00,-30.00\n");
    // Ten is the highest threshold number accepted; eleven gets an error below.
    EXPECT_EQ(AsText(text.Respond(Text("set threshold[10] name[Lab]\n", 120)).reply), "ok\n");
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[10] name\n", 40)).reply), "Lab\n");
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[11] name\n", 40)).reply), "error\n");
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[1] 1270\n", 40)).reply), "error\n")
        << "not an RQ8A wavelength";

    // RQ7A AA frames: linear power, Fail/Warn/Pass inside a group.
    MeterBrain rq7a = Brain(Model::RQ7A, Family::AaFrames);
    // Byte 2 picks the threshold, and nine floats from byte 4 on fill the 40-byte frame exactly: 4
    // + 9 * 4 = 40.
    Bytes write = Padded({0xAA, 0x07, 0x04}, 40);
    for (int i = 0; i < 9; ++i) {
        const float linear = 0.001f;  // -30 dBm
        std::memcpy(&write[4 + 4 * i], &linear, 4);
    }
    ASSERT_TRUE(rq7a.Respond(write).reply.has_value());
    // The frame carries linear power but the brain keeps dBm: 10 * log10(0.001) = -30. The
    // conversion runs again in the other direction for the read, so both checks allow a small
    // rounding error.
    EXPECT_NEAR(rq7a.Data().thresholds[4].dbm[1][0], -30.0f, 1e-4);
    const Bytes read = *rq7a.Respond(Padded({0xAA, 0x06, 0x04}, 40)).reply;
    EXPECT_NEAR(F32LE(read, 4), 0.001f, 1e-9);
}

// Requests outside what the meter reads: memory it does not read out and a write frame too short
// for its nine values get no answer; a name may hold brackets.
TEST(MeterBrain, RequestsBeyondTheMetersOwnAreNotAnsweredAsIfTheyWere) {
    MeterBrain rq7a = Brain(Model::RQ7A, Family::AaFrames);
    // 0x0901 is 2305, which is 257 bytes past the first slot. That is eight whole slots and one
    // byte, so the address falls inside slot 8 and not on its start.
    EXPECT_EQ(AsText(rq7a.Respond(Padded({0xAA, 0x20, 0x01, 0x09, 0x20}, 40)).reply), "<silence>")
        << "address 0901 is neither the count nor a slot";
    EXPECT_TRUE(rq7a.Respond(Padded({0xAA, 0x20, 0x00, 0x08, 0x20}, 40)).reply.has_value())
        << "slot 0";

    MeterBrain frames = Brain(Model::RQ8A, Family::TwoLetterFrames);
    const Bytes shortWrite{0x57, 0x30, 0x05, 0x00, 0x8C};  // "W0", length 5, its check sum
    EXPECT_EQ(AsText(frames.Respond(shortWrite).reply), "<silence>");
    // A fresh brain supplies the name as it was before the request, so this shows that the refused
    // write left the stored threshold alone.
    EXPECT_EQ(frames.Data().thresholds[0].name, Brain(Model::RQ8A, Family::TwoLetterFrames)
                                                    .Data()
                                                    .thresholds[0]
                                                    .name);

    MeterBrain text = Brain(Model::RQ8A, Family::Text);
    // The name runs to the last closing bracket. Ending at the first one would store "Rack [2"
    // instead.
    EXPECT_EQ(AsText(text.Respond(Text("set threshold[3] name[Rack [2]]\n", 120)).reply), "ok\n");
    EXPECT_EQ(AsText(text.Respond(Text("get threshold[3] name\n", 40)).reply), "Rack [2]\n");
    // The line feed makes the command complete, so the missing bracket earns an error and not
    // silence.
    EXPECT_EQ(AsText(text.Respond(Text("set threshold[3] name[Rack\n", 120)).reply), "error\n");
}

// Whatever arrives, the stand-in answers or stays silent; it never crashes (the sanitizer build
// runs this too).
TEST(MeterBrain, RandomBurstsNeverBreakIt) {
    // A fixed seed gives the same bursts on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    const std::vector<std::pair<Model, Family>> meters{{Model::RQ7A, Family::AaFrames},
                                                       {Model::RV7B, Family::AaFrames},
                                                       {Model::RQ8A, Family::TwoLetterFrames},
                                                       {Model::RQ8C, Family::Text},
                                                       {Model::RQ8A, Family::Text},
                                                       {Model::RQ8C, Family::TwoLetterFrames}};
    const std::vector<Bytes> seeds{
        Padded({0xAA, 0x20, 0xFE, 0x07, 0x02}, 40),  Padded({0xAA, 0x51, 0x00, 0x02}, 79),
        Padded({0x53, 0x4E, 0x14, 0x00, 0xB5}, 20),  Text("get threshold[1] name\n", 40),
        Text("set threshold[2] 1310[1,2,3]\n", 120), Text("cal wave[CW1310] offset[1]\n", 50)};
    for (const auto& [model, family] : meters) {
        // One brain takes all 3000 bursts, so whatever an accepted write changes stays in place
        // for the bursts after it.
        MeterBrain brain = Brain(model, family);
        for (int i = 0; i < 3000; ++i) {
            Bytes burst;
            if (i % 2 == 0) {
                // Lengths run from 0 to 129, which takes in the empty burst and bursts longer than
                // the longest seed.
                burst.resize(rng() % 130);
                for (auto& b : burst) b = static_cast<std::uint8_t>(rng());
            } else {
                // Changing one to four bytes of a valid request keeps most of its form, so it can
                // get past checks that pure noise fails early. The seeds come from all three
                // families, so each meter also gets requests meant for another.
                burst = seeds[rng() % seeds.size()];
                for (int flips = 1 + rng() % 4; flips > 0; --flips) {
                    burst[rng() % burst.size()] = static_cast<std::uint8_t>(rng());
                }
            }
            const Answer answer = brain.Respond(burst);
            if (answer.reply) {
                EXPECT_LE(answer.reply->size(), 120u);
            }
        }
    }
}

}  // namespace
