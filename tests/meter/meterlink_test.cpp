// Connecting a page to the meter and the shape of one exchange, against the stand-in.
#include "meter/meterlink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stop_token>
#include <thread>

#include "meter/frames.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/ptypair.h"
#include "support/scriptedmeter.h"

namespace {

using tarvex::CMeterLink;
using tarvex::DeviceType;
using tarvex::ExchangeShape;
using tarvex::ExchangeStatus;
using tarvex::PageKind;
using tarvex::ReplyEnd;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::PortSetup;
using tarvex::test::PtyPair;
using tarvex::test::ScriptedMeter;
namespace frames = tarvex::frames;

const ExchangeShape kFactorRead{200, 36, 200, ReplyEnd::FirstBytes(36)};
const ExchangeShape kRv7bCount{0, 79, 200, ReplyEnd::FirstBytes(7)};

std::size_t ProbesReceived(const MeterSim& meter) {
    std::size_t probes = 0;
    for (const auto& request : meter.Requests()) probes += request.kind == "probe";
    return probes;
}

std::string ThisProgramsName() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

class MeterLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale); }
    void TearDown() override { tarvex::SetPauseScaleForTests(1.0); }
};

TEST_F(MeterLinkTest, ConnectsAndExchanges) {
    MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.TextProtocol());

    const auto reply = link.Exchange(frames::SealedTwoLetterFrame("ON", 20, 20), kFactorRead);
    ASSERT_EQ(reply.status, ExchangeStatus::Complete);
    ASSERT_EQ(reply.bytes.size(), 36u);
    EXPECT_EQ(reply.count, 36u);
    EXPECT_EQ(reply.bytes[0], 'O');
    EXPECT_EQ(reply.bytes[1], 'N');
    EXPECT_FLOAT_EQ(tarvex::wire::GetF32LE(reply.bytes, 32), 0.257f);
}

