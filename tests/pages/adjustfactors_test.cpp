// Upload, Set and Reset of the calibration factors, end to end against the meter stand-in.
#include "pages/adjust/adjustfactors.h"

#include <gtest/gtest.h>

#include <memory>

#include "meter/meterlink.h"
#include "meter/pause.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/commalocale.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"

namespace {

using namespace tarvex;
using tarvex::adjust::AdjustFactorOperations;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using tarvex::test::RecordingHost;

// An operation ends with this text when the port search finds no meter at all. The message below
// is for a meter that was found and answered, but whose reply failed its check.
constexpr const char* kNoMeter = "Please check USB connection or state of meter!";
constexpr const char* kBadReply = "Please check the USB connection or the meter!";
const std::vector<int> kButtons{ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset};

// One Adjust value page's worth of link, host and operations on a stand-in meter.
class AdjustFixture {
  public:
    // Initialisation follows the declaration order at the bottom of the class, not this list. The
    // meter must exist before its port path is handed to the port list, and the link needs that
    // list's sysfs root. The host is missing from the list but is still default-constructed before
    // the operations that receive it.
    AdjustFixture(DeviceType type, Model model, Family family)
        : meter({model, family, 12, 1, false, {}}),
          ports({meter.PortPath()}),
          link(type, PageKind::AdjustValue, ports.SysfsRoot()),
          operations(type, link, host) {}

    // The requests the meter received, as text up to their padding, skipping the probes.
    std::vector<std::string> Commands() const {
        // Requests arrive padded with zero bytes, so each text ends at its first zero. Without a
        // zero, find gives npos and the whole request is kept. A binary frame is cut the same way,
        // so only the bytes before its first zero can be compared here.
        std::vector<std::string> commands;
        for (const auto& request : meter.Requests()) {
            if (request.kind == "probe") continue;
            std::string text(request.bytes.begin(), request.bytes.end());
            commands.push_back(text.substr(0, text.find('\0')));
        }
        return commands;
    }
    // Keeps the whole requests, padding included, for tests that check sizes, kinds or counts.
    // Leaving out the probes makes those counts independent of how many exchanges the port search
    // took.
    std::vector<sim::ReceivedRequest> Requests() const {
        std::vector<sim::ReceivedRequest> requests;
        for (const auto& request : meter.Requests()) {
            if (request.kind != "probe") requests.push_back(request);
        }
        return requests;
    }
    bool AllButtonsEnabled() const {
        return std::all_of(kButtons.begin(), kButtons.end(),
                           [this](int id) { return host.Enabled(id); });
    }

