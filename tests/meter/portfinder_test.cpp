// The port search against the meter stand-in among silent and busy ports.
#include "meter/portfinder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "meter/pause.h"
#include "meter/vantrelcomm.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/ptypair.h"

namespace {

using namespace tarvex::sim;
using tarvex::test::PortSetup;
using tarvex::test::PtyPair;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Bytes kAa40Probe = [] {
    Bytes b{0xAA, 0x20, 0x00, 0x08, 0x02, 0x01};
    b.resize(40, 0);
    return b;
}();
const Bytes kAa79Probe = [] {
    Bytes b{0xAA, 0xAA};
    b.resize(79, 0);
    return b;
}();
const Bytes kTnProbe{0x54, 0x4E, 0x03, 0x00, 0xA5, 0x00, 0x00, 0x00, 0x00};
const Bytes kIdnProbe{'*', 'i', 'd', 'n', '\n', 0x00};

enum class ProbeKind { AA40, AA79, TN };

std::string RunProbe(CPortFinder& finder, ProbeKind probe) {
    switch (probe) {
        case ProbeKind::AA40:
            return finder.ProbeAA40();
        case ProbeKind::AA79:
            return finder.ProbeAA79();
        case ProbeKind::TN:
            return finder.ProbeTN();
    }
    return {};
}

struct MeterCase {
    const char* name;
    Model model;
    Family family;
    ProbeKind probe;
    Bytes expectedProbe;  // what the meter's port receives first
    bool textProtocol;    // what ProbeTN reports
};

const MeterCase kMeters[] = {
    {"RQ7A", Model::RQ7A, Family::AaFrames, ProbeKind::AA40, kAa40Probe, false},
    {"RV7B", Model::RV7B, Family::AaFrames, ProbeKind::AA79, kAa79Probe, false},
    {"RQ8A frames", Model::RQ8A, Family::TwoLetterFrames, ProbeKind::TN, kTnProbe, false},
    {"RQ8C frames", Model::RQ8C, Family::TwoLetterFrames, ProbeKind::TN, kTnProbe, false},
    {"RQ8A text", Model::RQ8A, Family::Text, ProbeKind::TN, kTnProbe, true},
    {"RQ8C text", Model::RQ8C, Family::Text, ProbeKind::TN, kTnProbe, true},
};

class PortFinderTest : public ::testing::Test {
  protected:
    void SetUp() override { tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale); }
    void TearDown() override { tarvex::SetPauseScaleForTests(1.0); }
};

// Silent ports before the meter and a port another program holds: the search passes over them
// and finds the meter; the ports after the meter are never tried.
TEST_F(PortFinderTest, FindsEachMeterAmongSilentAndBusyPorts) {
    for (const MeterCase& m : kMeters) {
        SCOPED_TRACE(m.name);
        PtyPair silent;
        PtyPair busy;
        PtyPair after;
        CVantrelComm otherProgram;
        ASSERT_GE(otherProgram.OpenPort(busy.SlavePath(), 9600), 0);
        MeterSim meter({m.model, m.family, 12, 1, false, {}});
        PortSetup ports(
            {silent.SlavePath(), busy.SlavePath(), meter.PortPath(), after.SlavePath()});
        CPortFinder finder(ports.SysfsRoot());

        EXPECT_EQ(RunProbe(finder, m.probe), meter.PortPath());
        EXPECT_EQ(finder.TextProtocol(), m.textProtocol);
        EXPECT_EQ(silent.Read(m.expectedProbe.size(), milliseconds(500)), m.expectedProbe);
        const std::vector<ReceivedRequest> received = meter.Requests();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front().bytes, m.expectedProbe);
        if (m.probe == ProbeKind::TN) {
            // A two-letter meter never hears the text probe; a text meter hears it second.
            ASSERT_EQ(received.size(), m.textProtocol ? 2u : 1u);
            if (m.textProtocol) {
                EXPECT_EQ(received[1].bytes, kIdnProbe);
            }
        }
        // Only the text search goes past the meter, in its first stage.
        const Bytes afterGets = m.textProtocol ? kTnProbe : Bytes{};
        EXPECT_EQ(after.Read(afterGets.size() + 1, milliseconds(100)), afterGets);
    }
}

// With no meter, every port is tried at the documented cost: 500 ms, then 150 ms for the second
// read, per port and stage; the text stage adds 500 + 500 ms per port.
TEST_F(PortFinderTest, NoMeterGivesAnEmptyNameAfterTryingEveryPort) {
    struct Case {
        ProbeKind probe;
        Bytes stage1;
        Bytes stage2;
        int msPerPort;
    };
    const Case cases[] = {
        {ProbeKind::AA40, kAa40Probe, {}, 650},
        {ProbeKind::AA79, kAa79Probe, {}, 650},
        {ProbeKind::TN, kTnProbe, kIdnProbe, 650 + 1000},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<PtyPair>> silent;
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            silent.push_back(std::make_unique<PtyPair>());
            paths.push_back(silent.back()->SlavePath());
        }
        PortSetup ports(paths);
        CPortFinder finder(ports.SysfsRoot());
        const auto start = Clock::now();
        EXPECT_EQ(RunProbe(finder, c.probe), "");
        EXPECT_GE(Clock::now() - start,
                  milliseconds(static_cast<int>(3 * c.msPerPort * tarvex::test::kProbeScale)));
        EXPECT_FALSE(finder.TextProtocol());
        for (auto& port : silent) {
            EXPECT_EQ(port->Read(c.stage1.size(), milliseconds(500)), c.stage1);
            EXPECT_EQ(port->Read(c.stage2.size(), milliseconds(c.stage2.empty() ? 20 : 500)),
                      c.stage2);
        }
    }
}

TEST_F(PortFinderTest, NoPortsAtAll) {
    PortSetup ports({});
    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(finder.ProbeTN(), "");
    EXPECT_EQ(finder.ProbeAA40(), "");
}

// One search per family at the real waits, with the stand-in's line running at the baud rate
// the probe set.
TEST(PortFinderRealTime, FindsMetersAtRealWaitsAndLineRates) {
    const MeterCase* picks[] = {&kMeters[0], &kMeters[1], &kMeters[2], &kMeters[5]};
    for (const MeterCase* m : picks) {
        SCOPED_TRACE(m->name);
        PtyPair silent;
        MeterSim meter({m->model, m->family, 12, 1, true, {}});
        PortSetup ports({silent.SlavePath(), meter.PortPath()});
        CPortFinder finder(ports.SysfsRoot());
        EXPECT_EQ(RunProbe(finder, m->probe), meter.PortPath());
        EXPECT_EQ(finder.TextProtocol(), m->textProtocol);
    }
}

}  // namespace
