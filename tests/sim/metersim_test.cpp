// The stand-in on its pseudo-terminal: request bursts, the line rate, and every injected fault,
// seen through the program's own link.
#include "sim/metersim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/vantrelcomm.h"
#include "meter/wire.h"

namespace {

using namespace tarvex::sim;
namespace frames = tarvex::frames;

const Bytes kFactorRequest = frames::SealedTwoLetterFrame("ON", 20, 20);  // 36-byte "ON" reply

// Sends `request` and reads once after `settleMs` of link time; nothing on a failed send.
std::optional<Bytes> Exchange(CVantrelComm& comm, const Bytes& request, int settleMs) {
    // A failed send, such as one that meets silence, ends here, so an empty optional means that no
    // reply began. A reply that began but is incomplete comes back as a short one.
    if (!comm.SendAndWait(request)) return std::nullopt;
    tarvex::Pause(settleMs);
    Bytes reply(120, 0);
    // The read fills the 120-byte buffer first, then the buffer is cut to the count it returned.
    // There is just one read: bytes that arrive later are not waited for, which is how the tests
    // see partial replies.
    reply.resize(static_cast<std::size_t>(comm.ReadBytes(reply, 200)));
    return reply;
}

// The record count and the value after it match those the brain tests use, so the simulated meter
// is set up the same way in each test.
SimOptions Options(Model model, Family family, bool lineRate, std::vector<Fault> faults = {}) {
    return {model, family, 12, 1, lineRate, std::move(faults)};
}

TEST(MeterSim, RecordsEachRequestBurstWithItsKind) {
    MeterSim meter(Options(Model::RQ8A, Family::TwoLetterFrames, false));
    CVantrelComm comm;
    ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
    // Taken after the port is open and before the first send, so the first recorded time cannot be
    // earlier than this.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(Exchange(comm, kFactorRequest, 50));
    ASSERT_TRUE(Exchange(comm, frames::SealedTwoLetterFrame("SN", 20, 20), 50));
    const auto requests = meter.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes, kFactorRequest);
    EXPECT_EQ(requests[0].kind, "factor-get");
    EXPECT_EQ(requests[1].kind, "count");
    EXPECT_GE(requests[0].time, before);
    EXPECT_LT(requests[0].time, requests[1].time);
    meter.ClearRequests();
    EXPECT_TRUE(meter.Requests().empty());
}

// At 9600 baud (11 bits a byte with two stop bits) 79 bytes take 90 ms: read 10 ms after the
// first byte the reply is still coming, after 200 ms it is complete.
TEST(MeterSim, LineRateFollowsTheProgramsBaudRate) {
    MeterSim meter(Options(Model::RV7B, Family::AaFrames, true));
    CVantrelComm comm;
    ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
    const Bytes count = frames::AaFrame(79, 0x50, 0);
    // With no settle time the read comes while the reply is still on the line. The pause scale is
    // left alone in this test, because the limits below depend on real transmission time.
    const auto early = Exchange(comm, count, 0);
    ASSERT_TRUE(early.has_value());
    EXPECT_GT(early->size(), 0u);
    EXPECT_LT(early->size(), 79u);
    // Without this wait the tail of the first reply could run into the second. The exact 79 bytes
    // expected below also show that nothing left over from the first reply is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // let the rest of it arrive
    const auto settled = Exchange(comm, count, 200);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->size(), 79u);
}