    // Reordering these members changes which one is built first. Destruction runs the other way,
    // so the operations go before the link and host they were given, and the meter goes last.
    MeterSim meter;
    test::PortSetup ports;
    CMeterLink link;
    RecordingHost host;
    AdjustFactorOperations operations;
};

// Shortens the program's pauses for each test derived from it. The scale is process-wide rather
// than part of a page, so it has to be put back afterwards.
class AdjustTest : public ::testing::Test {
  protected:
    void SetUp() override { SetPauseScaleForTests(tarvex::test::kProbeScale); }
    // Without this the short scale would leak into the AdjustRealTime test below, which relies on
    // a scale of 1.0.
    void TearDown() override { SetPauseScaleForTests(1.0); }
};

TEST_F(AdjustTest, TextUploadReadsEachFactorInKeyOrder) {
    struct Case {
        DeviceType type;
        Model model;
        std::vector<std::string> commands;
        std::map<int, std::string> edits;
    };
    // The edits do not follow the numeric order of their ids. On the RQ8C, CW1270 is asked for
    // first and lands in 1030, while CW1310 is asked for third and lands in 1025.
    const Case cases[] = {
        {DeviceType::RQ8A,
         Model::RQ8A,
         {"get wave[CW1310] offset\n", "get wave[BU1310] offset\n", "get wave[CW1490] offset\n",
          "get wave[CW1550] offset\n"},
         {{1025, "0.26"}, {1026, "0.50"}, {1027, "-0.31"}, {1028, "1.50"}}},
        {DeviceType::RQ8C,
         Model::RQ8C,
         {"get wave[CW1270] offset\n", "get wave[BU1270] offset\n", "get wave[CW1310] offset\n",
          "get wave[BU1310] offset\n", "get wave[CW1490] offset\n", "get wave[CW1550] offset\n",
          "get wave[CW1577] offset\n"},
         {{1030, "0.12"},
          {1032, "-0.05"},
          {1025, "0.26"},
          {1026, "0.50"},
          {1027, "-0.31"},
          {1028, "1.50"},
          {1031, "0.00"}}},
    };
    for (const Case& c : cases) {
        AdjustFixture page(c.type, c.model, Family::Text);
        page.operations.UploadFactors();
        EXPECT_EQ(page.Commands(), c.commands);
        for (const auto& [id, text] : c.edits) EXPECT_EQ(page.host.Text(id), text) << id;
        EXPECT_TRUE(page.host.Messages().empty()) << "an upload ends without a message";
        EXPECT_TRUE(page.AllButtonsEnabled());
        EXPECT_FALSE(page.link.IsOpen());
        // Each command has a fixed size whatever its text. "get wave[CW1310] offset\n" is 24
        // characters, so 26 bytes of padding follow it.
        for (const auto& request : page.Requests()) EXPECT_EQ(request.bytes.size(), 50u);
    }
}

TEST_F(AdjustTest, OperationDisablesTheOtherButtonsFirstAndEnablesAllAtTheEnd) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.operations.ResetFactors();
    const auto events = page.host.Events();
    // Two disables, three enables and one message make six events, the fewest a complete run can
    // record. The assertion also keeps the indexing and the end() - 4 below within the list.
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], "disable 1006");
    EXPECT_EQ(events[1], "disable 1024");
    // The message has to be the very last event, so the buttons already work again by the time the
    // operator reads it. Whatever happens between the disables and these four events is left open.
    EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()),
              (std::vector<std::string>{"enable 1006", "enable 1024", "enable 1010",
                                        "message Reset Successed !"}));
}

TEST_F(AdjustTest, FrameUploadFillsTheFourFrameFactorsOnly) {
    for (const auto& [type, model] :
         {std::pair{DeviceType::RQ8A, Model::RQ8A}, std::pair{DeviceType::RQ8C, Model::RQ8C}}) {
        AdjustFixture page(type, model, Family::TwoLetterFrames);
        // Marker text for the edits that the frame has no factor for. If the upload cleared or
        // rewrote them, "keep" would be gone at the check below.
        for (int id : {1030, 1031, 1032}) page.host.Type(id, "keep");
        page.operations.UploadFactors();
        // One frame carries all four factors, where the text family needs a request for each.
        // Asserting the count first makes the [0] on the next line valid.
        ASSERT_EQ(page.Requests().size(), 1u);
        EXPECT_EQ(page.Requests()[0].kind, "factor-get");
        EXPECT_EQ(page.host.Text(1025), "0.26");
        EXPECT_EQ(page.host.Text(1026), "0.50");
        EXPECT_EQ(page.host.Text(1027), "-0.31");
        EXPECT_EQ(page.host.Text(1028), "1.50");
        for (int id : {1030, 1031, 1032}) EXPECT_EQ(page.host.Text(id), "keep") << id;
        EXPECT_TRUE(page.host.Messages().empty());
    }
}

