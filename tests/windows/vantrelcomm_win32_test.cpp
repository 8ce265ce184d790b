// The Win32 serial link against real lines: under wine, Linux pseudo-terminals mapped as COM ports
// whose far end tarvex-pty-lines plays (scripts/windows-check.sh). Each line has one role, named
// in the environment: TARVEX_COM_ANSWER sends every request back, TARVEX_COM_SETTINGS answers
// with the line settings it sees, TARVEX_COM_SILENT never answers, TARVEX_COM_UNPLUG hangs up on
// its first request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meter/pause.h"
#include "meter/vantrelcomm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Link time runs at a tenth where a case waits out a limit: 5000 ms become 500 ms.
constexpr double kScale = 0.1;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Port(const char* role) {
    const char* name = std::getenv((std::string("TARVEX_COM_") + role).c_str());
    return name != nullptr ? name : "";
}

// One port as Windows lets it be named: as listed, in lower case, and as a device path.
std::vector<std::string> Spellings(const std::string& port) {
    std::string lower = port;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {port, lower, "\\\\.\\" + port};
}

// Collects a reply that the far end sends in one piece, however the driver hands it over.
Bytes ReadReply(CVantrelComm& comm, std::size_t expected) {
    Bytes reply;
    Bytes chunk(512);
    for (int attempt = 0; attempt < 200 && reply.size() < expected; ++attempt) {
        const int n = comm.ReadBytes(chunk, 100);
        reply.insert(reply.end(), chunk.begin(), chunk.begin() + n);
        if (reply.size() < expected) std::this_thread::sleep_for(milliseconds(5));
    }
    return reply;
}

class WinLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* role : {"ANSWER", "SETTINGS", "SILENT", "UNPLUG"}) {
            ASSERT_FALSE(Port(role).empty()) << "TARVEX_COM_" << role << " names no port";
        }
        tarvex::SetPauseScaleForTests(kScale);
    }
    void TearDown() override { tarvex::SetPauseScaleForTests(1.0); }

    static void Open(CVantrelComm& comm, const std::string& port, unsigned baud = 9600) {
        ASSERT_GE(comm.OpenPort(port, baud), 0) << port;
        ASSERT_TRUE(comm.IsOpen());
    }
};