TEST(MeterSim, FaultsChangeTheReplyAsNamed) {
    // The scale stays in force after the test body, which is why it is set back to 1.0 at the end.
    tarvex::SetPauseScaleForTests(0.1);
    struct Case {
        const char* name;
        Family family;
        Bytes request;
        Fault fault;
        // Takes the optional itself and not the bytes, because silence is the expected result in
        // one of the cases.
        std::function<void(const std::optional<Bytes>&)> check;
    };
    const Bytes textRequest = *frames::TextCommand("get wave[CW1310] offset\n", 50);
    // The fields of a fault are its kind, the request kind it is aimed at, the number of exchanges
    // to let pass first, and the bytes to send instead. An empty request kind matches the requests
    // here, whatever their kind. "other kind untouched" aims at "count" while a factor request is
    // sent, and "not yet" lets one exchange pass, so both get the full 36 bytes.
    const Case cases[] = {
        {"silence",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::Silence, "", 0, {}},
         [](const auto& r) { EXPECT_FALSE(r.has_value()); }},
        {"wrong lead",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::WrongLead, "", 0, {}},
         [](const auto& r) {
             // The test for a reply comes first, so a silent meter fails the check here without
             // the empty optional being read.
             ASSERT_TRUE(r && r->size() == 36u);
             EXPECT_EQ((*r)[0], 'X');
             EXPECT_EQ((*r)[1], 'X');
         }},
        {"no line feed",
         Family::Text,
         textRequest,
         {FaultKind::NoLineFeed, "", 0, {}},
         [](const auto& r) { EXPECT_EQ(std::string(r->begin(), r->end()), "0.257"); }},
        {"truncate",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::Truncate, "", 0, {}},
         [](const auto& r) { EXPECT_EQ(r->size(), 18u); }},
        {"slow drip",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::SlowDrip, "", 0, {}},
         [](const auto& r) {
             ASSERT_TRUE(r.has_value());
             EXPECT_LT(r->size(), 36u) << "a dripping reply is not in by the settle time";
         }},
        {"garbage",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::Garbage, "", 0, {}},
         [](const auto& r) {
             ASSERT_TRUE(r && r->size() == 36u);
             // Random bytes may match one of the two letters by chance, so the check refuses just
             // the pair together.
             EXPECT_FALSE((*r)[0] == 'O' && (*r)[1] == 'N');
         }},
        {"replace",
         Family::Text,
         textRequest,
         {FaultKind::Replace, "", 0, {'o', 'x', '\n'}},
         [](const auto& r) { EXPECT_EQ(std::string(r->begin(), r->end()), "ox\n"); }},
        {"other kind untouched",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::Silence, "count", 0, {}},
         [](const auto& r) { EXPECT_EQ(r->size(), 36u); }},
        {"not yet",
         Family::TwoLetterFrames,
         kFactorRequest,
         {FaultKind::Silence, "", 1, {}},
         [](const auto& r) { EXPECT_EQ(r->size(), 36u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own meter, so the count of exchanges starts again and no fault
        // carries over to the next case.
        MeterSim meter(Options(Model::RQ8C, c.family, false, {c.fault}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        c.check(Exchange(comm, c.request, 200));
    }
    tarvex::SetPauseScaleForTests(1.0);
}

// Meters slower than the line: a reply that pauses midway, a late first byte, and a meter that
// does not hear a request coming too soon after its last reply.
TEST(MeterSim, SlowerMetersTakeTheirTime) {
    using Clock = std::chrono::steady_clock;
    tarvex::SetPauseScaleForTests(0.1);  // a request not heard is given up after 500 ms
    const auto faultOf = [](FaultKind kind, int pauseMs) {
        Fault fault{kind, "", 0, {}};
        fault.pauseMs = pauseMs;
        return fault;
    };
    {
        MeterSim meter(Options(Model::RQ8C, Family::TwoLetterFrames, false,
                               {faultOf(FaultKind::PauseMid, 300)}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        const auto first = Exchange(comm, kFactorRequest, 100);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->size(), 18u) << "the first half, then the pause";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Bytes rest(120, 0);
        EXPECT_EQ(comm.ReadBytes(rest, 200), 18) << "the second half after it";
    }
    {
        MeterSim meter(Options(Model::RQ8C, Family::TwoLetterFrames, false,
                               {faultOf(FaultKind::SlowStart, 250)}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        const auto sent = Clock::now();
        const auto reply = Exchange(comm, kFactorRequest, 50);
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->size(), 36u);
    }
    // A request not heard moves nothing in the meter: "DN" then gives the record it would have.
    const Bytes nextRecord = tarvex::frames::SealedTwoLetterFrame("DN", 20, 20);
    std::vector<Bytes> sound;
    {
        MeterSim meter(Options(Model::RQ8C, Family::TwoLetterFrames, false, {}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        for (int i = 0; i < 2; ++i)
            sound.push_back(Exchange(comm, nextRecord, 50).value_or(Bytes{}));
    }
    ASSERT_NE(sound[0], sound[1]);
    MeterSim meter(
        Options(Model::RQ8C, Family::TwoLetterFrames, false, {faultOf(FaultKind::Rest, 300)}));
    CVantrelComm comm;
    ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
    EXPECT_EQ(Exchange(comm, nextRecord, 50), std::optional(sound[0]));
    EXPECT_FALSE(Exchange(comm, nextRecord, 50).has_value()) << "too soon: not heard";
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(Exchange(comm, nextRecord, 50), std::optional(sound[1]));
    tarvex::SetPauseScaleForTests(1.0);
}

// Damage on the line, from the second exchange on: the reply to the first of two identical
// requests is the undamaged one the second is measured against.
TEST(MeterSim, LineDamageChangesTheReplyBytesAsNamed) {
    tarvex::SetPauseScaleForTests(0.1);
    using Damage = std::function<Bytes(Bytes)>;  // the undamaged reply as it should arrive
    // Returns a function that expects one bit changed at `at`. The position is captured by value
    // because the returned function is used after this call has ended. Flipping 0x40 turns '0'
    // into 'p', and a line feed into 'J'.
    const auto flipped = [](std::size_t at) -> Damage {
        return [at](Bytes reply) {
            reply[at] ^= 0x40;
            return reply;
        };
    };
    const auto lost = [](std::size_t at) -> Damage {
        return [at](Bytes reply) {
            reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(at));
            return reply;
        };
    };
    const Damage unchanged = [](Bytes reply) { return reply; };
    // The sum the program itself takes over the frame, plus one, high byte first.
    const Damage sumPlusOne = [](Bytes reply) {
        // The sum is taken on a copy, so that the reply itself changes in bytes 3 and 4 alone.
        // Adding one to the joined value lets a carry reach the high byte: 00 FF becomes 01 00.
        Bytes sealed = reply;
        frames::SealTwoLetterFrame(sealed);
        const unsigned sum = (static_cast<unsigned>(sealed[3]) << 8 | sealed[4]) + 1;
        reply[3] = static_cast<std::uint8_t>(sum >> 8 & 0xFF);
        reply[4] = static_cast<std::uint8_t>(sum & 0xFF);
        return reply;
    };
    // The 1 lets the first exchange pass undamaged, which gives each case its reference reply.
    // `at` is set by name, as it is not among the four fields in the braces.
    const auto damage = [](FaultKind kind, std::size_t at = 0, const char* request = "") {
        Fault fault{kind, request, 1, {}};
        fault.at = at;
        return fault;
    };
    struct Case {
        const char* name;
        Model model;
        Family family;
        Bytes request;
        // Checked on the reference reply, so the positions in the table keep their meaning: for
        // the six bytes of "0.257\n", 5 is the last byte and 6 is past the end.
        std::size_t undamagedSize;
        Fault fault;
        Damage expected;
    };
    const Bytes textRequest = *frames::TextCommand("get wave[CW1310] offset\n", 50);  // "0.257\n"
    const Bytes aaCount = frames::AaFrame(79, 0x50, 0);
    constexpr auto kFrames = Family::TwoLetterFrames;
    constexpr auto kText = Family::Text;
    constexpr auto kAa = Family::AaFrames;
    // Byte 23 is the last of the first float, which starts at byte 20, and it holds the sign and
    // the upper exponent bits. For 0.5 it would go from 3F to 7F and make the number enormous,
    // while the frame keeps its length and letters. Faults that do not apply, such as a check sum
    // fault on text or an AA frame, must leave the reply exactly as it was.
    const Case cases[] = {
        {"flip a frame's letter", Model::RQ8C, kFrames, kFactorRequest, 36,
         damage(FaultKind::FlipBit, 0), flipped(0)},
        {"flip a float's top byte", Model::RQ8C, kFrames, kFactorRequest, 36,
         damage(FaultKind::FlipBit, 23), flipped(23)},
        {"flip a digit", Model::RQ8C, kText, textRequest, 6, damage(FaultKind::FlipBit, 0),
         flipped(0)},
        {"flip the last byte", Model::RQ8C, kText, textRequest, 6, damage(FaultKind::FlipBit, 5),
         flipped(5)},
        {"flip past the end", Model::RQ8C, kText, textRequest, 6, damage(FaultKind::FlipBit, 6),
         unchanged},
        {"flip in an AA frame", Model::RV7B, kAa, aaCount, 79, damage(FaultKind::FlipBit, 78),
         flipped(78)},
        {"flip aimed at another kind", Model::RQ8C, kFrames, kFactorRequest, 36,
         damage(FaultKind::FlipBit, 0, "count"), unchanged},
        {"lose a frame's first byte", Model::RQ8C, kFrames, kFactorRequest, 36,
         damage(FaultKind::LoseByte, 0), lost(0)},
        {"lose a middle byte", Model::RV7B, kAa, aaCount, 79, damage(FaultKind::LoseByte, 40),
         lost(40)},
        {"lose the last byte", Model::RQ8C, kText, textRequest, 6, damage(FaultKind::LoseByte, 5),
         lost(5)},
        {"lose past the end", Model::RQ8C, kText, textRequest, 6, damage(FaultKind::LoseByte, 6),
         unchanged},
        {"wrong check sum on a frame", Model::RQ8A, kFrames, kFactorRequest, 36,
         damage(FaultKind::WrongCheckSum), sumPlusOne},
        {"wrong check sum leaves an AA frame", Model::RV7B, kAa, aaCount, 79,
         damage(FaultKind::WrongCheckSum), unchanged},
        {"wrong check sum leaves text", Model::RQ8A, kText, textRequest, 6,
         damage(FaultKind::WrongCheckSum), unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterSim meter(Options(c.model, c.family, false, {c.fault}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        const auto undamaged = Exchange(comm, c.request, 200);
        ASSERT_TRUE(undamaged.has_value());
        ASSERT_EQ(undamaged->size(), c.undamagedSize);
        const auto damaged = Exchange(comm, c.request, 200);
        ASSERT_TRUE(damaged.has_value());
        // Whole replies are compared, so a change to any byte other than the named one fails as
        // well. With byte 40 lost, for example, the 79-byte reply must arrive as the same 78
        // remaining bytes.
        EXPECT_EQ(*damaged, c.expected(*undamaged));
    }
    tarvex::SetPauseScaleForTests(1.0);
}

// A fault from the Nth exchange on, or from the Nth to the Mth only (a meter that falters once).
TEST(MeterSim, FaultFromTheNthExchangeOn) {
    tarvex::SetPauseScaleForTests(0.1);
    Fault once{FaultKind::Silence, "", 1, {}};
    once.lastExchange = 1;
    struct Case {
        Fault fault;
        std::vector<bool> answered;  // exchanges 0-4
    };
    const Case cases[] = {
        {{FaultKind::Silence, "", 2, {}}, {true, true, false, false, false}},
        {once, {true, false, true, true, true}},
    };
    for (const Case& c : cases) {
        MeterSim meter(Options(Model::RQ8A, Family::TwoLetterFrames, false, {c.fault}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        std::vector<bool> answered;
        for (int i = 0; i < 5; ++i)
            answered.push_back(Exchange(comm, kFactorRequest, 50).has_value());
        EXPECT_EQ(answered, c.answered);
        meter.SetFaults({});
        EXPECT_TRUE(Exchange(comm, kFactorRequest, 50));
    }
    tarvex::SetPauseScaleForTests(1.0);
}

// The device vanishes before, during or after its reply to the second request; the port then
// reports the hang-up and its path is gone.
TEST(MeterSim, UnplugMakesThePortVanish) {
    tarvex::SetPauseScaleForTests(0.1);
    struct Case {
        FaultKind kind;
        // A range, because the hang-up can overtake bytes already sent: of the 18 in the first
        // half, the program may get any number or none. After a full reply the whole 36 must
        // arrive.
        std::size_t fewestBytes;  // of the faulted 36-byte reply the program gets
        std::size_t mostBytes;
    };
    const Case cases[] = {
        {FaultKind::Unplug, 0, 0},
        {FaultKind::UnplugMidReply, 0, 18},
        {FaultKind::UnplugAfterReply, 36, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        MeterSim meter(
            Options(Model::RQ8A, Family::TwoLetterFrames, false, {{c.kind, "factor-get", 1, {}}}));
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0);
        // The first exchange has to succeed, since the fault lets one pass. A failed exchange
        // counts as zero bytes here, so silence and an empty read look the same.
        EXPECT_EQ(Exchange(comm, kFactorRequest, 100).value_or(Bytes{}).size(), 36u);
        const std::size_t got = Exchange(comm, kFactorRequest, 100).value_or(Bytes{}).size();
        EXPECT_GE(got, c.fewestBytes);
        EXPECT_LE(got, c.mostBytes);
        tarvex::Pause(200);  // the stand-in's wait for the reply to be read ends
        EXPECT_TRUE(meter.Unplugged());
        // The port is still open on the program's side here, so this tests a send on a line that
        // has hung up. The port is closed afterwards, before the path is checked and a new open is
        // tried, which must report -1.
        EXPECT_FALSE(Exchange(comm, kFactorRequest, 100));
        comm.ClosePort();
        EXPECT_FALSE(std::filesystem::exists(meter.PortPath()));
        EXPECT_EQ(comm.OpenPort(meter.PortPath(), 9600), -1);
    }
    tarvex::SetPauseScaleForTests(1.0);
}

TEST(MeterSim, ClosingAndReopeningThePortKeepsTheMeterAnswering) {
    tarvex::SetPauseScaleForTests(0.1);
    // The meter outlives all three rounds while the link is created anew in each, so every round
    // after the first opens the same path again on a meter that has already lost one connection.
    MeterSim meter(Options(Model::RQ8A, Family::TwoLetterFrames, false));
    for (int round = 0; round < 3; ++round) {
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(meter.PortPath(), 9600), 0) << round;
        const auto reply = Exchange(comm, kFactorRequest, 50);
        ASSERT_TRUE(reply.has_value()) << round;
        EXPECT_EQ(reply->size(), 36u) << round;
    }
    tarvex::SetPauseScaleForTests(1.0);
}

}  // namespace