TEST_F(AdjustTest, TextSetSendsTrimmedValuesAndEmptyBrackets) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.host.Type(1025, "  1.5 \t");
    page.host.Type(1026, "");
    page.host.Type(1027, "-0.75");
    page.host.Type(1028, "2");
    page.operations.SetFactors();
    // The typed text is sent as it stands once trimmed: "2" stays "2" and is not reformatted to
    // two decimals. An empty edit still sends its command, so the four commands keep their order.
    EXPECT_EQ(page.Commands(),
              (std::vector<std::string>{
                  "cal wave[CW1310] offset[1.5]\n", "cal wave[BU1310] offset[]\n",
                  "cal wave[CW1490] offset[-0.75]\n", "cal wave[CW1550] offset[2]\n"}));
    EXPECT_EQ(page.host.Messages(), std::vector<std::string>{"Set Successed !"});
    const auto factors = page.meter.Data().factors;
    EXPECT_FLOAT_EQ(factors.at("CW1310"), 1.5f);
    // Empty brackets do not mean "leave unchanged": the simulated meter stores 0 for them.
    EXPECT_FLOAT_EQ(factors.at("BU1310"), 0.0f);
    EXPECT_FLOAT_EQ(factors.at("CW1490"), -0.75f);
    EXPECT_TRUE(page.AllButtonsEnabled());
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(AdjustTest, FrameSetWritesTheFourFactorsAndLeavesTheOthers) {
    AdjustFixture page(DeviceType::RQ8C, Model::RQ8C, Family::TwoLetterFrames);
    // Unlike the text family, the frame carries parsed numbers. "x" has no leading number and
    // becomes 0, and the space before 0.5 is skipped. The 9 typed into 1030 must have no effect on
    // the meter.
    page.host.Type(1025, "1.25");
    page.host.Type(1026, "-2.5dB");  // the leading number counts
    page.host.Type(1027, "x");
    page.host.Type(1028, " 0.5");
    page.host.Type(1030, "9");
    page.operations.SetFactors();
    ASSERT_EQ(page.Requests().size(), 1u);
    EXPECT_EQ(page.Requests()[0].bytes.size(), 36u);
    const auto factors = page.meter.Data().factors;
    EXPECT_FLOAT_EQ(factors.at("CW1310"), 1.25f);
    EXPECT_FLOAT_EQ(factors.at("BU1310"), -2.5f);
    EXPECT_FLOAT_EQ(factors.at("CW1490"), 0.0f);
    EXPECT_FLOAT_EQ(factors.at("CW1550"), 0.5f);
    EXPECT_FLOAT_EQ(factors.at("CW1270"), 0.12f) << "1270 is not in the frame";
    EXPECT_EQ(page.host.Messages(), std::vector<std::string>{"Set Successed !"});
}

TEST_F(AdjustTest, ResetRestoresTheMetersDefaultsAndKeepsTheEdits) {
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, family);
        page.host.Type(1025, "3");
        page.operations.SetFactors();
        // Proves that the Set really changed the factor. Otherwise the default found after the
        // reset could simply be the value that was there from the start.
        ASSERT_FLOAT_EQ(page.meter.Data().factors.at("CW1310"), 3.0f);
        page.operations.ResetFactors();
        EXPECT_FLOAT_EQ(page.meter.Data().factors.at("CW1310"), 0.257f);
        EXPECT_EQ(page.Commands().back(), family == Family::Text ? "set cal reset\n" : "RN$")
            << "RN, length 36 ('$'), then the check sum";
        EXPECT_EQ(page.Requests().back().bytes.size(), 36u);
        EXPECT_EQ(page.host.Messages().back(), "Reset Successed !");
        // Reset does not read the factors back, so the edit still shows 3 while the meter holds
        // 0.257. Another upload is needed to bring the two together.
        EXPECT_EQ(page.host.Text(1025), "3");
    }
}