TEST_F(WinLinkTest, OpensAMappedPortUnderAnySpellingAndRefusesAMissingOne) {
    for (const std::string& name : Spellings(Port("ANSWER"))) {
        CVantrelComm comm;
        Open(comm, name);
        comm.ClosePort();
        EXPECT_FALSE(comm.IsOpen()) << name;
        comm.ClosePort();  // closing twice does nothing
    }
    CVantrelComm missing;
    EXPECT_EQ(missing.OpenPort("COM199", 9600), -1);
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(WinLinkTest, SecondOpenIsRefusedUntilThePortIsReleased) {
    const std::string port = Port("ANSWER");
    auto first = std::make_unique<CVantrelComm>();
    Open(*first, port);
    CVantrelComm second;
    for (const std::string& name : Spellings(port)) {
        EXPECT_EQ(second.OpenPort(name, 9600), -1) << name;
        EXPECT_FALSE(second.IsOpen()) << name;
    }
    first->ClosePort();
    Open(second, port);
    second.ClosePort();

    Open(*first, port);
    first.reset();  // destroying an open instance releases the port
    Open(second, port);
}

// The far end reports the line as the program set it up: the meter's baud rate, 8 data bits, no
// parity, 1.5 stop bits (2 on a line that has no 1.5), and a raw line on which no byte is taken
// for flow control or translated.
TEST_F(WinLinkTest, LineSettingsAsTheMeterSeesThem) {
    struct Case {
        unsigned baud;
        const char* seen;
    };
    for (const Case& c : {Case{9600, "9600 8N2 raw\n"}, Case{19200, "19200 8N2 raw\n"}}) {
        CVantrelComm comm;
        Open(comm, Port("SETTINGS"), c.baud);
        ASSERT_TRUE(comm.SendAndWait(ToBytes("?"))) << c.baud;
        const std::string expected = c.seen;
        const Bytes reply = ReadReply(comm, expected.size());
        EXPECT_EQ(std::string(reply.begin(), reply.end()), expected);
    }
}

TEST_F(WinLinkTest, SendAndWaitCarriesEveryByteValueBothWays) {
    CVantrelComm comm;
    Open(comm, Port("ANSWER"));
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(comm.SendAndWait(all));
    EXPECT_EQ(comm.RecvState(), 1);
    EXPECT_EQ(ReadReply(comm, all.size()), all) << "bytes lost, added or translated";
}

TEST_F(WinLinkTest, ConsecutiveExchangesEachSeeTheirOwnReply) {
    CVantrelComm comm;
    Open(comm, Port("ANSWER"));
    for (const std::string request : {"first", "second!", "third"}) {
        ASSERT_TRUE(comm.SendAndWait(ToBytes(request))) << request;
        EXPECT_EQ(comm.RecvState(), 1);
        const Bytes reply = ReadReply(comm, request.size());
        EXPECT_EQ(std::string(reply.begin(), reply.end()), request);
    }
}

TEST_F(WinLinkTest, ReadTakesWhatHasArrivedUpToCapacityAndKeepsTheRest) {
    CVantrelComm comm;
    Open(comm, Port("ANSWER"));
    Bytes untouched(8, 0xEE);
    EXPECT_EQ(comm.ReadBytes(untouched, 5000), 0) << "nothing has arrived";
    EXPECT_EQ(untouched, Bytes(8, 0xEE));

    ASSERT_TRUE(comm.SendAndWait(ToBytes("0123456789")));
    std::this_thread::sleep_for(milliseconds(100));  // the echo's tail reaches the queue
    Bytes first(4);
    ASSERT_EQ(comm.ReadBytes(first, 100), 4);
    EXPECT_EQ(first, ToBytes("0123"));
    EXPECT_EQ(ReadReply(comm, 6), ToBytes("456789"));
    Bytes rest(8);
    EXPECT_EQ(comm.ReadBytes(rest, 100), 0);
}

TEST_F(WinLinkTest, WriteDiscardsUnreadInput) {
    CVantrelComm comm;
    Open(comm, Port("ANSWER"));
    ASSERT_TRUE(comm.SendAndWait(ToBytes("stale reply")));
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(comm.SendAndWait(ToBytes("next")));
    EXPECT_EQ(ReadReply(comm, 4), ToBytes("next")) << "the unread stale reply came back";
}

// At the real waits: the send gives up after 5000 ms with the port still open and healthy.
TEST_F(WinLinkTest, SilentMeterFailsAfterTheFiveSecondWait) {
    tarvex::SetPauseScaleForTests(1.0);
    CVantrelComm comm;
    Open(comm, Port("SILENT"));
    const auto start = Clock::now();
    EXPECT_FALSE(comm.SendAndWait(ToBytes("anyone there?")));
    EXPECT_GE(Clock::now() - start, milliseconds(5000));
    EXPECT_FALSE(comm.LastSendIncomplete()) << "the request was written";
    EXPECT_EQ(comm.RecvState(), 0);
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_FALSE(comm.LineHungUp());
}

TEST_F(WinLinkTest, IdleWatcherTimesOutToState2) {
    CVantrelComm comm;
    Open(comm, Port("SILENT"));
    EXPECT_FALSE(comm.SendAndWait(ToBytes("ping")));
    const auto deadline = Clock::now() + milliseconds(10000);
    while (comm.RecvState() != 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(comm.RecvState(), 2);
}

TEST_F(WinLinkTest, SendOnAClosedPortFailsWithoutAWatcher) {
    CVantrelComm comm;
    EXPECT_FALSE(comm.SendAndWait(ToBytes("x")));
    EXPECT_TRUE(comm.LastSendIncomplete());
    EXPECT_EQ(comm.RecvState(), 0);
}

// The unplug line hangs up for good, so this case runs last.
TEST_F(WinLinkTest, UnplugDuringAWaitIsALineError) {
    CVantrelComm comm;
    Open(comm, Port("UNPLUG"));
    EXPECT_FALSE(comm.SendAndWait(ToBytes("hello?")));
    EXPECT_EQ(comm.RecvState(), -1) << "the watcher did not see the line go";
    EXPECT_TRUE(comm.LineHungUp());
    Bytes buffer(16);
    EXPECT_EQ(comm.ReadBytes(buffer, 100), 0);
    EXPECT_EQ(comm.WriteBytes(ToBytes("x")), 0);
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.OpenPort(Port("UNPLUG"), 9600), -1) << "the unplugged device is gone";
}

}  // namespace
