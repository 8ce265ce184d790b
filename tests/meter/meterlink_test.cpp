// Connecting a page to the meter and the shape of one exchange, against the stand-in.
#include "meter/meterlink.h"

#include <gtest/gtest.h>

#include "meter/frames.h"
#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/ptypair.h"

namespace {

using tarvex::CMeterLink;
using tarvex::DeviceType;
using tarvex::ExchangeShape;
using tarvex::PageKind;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::PortSetup;
using tarvex::test::PtyPair;
namespace frames = tarvex::frames;

const ExchangeShape kFactorRead{200, 36, 200};

std::size_t ProbesReceived(const MeterSim& meter) {
    std::size_t probes = 0;
    for (const auto& request : meter.Requests()) probes += request.kind == "probe";
    return probes;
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
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->size(), 36u);
    EXPECT_EQ((*reply)[0], 'O');
    EXPECT_EQ((*reply)[1], 'N');
    EXPECT_FLOAT_EQ(tarvex::wire::GetF32LE(*reply, 32), 0.257f);
}

TEST_F(MeterLinkTest, ReadStopsAtCapacityInsideALargerZeroedBuffer) {
    MeterSim meter({Model::RQ8C, Family::Text, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RQ8C, PageKind::Threshold, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_TRUE(link.TextProtocol());
    // "1310,-9.00,-19.00,-29.00\n" is 25 bytes; read at most 10 of them into 56.
    const auto reply = link.Exchange(*frames::TextCommand("get threshold[1] 1310\n", 40),
                                     ExchangeShape{500, 10, 200, 56});
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->size(), 56u);
    EXPECT_EQ(std::string(reply->begin(), reply->begin() + 10), "1310,-9.00");
    EXPECT_TRUE(std::all_of(reply->begin() + 10, reply->end(), [](auto b) { return b == 0; }));
}

// After a send failure the port stays open, and the next operation uses it without searching.
TEST_F(MeterLinkTest, SilentMeterLeavesThePortOpenForTheNextOperation) {
    MeterSim meter({Model::RV7B, Family::AaFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink link(DeviceType::RV7B, PageKind::OpticalPower, ports.SysfsRoot());
    ASSERT_TRUE(link.ConnectMeter());
    ASSERT_EQ(ProbesReceived(meter), 1u);

    meter.SetFaults({Fault{FaultKind::Silence, "count", 0, {}}});
    EXPECT_FALSE(link.Exchange(frames::AaFrame(79, 0x50, 0), {0, 79, 200}).has_value());
    EXPECT_TRUE(link.IsOpen());

    meter.SetFaults({});
    ASSERT_TRUE(link.ConnectMeter());
    EXPECT_EQ(ProbesReceived(meter), 1u) << "the open port was searched for again";
    const auto reply = link.Exchange(frames::AaFrame(79, 0x50, 0), {0, 79, 200});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(tarvex::wire::GetU16BE(*reply, 5), 12);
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
}

// Two pages compete for one meter: the second cannot open the port the first holds.
TEST_F(MeterLinkTest, SecondPageCannotTakeTheMetersPort) {
    MeterSim meter({Model::RQ7A, Family::AaFrames, 12, 1, false, {}});
    PortSetup ports({meter.PortPath()});
    CMeterLink first(DeviceType::RQ7A, PageKind::Threshold, ports.SysfsRoot());
    CMeterLink second(DeviceType::RQ7A, PageKind::OpticalPower, ports.SysfsRoot());
    ASSERT_TRUE(first.ConnectMeter());
    EXPECT_FALSE(second.ConnectMeter());
    first.ClosePort();
    EXPECT_TRUE(second.ConnectMeter());
}

}  // namespace