// Replies that fail their check stop the operation with the message and close the port.
TEST_F(AdjustTest, BadRepliesStopWithTheMessage) {
    struct Case {
        const char* name;
        Family family;
        void (AdjustFactorOperations::*operation)();
        Fault fault;
        // Counted without probes, and including the request that got the bad reply. A text Set
        // that stops at its first bad reply has sent 1 of its 4 commands.
        std::size_t requestsSent;
    };
    // A fault applies only to its kind of request, so position 0 hits the first such request even
    // though probes come before it. Position 3 lets the first factor through at exchange 2 and
    // spoils the second, hence two requests. The 'o', 'x' reply shows that a matching first letter
    // is not enough.
    const Case cases[] = {
        {"set reply 'o' but not 'ok'",
         Family::Text,
         &AdjustFactorOperations::SetFactors,
         {FaultKind::Replace, "factor-set", 0, {'o', 'x', '\n'}},
         1},
        {"upload reply without line feed",
         Family::Text,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::NoLineFeed, "factor-get", 3, {}},
         2},  // exchanges 0, 1: the probes
        {"reset reply not ok",
         Family::Text,
         &AdjustFactorOperations::ResetFactors,
         {FaultKind::Replace, "factor-reset", 0, {'e', 'r', 'r', '\n'}},
         1},
        {"wrong ON header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::UploadFactors,
         {FaultKind::WrongLead, "factor-get", 0, {}},
         1},
        {"wrong CN header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::SetFactors,
         {FaultKind::WrongLead, "factor-set", 0, {}},
         1},
        {"wrong RN header",
         Family::TwoLetterFrames,
         &AdjustFactorOperations::ResetFactors,
         {FaultKind::WrongLead, "factor-reset", 0, {}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, c.family);
        page.meter.SetFaults({c.fault});
        (page.operations.*c.operation)();
        EXPECT_EQ(page.host.Messages(), std::vector<std::string>{kBadReply});
        EXPECT_EQ(page.Requests().size(), c.requestsSent) << "it went on after the bad reply";
        // A bad reply closes the port, in contrast to a silent meter, which keeps it open.
        EXPECT_FALSE(page.link.IsOpen());
        EXPECT_TRUE(page.AllButtonsEnabled());
    }
}

TEST_F(AdjustTest, UploadShowsTwoDecimalsOfWhatTheMeterSent) {
    // The leading number is taken and the rest ignored, and a reply without a number shows as
    // zero. -1.005 gives -1.00 because its nearest binary value lies slightly closer to zero than
    // the halfway point.
    const std::pair<std::string, std::string> cases[] = {
        {"0.257\n", "0.26"}, {"\n", "0.00"}, {"-1.005junk\n", "-1.00"}, {"  2\n", "2.00"}};
    for (const auto& [reply, shown] : cases) {
        AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
        page.meter.SetFaults({{FaultKind::Replace, "factor-get", 0, {reply.begin(), reply.end()}}});
        page.operations.UploadFactors();
        EXPECT_EQ(page.host.Text(1025), shown) << reply;
    }
}

// No reply at all: the operation stops silently and leaves the port open; the next operation
// uses that port without searching again.
TEST_F(AdjustTest, SilentMeterStopsQuietlyAndTheNextOperationReusesThePort) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.meter.SetFaults({{FaultKind::Silence, "factor-get", 0, {}}});
    page.operations.UploadFactors();
    EXPECT_TRUE(page.host.Messages().empty());
    EXPECT_TRUE(page.AllButtonsEnabled());
    EXPECT_TRUE(page.link.IsOpen());
    // Silence ends the upload at once: the first request is not repeated and the other three
    // factors are not asked for.
    EXPECT_EQ(page.Requests().size(), 1u);

    page.meter.SetFaults({});
    // Empties the log so that front() below is the first request of the second upload and not a
    // probe from the first.
    page.meter.ClearRequests();
    page.operations.UploadFactors();
    // Taken from the meter directly, because the page's own Requests() drops probes and could
    // never reveal a second port search.
    const auto requests = page.meter.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.front().kind, "probe") << "the port was searched for again";
    EXPECT_EQ(page.host.Text(1025), "0.26");
    EXPECT_FALSE(page.link.IsOpen());
}

TEST_F(AdjustTest, NoMeterShowsTheConnectionMessage) {
    // Built by hand because AdjustFixture always brings a meter with it. Here the port list is
    // empty, so the search has nothing to find.
    RecordingHost host;
    test::PortSetup ports({});
    CMeterLink link(DeviceType::RQ8C, PageKind::AdjustValue, ports.SysfsRoot());
    AdjustFactorOperations operations(DeviceType::RQ8C, link, host);
    operations.SetFactors();
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kNoMeter});
    for (int id : kButtons) EXPECT_TRUE(host.Enabled(id));
}