TEST_F(MeterLinkTest, ReadStopsAtCapacityInsideALargerZeroedBuffer) {
    MeterSim meter({Model::RQ8C, Family::Text, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RQ8C, PageKind::Threshold, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_TRUE(link.TextProtocol());
    // "-9.00,-19.00,-29.00\n" is 20 bytes; read at most 10 of them into 56. Its line feed is
    // not among them, so the reply is short.
    const auto reply = link.Exchange(*frames::TextCommand("get threshold[1] 1310\n", 40),
                                     ExchangeShape{500, 10, 200, ReplyEnd::LineFeed(), 56});
    EXPECT_EQ(reply.status, ExchangeStatus::Short);
    ASSERT_EQ(reply.bytes.size(), 56u);
    EXPECT_EQ(reply.count, 10u);
    EXPECT_EQ(std::string(reply.bytes.begin(), reply.bytes.begin() + 10), "-9.00,-19.");
    EXPECT_TRUE(
        std::all_of(reply.bytes.begin() + 10, reply.bytes.end(), [](auto b) { return b == 0; }));
}

// After a send failure the port stays open, and the next operation uses it without searching.
TEST_F(MeterLinkTest, SilentMeterLeavesThePortOpenForTheNextOperation) {
    MeterSim meter({Model::RV7B, Family::AaFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RV7B, PageKind::OpticalPower, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    ASSERT_EQ(ProbesReceived(meter), 1u);

    meter.SetFaults({Fault{FaultKind::Silence, "count", 0, {}}});
    EXPECT_EQ(link.Exchange(frames::AaFrame(79, 0x50, 0), kRv7bCount).status,
              ExchangeStatus::NoReply);
    EXPECT_TRUE(link.IsOpen());

    meter.SetFaults({});
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_EQ(ProbesReceived(meter), 1u) << "the open port was searched for again";
    const auto reply = link.Exchange(frames::AaFrame(79, 0x50, 0), kRv7bCount);
    ASSERT_EQ(reply.status, ExchangeStatus::Complete);
    EXPECT_EQ(tarvex::wire::GetU16BE(reply.bytes, 5), 12);
}

// A stop that comes while a reply is on its way lets that reply be read whole (the exchange in
// flight finishes); the next exchange then ends without sending anything.
TEST_F(MeterLinkTest, AStopMidReplyLetsTheReplyBeReadWhole) {
    tarvex::test::MeterBytes probeReply(79, 0);  // the described answer to the AA79 probe
    probeReply[0] = probeReply[5] = 0xAA;
    tarvex::test::MeterBytes frame(79);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i + 1);
    int answered = 0;  // on the meter's thread only
    ScriptedMeter meter([&](const tarvex::test::MeterBytes&) {
        return std::optional(answered++ == 0 ? probeReply : frame);
    });
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RV7B, PageKind::OpticalPower, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());

    std::stop_source stop;
    meter.SplitReplies(40, [&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the first half is in
        stop.request_stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    const tarvex::PauseCancellation cancellation(stop.get_token());
    const ExchangeShape wholeFrame{0, 79, 200, ReplyEnd::FirstBytes(79)};
    const auto reply = link.Exchange(frames::AaFrame(79, 0x51, 0), wholeFrame);
    EXPECT_EQ(reply.status, ExchangeStatus::Complete);
    EXPECT_EQ(reply.bytes, frame);
    EXPECT_EQ(link.Exchange(frames::AaFrame(79, 0x51, 1), wholeFrame).status,
              ExchangeStatus::Cancelled);
    EXPECT_EQ(meter.Heard().size(), 2u) << "something was sent after the stop";
}

TEST_F(MeterLinkTest, EachPageSearchesWithItsProbe) {
    // RV7B: AA79 on the table pages, the two-letter/text probe on the Adjust value page, which an
    // RV7B does not answer.
    MeterSim meter({Model::RV7B, Family::AaFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink tablePage(DeviceType::RV7B, PageKind::Threshold, ports.SysfsRoot());
    CMeterLink adjustPage(DeviceType::RV7B, PageKind::AdjustValue, ports.SysfsRoot());
    EXPECT_FALSE(adjustPage.ConnectMeter());
    EXPECT_FALSE(adjustPage.IsOpen());
    EXPECT_TRUE(tablePage.ConnectMeter());
}

TEST_F(MeterLinkTest, NoMeterFailsClosed) {
    PtyPair silent;
    PortSetup ports({silent.SlavePath()});
    CMeterLink link(DeviceType::RQ7A, PageKind::Threshold, ports.SysfsRoot());
    EXPECT_FALSE(link.ConnectMeter());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.ConnectFailureDetails(),
              "Ports tried:\n" + silent.SlavePath() + ": no answer to the AA40 probe");
}

// Two pages compete for one meter: while one page's operation runs, the other cannot take the
// port; once it is idle, a port it kept open is given up to the page that needs the meter.
TEST_F(MeterLinkTest, AnIdlePageGivesUpTheMetersPort) {
    MeterSim meter({Model::RQ7A, Family::AaFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink first(DeviceType::RQ7A, PageKind::Threshold, ports.SysfsRoot());
    CMeterLink second(DeviceType::RQ7A, PageKind::OpticalPower, ports.SysfsRoot());
    {
        const auto running = first.Use();
        ASSERT_TRUE(first.ConnectMeter());
        EXPECT_FALSE(second.ConnectMeter());
        // This program holds the port: the details name it, as they would any other program.
        EXPECT_EQ(second.ConnectFailureDetails(), "Ports tried:\n" + meter.PortPath() +
                                                      ": held by " + ThisProgramsName() + " (pid " +
                                                      std::to_string(getpid()) + ")");
        EXPECT_TRUE(first.IsOpen()) << "a running operation lost its port";
    }
    // The first page's operation stopped early and kept its port open.
    EXPECT_TRUE(first.IsOpen());
    EXPECT_TRUE(second.ConnectMeter());
    EXPECT_FALSE(first.IsOpen());
}

// Replies at the meter's real line rate: the exchange reads until the reply's end has arrived,
// however little of it was in when the settle time passed (these shapes read at once). Real
// waits: scaled down, the port search would no longer wait out the RV7B's 79-byte probe reply.
TEST_F(MeterLinkTest, LineRateRepliesAreReadWhole) {
    tarvex::SetPauseScaleForTests(1.0);
    struct Case {
        const char* name;
        Model model;
        DeviceType type;
        tarvex::wire::Bytes command;
        ExchangeShape shape;
        std::size_t count;
    };
    const Case cases[] = {
        {"RQ7A count at 19200",
         Model::RQ7A,
         DeviceType::RQ7A,
         [] {
             auto frame = frames::AaFrame(40, 0x20, 0xFE);
             frame[3] = 0x07;
             frame[4] = 0x02;
             return frame;
         }(),
         {0, 40, 100, ReplyEnd::FirstBytes(40)},
         40},
        {"RV7B record at 9600",
         Model::RV7B,
         DeviceType::RV7B,
         frames::AaFrame(79, 0x51, 0),
         {0, 79, 100, ReplyEnd::FirstBytes(79)},
         79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterSim meter({c.model, Family::AaFrames, 12, 1, true, {}});
        PortSetup ports({meter.PortPath()});
        CMeterLink link(c.type, PageKind::OpticalPower, ports.SysfsRoot());
        ASSERT_TRUE(link.ConnectMeter());
        for (int i = 0; i < 3; ++i) {
            const auto reply = link.Exchange(c.command, c.shape);
            EXPECT_EQ(reply.count, c.count);
            ASSERT_EQ(reply.status, ExchangeStatus::Complete);
            EXPECT_EQ(reply.bytes[0], 0xAA);
        }
    }
}

// A reply that stops before its end is short, whatever the fault; an unplugged meter closes the
// port so the next operation searches again.
TEST_F(MeterLinkTest, FaultsEndTheExchangeAsTheyShould) {
    struct Case {
        FaultKind fault;
        ExchangeStatus status;
        bool open;
    };
    const Case cases[] = {
        {FaultKind::Truncate, ExchangeStatus::Short, true},
        {FaultKind::SlowDrip, ExchangeStatus::Short, true},
        {FaultKind::Silence, ExchangeStatus::NoReply, true},
        {FaultKind::Unplug, ExchangeStatus::HungUp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 12, 1, true, {}});
        PortSetup ports({meter.PortPath()});
        CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
        ASSERT_TRUE(link.ConnectMeter());
        meter.SetFaults({Fault{c.fault, "factor-get", 0, {}}});
        const auto reply = link.Exchange(frames::SealedTwoLetterFrame("ON", 20, 20), kFactorRead);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(link.IsOpen(), c.open);
    }
}

// A two-letter frame as a meter seals it: length byte `length`, then the sum of its first
// `length` bytes (bytes 3-4 taken as zero) high byte first; `size` bytes in all.
tarvex::wire::Bytes SealedReply(std::size_t size, std::uint8_t length, const char* letters = "ON") {
    tarvex::wire::Bytes frame(size, 0);
    frame[0] = static_cast<std::uint8_t>(letters[0]);
    frame[1] = static_cast<std::uint8_t>(letters[1]);
    frame[2] = length;
    for (std::size_t i = 20; i < size; ++i) frame[i] = static_cast<std::uint8_t>(i);
    unsigned sum = 0;
    for (std::size_t i = 0; i < length && i < size; ++i) sum += (i == 3 || i == 4) ? 0 : frame[i];
    frame[3] = static_cast<std::uint8_t>(sum >> 8);
    frame[4] = static_cast<std::uint8_t>(sum);
    return frame;
}

// What the line did to a reply decides whether it is taken: a frame is whole or ends at its last
// field, and a two-letter frame's length byte and check sum hold; anything else is damaged and
// never decoded.
TEST_F(MeterLinkTest, DamagedFramesAreNeverTaken) {
    const ExchangeShape sealedRead{200, 36, 200, ReplyEnd::SealedFrame(36)};
    const ExchangeShape sealedCount{200, 56, 200, ReplyEnd::SealedFrame(22)};
    struct Case {
        const char* name;
        DeviceType type;
        Family family;
        ExchangeShape shape;
        tarvex::wire::Bytes reply;
        ExchangeStatus status;
    };
    auto lost = [](tarvex::wire::Bytes bytes, std::size_t at) {
        bytes.erase(bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    auto flipped = [](tarvex::wire::Bytes bytes, std::size_t at) {
        bytes[at] ^= 0x40;
        return bytes;
    };
    auto plusOne = [](tarvex::wire::Bytes bytes) {
        bytes[4] = static_cast<std::uint8_t>(bytes[4] + 1);
        return bytes;
    };
    const Case cases[] = {
        {"sealed and whole", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         SealedReply(36, 36), ExchangeStatus::Complete},
        {"check sum off by one", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         plusOne(SealedReply(36, 36)), ExchangeStatus::Damaged},
        {"a flipped bit in a value", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         flipped(SealedReply(36, 36), 27), ExchangeStatus::Damaged},
        {"length byte short of the fields read", DeviceType::RQ8A, Family::TwoLetterFrames,
         sealedRead, SealedReply(36, 20), ExchangeStatus::Damaged},
        {"length byte beyond the buffer", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         SealedReply(36, 40), ExchangeStatus::Damaged},
        // Its last field ends with the frame, so it never came whole.
        {"a lost byte", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         lost(SealedReply(36, 36), 30), ExchangeStatus::Short},
        {"a lost byte of a frame read to its first fields", DeviceType::RQ8A,
         Family::TwoLetterFrames, sealedCount, lost(SealedReply(56, 56), 30),
         ExchangeStatus::Damaged},
        {"no length byte or check sum", DeviceType::RQ8A, Family::TwoLetterFrames, sealedRead,
         tarvex::wire::Bytes{'O', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0,   0,   1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7},
         ExchangeStatus::Damaged},
        // Its zero tail never came, but the zeroed buffer holds it: the sum still holds.
        {"sealed frame ending at its last field", DeviceType::RQ8A, Family::TwoLetterFrames,
         sealedCount, SealedReply(22, 56), ExchangeStatus::Complete},
        {"AA frame whole", DeviceType::RV7B, Family::AaFrames, kRv7bCount,
         tarvex::wire::Bytes(79, 0xAA), ExchangeStatus::Complete},
        {"AA frame ending at its last field", DeviceType::RV7B, Family::AaFrames, kRv7bCount,
         tarvex::wire::Bytes(7, 0xAA), ExchangeStatus::Complete},
        {"AA frame that lost a byte", DeviceType::RV7B, Family::AaFrames, kRv7bCount,
         tarvex::wire::Bytes(78, 0xAA), ExchangeStatus::Damaged},
        {"AA frame cut after its last field", DeviceType::RV7B, Family::AaFrames, kRv7bCount,
         tarvex::wire::Bytes(30, 0xAA), ExchangeStatus::Damaged},
        {"AA frame cut before its last field", DeviceType::RV7B, Family::AaFrames, kRv7bCount,
         tarvex::wire::Bytes(5, 0xAA), ExchangeStatus::Short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Model model = c.type == DeviceType::RQ8A ? Model::RQ8A : Model::RV7B;
        MeterSim meter({model, c.family, 12, 1, false, {}});
        PortSetup ports({meter.PortPath()});
        const PageKind page =
            c.type == DeviceType::RQ8A ? PageKind::AdjustValue : PageKind::OpticalPower;
        CMeterLink link(c.type, page, ports.SysfsRoot());
        ASSERT_TRUE(link.ConnectMeter());
        meter.SetFaults({Fault{FaultKind::Replace, "", 0, c.reply}});
        const auto request = c.type == DeviceType::RQ8A ? frames::SealedTwoLetterFrame("ON", 20, 20)
                                                        : frames::AaFrame(79, 0x50, 0);
        EXPECT_EQ(link.Exchange(request, c.shape).status, c.status);
    }
}

// Fast, a frame whose meter pauses after its decoded fields: a read that may be asked again is
// taken at the silence and, its check sum failing without the tail, asked again at the described
// pacing; a read the meter answers in turn ("the next record") is never asked again, so it waits
// for the rest, as the described pacing does, and is taken whole.
TEST_F(MeterLinkTest, AFramePausingAfterItsFieldsIsReadWholeWhereItCannotBeAskedAgain) {
    const bool pacedBefore = tarvex::DescribedPacingAsked();
    tarvex::AskDescribedPacing(false);
    const tarvex::wire::Bytes probeReply = SealedReply(20, 3, "TN");
    const tarvex::wire::Bytes record = SealedReply(56, 56, "DN");  // values up to byte 55
    struct Case {
        bool repeatable;
        std::size_t requests;  // the probe and the reads
        bool paced;            // afterwards
    };
    for (const Case& c : {Case{true, 3, true}, Case{false, 2, false}}) {
        SCOPED_TRACE(c.repeatable ? "may be asked again" : "answered in turn");
        ScriptedMeter meter([&](const tarvex::test::MeterBytes& request) {
            return std::optional(request[0] == 'T' ? probeReply : record);
        });
        PortSetup ports({meter.PortPath()});
        CMeterLink link(DeviceType::RQ8A, PageKind::OpticalPower, ports.SysfsRoot());
        ASSERT_TRUE(link.ConnectMeter());
        meter.SplitReplies(48, [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
        ExchangeShape shape{200, 56, 200, ReplyEnd::SealedFrame(48)};
        shape.repeatable = c.repeatable;
        const auto reply = link.Exchange(frames::SealedTwoLetterFrame("DN", 20, 20), shape);
        EXPECT_EQ(reply.status, ExchangeStatus::Complete);
        EXPECT_EQ(reply.bytes, record);
        EXPECT_EQ(meter.Heard().size(), c.requests);
        EXPECT_EQ(link.Paced(), c.paced);
        tarvex::ForgetPortsNeedingPacingForTests();  // the next pseudo-terminal may have its name
    }
    tarvex::AskDescribedPacing(pacedBefore);
}

TEST_F(MeterLinkTest, AfterAnUnplugTheNextConnectSearchesAgain) {
    auto meter = std::make_unique<MeterSim>(
        tarvex::sim::SimOptions{Model::RQ8A, Family::TwoLetterFrames, 12, 1, false, {}});
    auto ports = std::make_unique<PortSetup>(std::vector<std::string>{meter->PortPath()});
    CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports->SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    meter->SetFaults({Fault{FaultKind::Unplug, "", 0, {}}});
    EXPECT_EQ(link.Exchange(frames::SealedTwoLetterFrame("ON", 20, 20), kFactorRead).status,
              ExchangeStatus::HungUp);

    // Plugged in again: a new device node, which the next connect finds.
    MeterSim fresh({Model::RQ8A, Family::TwoLetterFrames, 12, 1, false, {}});
    const PortSetup freshPorts({fresh.PortPath()});
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_EQ(ProbesReceived(fresh), 1u);
    EXPECT_TRUE(link.Exchange(frames::SealedTwoLetterFrame("ON", 20, 20), kFactorRead).Complete());
}

}  // namespace