// A typed value whose command would not fit the meter's 50-byte command is refused before
// anything is set; a value that just fits is sent whole.
TEST_F(AdjustTest, OverLongValueIsRefusedWithoutSending) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    page.host.Type(1025, "1");
    // "cal wave[CW1490] offset[" takes 24 characters and "]\n" takes 2, so 24 digits make exactly
    // 50 and are refused. With 23 digits the command is 49 long, which leaves one byte of padding.
    page.host.Type(1027, std::string(24, '7'));
    page.operations.SetFactors();
    // The valid value in 1025 comes earlier in the sending order, yet it was not sent either. All
    // values are therefore checked before the first command goes out, and the meter is never left
    // half set.
    EXPECT_TRUE(page.Requests().empty());
    ASSERT_EQ(page.host.Messages().size(), 1u);
    // The message has to name the factor that is too long and the longest length allowed, so the
    // operator knows which edit to shorten.
    EXPECT_NE(page.host.Messages()[0].find("CW1490"), std::string::npos);
    EXPECT_NE(page.host.Messages()[0].find("23"), std::string::npos);
    EXPECT_FALSE(page.link.IsOpen());
    EXPECT_TRUE(page.AllButtonsEnabled());

    page.host.Type(1027, std::string(23, '7'));
    page.operations.SetFactors();
    // The refused attempt sent nothing, so index 2 is the third command of this second Set, the
    // one for CW1490.
    EXPECT_EQ(page.Commands().at(2), "cal wave[CW1490] offset[" + std::string(23, '7') + "]\n");
    EXPECT_EQ(page.host.Messages().back(), "Set Successed !");
}

TEST_F(AdjustTest, TypedTextReachesTheMeterAsLowBytes) {
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::Text);
    // The edit holds UTF-8, but the meter gets one byte per character, the low byte of its code
    // point. The two bytes C2 BD go out as the single byte BD, and the three bytes of the euro
    // sign as AC.
    page.host.Type(1025, "1\xC2\xBD");     // "1½": U+00BD
    page.host.Type(1026, "\xE2\x82\xAC");  // "€": U+20AC, low byte AC
    page.operations.SetFactors();
    ASSERT_GE(page.Commands().size(), 2u);
    EXPECT_EQ(page.Commands()[0], "cal wave[CW1310] offset[1\xBD]\n");
    EXPECT_EQ(page.Commands()[1], "cal wave[BU1310] offset[\xAC]\n");
}

TEST_F(AdjustTest, CommaLocaleChangesNoNumber) {
    test::CommaLocale german;
    // If the comma locale could not be activated, the test would pass without having tested
    // anything, so it stops here instead.
    ASSERT_TRUE(german.Active());
    AdjustFixture page(DeviceType::RQ8A, Model::RQ8A, Family::TwoLetterFrames);
    page.operations.UploadFactors();
    EXPECT_EQ(page.host.Text(1027), "-0.31");
    page.host.Type(1025, "1.5");
    page.operations.SetFactors();
    EXPECT_FLOAT_EQ(page.meter.Data().factors.at("CW1310"), 1.5f);
    // This factor was not typed: it went from the meter to the edit as "-0.31" and back through
    // the Set. Parsing that expected a comma would stop at the point and store 0.
    EXPECT_FLOAT_EQ(page.meter.Data().factors.at("CW1490"), -0.31f);
    page.operations.UploadFactors();
    EXPECT_EQ(page.host.Text(1025), "1.50");
}

// One operation per family at the real waits, with the stand-in's line at the program's baud.
TEST(AdjustRealTime, UploadAtRealWaits) {
    for (const Family family : {Family::Text, Family::TwoLetterFrames}) {
        MeterSim meter({Model::RQ8A, family, 12, 1, true, {}});
        test::PortSetup ports({meter.PortPath()});
        CMeterLink link(DeviceType::RQ8A, PageKind::AdjustValue, ports.SysfsRoot());
        RecordingHost host;
        AdjustFactorOperations operations(DeviceType::RQ8A, link, host);
        operations.UploadFactors();
        EXPECT_EQ(host.Text(1025), "0.26");
        EXPECT_EQ(host.Text(1028), "1.50");
        EXPECT_TRUE(host.Messages().empty());
    }
}

}  // namespace
