// The serial link on real pseudo-terminals: line settings, exclusivity, reads and writes, and the
// watcher's reply states, with the link's waits scaled down where a test waits them out.
#include "meter/vantrelcomm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "meter/pause.h"
#include "support/ptypair.h"

namespace {

using tarvex::test::Bytes;
using tarvex::test::PtyPair;
using tarvex::test::ToBytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Link time runs at a tenth: a 5000 ms reply limit takes 500 ms, the watcher's 10000 ms wait 1 s.
constexpr double kScale = 0.1;
// The cast drops the fraction, so a scaled lower bound is never stricter than the exact one:
// `Scaled(5 * 80 + 100)` is 50 ms, `Scaled(5000)` is 500 ms.
milliseconds Scaled(int ms) { return milliseconds(static_cast<int>(ms * kScale)); }

// Taken from the steady clock, so a change of the system time cannot bend a measured wait.
milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// The length 9 is passed explicitly because the command holds zero bytes; without it the string
// would end after `TN\x03`, three bytes in.
const Bytes kCommand = ToBytes(std::string("TN\x03\x00\xA5\x00\x00\x00\x00", 9));

// Each test gets its own terminal pair and starts at the scaled link time. The pause scale is set
// through a free function, not on a link object, so TearDown puts it back to 1.0 even where a test
// changed it halfway.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override { tarvex::SetPauseScaleForTests(kScale); }
    void TearDown() override { tarvex::SetPauseScaleForTests(1.0); }

    // A failed ASSERT here returns from this helper only; the test body that called it runs on
    // with the failure recorded.
    void Open(CVantrelComm& comm, unsigned baud = 9600) {
        ASSERT_GE(comm.OpenPort(meter.SlavePath(), baud), 0);
        ASSERT_TRUE(comm.IsOpen());
    }

    // The meter answers the next request of `requestSize` bytes with `reply`.
    std::future<Bytes> AnswerNext(std::size_t requestSize, Bytes reply) {
        // `launch::async` puts the meter on its own thread, which is needed because SendAndWait
        // blocks the test thread until the answer comes. Start it before the send. The future's
        // destructor waits for that thread, so `this` stays valid while it runs. The reply goes
        // out whatever the read returned; tests check the request through `get()`.
        return std::async(std::launch::async, [this, requestSize, reply] {
            Bytes request = meter.Read(requestSize, milliseconds(3000));
            meter.Write(reply);
            return request;
        });
    }

    PtyPair meter;
};

TEST_F(LinkTest, OpenSetsRawEightBitLineAtTheGivenBaud) {
    // A second holder of the line sees the settings the program applied to it.
    const int observer = open(meter.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    // The link is created inside the loop, so the one at 9600 is destroyed and gives up the port
    // before the next opens it at 19200.
    for (const auto& [baud, speed] : {std::pair{9600u, B9600}, std::pair{19200u, B19200}}) {
        CVantrelComm comm;
        Open(comm, baud);
        termios tio{};
        // Line settings belong to the terminal, not to a descriptor, so the observer reads back
        // what the link applied through its own.
        ASSERT_EQ(tcgetattr(observer, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), speed);
        EXPECT_EQ(cfgetispeed(&tio), speed);
        // CSIZE is a mask over several bits, so the masked value is compared with CS8 instead of
        // being tested as a flag.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & PARENB);
        EXPECT_TRUE(tio.c_cflag & CSTOPB) << "1.5 stop bits become 2";
        EXPECT_TRUE(tio.c_cflag & CREAD);
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        // Any of these flags would alter binary data: ISTRIP turns 0xA5 into 0x25, ICRNL turns
        // 0x0D into 0x0A, and IXON swallows 0x11 and 0x13.
        EXPECT_FALSE(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
        EXPECT_FALSE(tio.c_oflag & OPOST);
    }
    close(observer);
}

TEST_F(LinkTest, BinaryBytesPassUntranslated) {
    CVantrelComm comm;
    Open(comm);
    // Every byte value travels in both directions, including those a terminal treats as control
    // characters, such as 0x03, 0x11 and 0x13.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    auto request = AnswerNext(all.size(), all);
    ASSERT_TRUE(comm.SendAndWait(all));
    EXPECT_EQ(request.get(), all);
    Bytes reply(300);
    std::size_t got = 0;
    // The whole reply was written at once; a few reads collect it, none waits.
    for (int i = 0; i < 50 && got < all.size(); ++i) {
        // Each read continues behind what has already arrived: after 200 bytes the next one starts
        // at offset 200 with room for 100.
        got += comm.ReadBytes(std::span(reply).subspan(got), 100);
        if (got < all.size()) std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_EQ(got, all.size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), reply.begin()));
}

TEST_F(LinkTest, OpenFailsAndStaysClosed) {
    CVantrelComm comm;
    EXPECT_EQ(comm.OpenPort("/dev/tarvex-no-such-port", 9600), -1);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.OpenPort("tarvex-no-such-port", 9600), -1) << "a bare name is looked up in /dev";
    EXPECT_FALSE(comm.IsOpen());
    // A line that cannot take the settings is not left open as if connected.
    EXPECT_EQ(comm.OpenPort(meter.SlavePath(), 12345), -1);
    EXPECT_FALSE(comm.IsOpen());
    CVantrelComm other;
    // `comm` is still alive here, so the failed open itself must have released the port; its
    // destructor has not run yet.
    EXPECT_GE(other.OpenPort(meter.SlavePath(), 9600), 0) << "the failed open left the port held";
}

TEST_F(LinkTest, PortIsExclusiveUntilClosed) {
    CVantrelComm first;
    CVantrelComm second;
    Open(first);
    EXPECT_EQ(second.OpenPort(meter.SlavePath(), 9600), -1);
    EXPECT_FALSE(second.IsOpen());
    first.ClosePort();
    EXPECT_FALSE(first.IsOpen());
    first.ClosePort();  // closing twice does nothing
    EXPECT_GE(second.OpenPort(meter.SlavePath(), 9600), 0);
}

TEST_F(LinkTest, DestroyingAnOpenInstanceReleasesThePort) {
    {
        // ClosePort is not called: the end of the block destroys the link, and that alone has to
        // free the port for `again`.
        auto comm = std::make_unique<CVantrelComm>();
        Open(*comm);
    }
    CVantrelComm again;
    EXPECT_GE(again.OpenPort(meter.SlavePath(), 9600), 0);
}

TEST_F(LinkTest, ReadBeforeTheReplyReturnsZeroAtOnce) {
    // At full scale a read that waited would take the whole 5000 ms and break the bound below; at
    // a tenth it would finish in 500 ms and go unnoticed.
    tarvex::SetPauseScaleForTests(1.0);
    CVantrelComm comm;
    Open(comm);
    Bytes buffer(50, 0xEE);
    const auto start = Clock::now();
    EXPECT_EQ(comm.ReadBytes(buffer, 5000), 0);
    EXPECT_LT(Since(start), milliseconds(5000)) << "the read waited for its time-out";
    EXPECT_EQ(buffer, Bytes(50, 0xEE)) << "nothing was read, so nothing was touched";
}

TEST_F(LinkTest, ReadReturnsAtMostCapacityAndKeepsTheRest) {
    CVantrelComm comm;
    Open(comm);
    auto request = AnswerNext(kCommand.size(), ToBytes("0123456789"));
    ASSERT_TRUE(comm.SendAndWait(kCommand));
    EXPECT_EQ(request.get(), kCommand);
    // The ten-byte reply is taken in parts: 4 bytes fill this buffer, the next read gets the
    // remaining 6, and a third finds nothing and returns 0.
    Bytes first(4);
    ASSERT_EQ(comm.ReadBytes(first, 100), 4);
    EXPECT_EQ(first, ToBytes("0123"));
    Bytes rest(50);
    ASSERT_EQ(comm.ReadBytes(rest, 100), 6);
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 6), ToBytes("456789"));
    EXPECT_EQ(comm.ReadBytes(rest, 100), 0);
}

TEST_F(LinkTest, WriteDiscardsUnreadInput) {
    CVantrelComm comm;
    Open(comm);
    auto stale = AnswerNext(kCommand.size(), ToBytes("stale reply"));
    ASSERT_TRUE(comm.SendAndWait(kCommand));
    // SendAndWait only reports that input came and leaves it unread, so the stale reply is still
    // queued when the next write begins.
    stale.get();
    const Bytes next = ToBytes("next");
    ASSERT_EQ(comm.WriteBytes(next), 4);
    EXPECT_EQ(meter.Read(4, milliseconds(2000)), next);
    Bytes buffer(50);
    EXPECT_EQ(comm.ReadBytes(buffer, 100), 0);
}

TEST_F(LinkTest, ConsecutiveExchangesEachSeeTheirOwnReply) {
    CVantrelComm comm;
    Open(comm);
    // The replies differ in text and length, so bytes left over from an earlier exchange would
    // show up in the comparison.
    for (const std::string reply : {"first", "second!", "third"}) {
        auto request = AnswerNext(kCommand.size(), ToBytes(reply));
        ASSERT_TRUE(comm.SendAndWait(kCommand)) << reply;
        EXPECT_EQ(comm.RecvState(), 1);
        EXPECT_EQ(request.get(), kCommand);
        Bytes buffer(50);
        const int n = comm.ReadBytes(buffer, 100);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), reply);
    }
}

TEST_F(LinkTest, SendOnAClosedPortFailsAfterTheRetryWaits) {
    CVantrelComm comm;
    const auto start = Clock::now();
    EXPECT_FALSE(comm.SendAndWait(kCommand));
    // Five waits of 80 ms and one of 100 make 500 ms of link time, 50 ms at this scale. The upper
    // bound is the reply limit, 500 ms when scaled.
    EXPECT_GE(Since(start), Scaled(5 * 80 + 100));
    EXPECT_LT(Since(start), Scaled(5000)) << "it must not wait for a reply";
    EXPECT_EQ(comm.RecvState(), 0) << "no watcher was started";
}

TEST_F(LinkTest, EmptySendOnAClosedPortStartsAWatcherThatReportsState3) {
    CVantrelComm comm;
    // With no bytes to write there is no failed write to stop the send, so it gets as far as the
    // watcher, which finds the port closed. The non-empty send above ends earlier and leaves state
    // 0.
    EXPECT_FALSE(comm.SendAndWait({}));
    EXPECT_EQ(comm.RecvState(), 3);
}

TEST_F(LinkTest, SilentMeterFailsAfterTheReplyLimit) {
    CVantrelComm comm;
    Open(comm);
    const auto start = Clock::now();
    EXPECT_FALSE(comm.SendAndWait(kCommand));
    const auto elapsed = Since(start);
    EXPECT_GE(elapsed, Scaled(5000));
    EXPECT_LT(elapsed, Scaled(10000)) << "it waited for the watcher instead of its own limit";
    // The command did reach the meter, so the send failed for want of a reply and not because of
    // the write.
    EXPECT_EQ(meter.Read(kCommand.size(), milliseconds(1000)), kCommand);
    // The send gives up after 500 ms while the watcher waits 1 s, so the watcher has no result to
    // report yet.
    EXPECT_EQ(comm.RecvState(), 0);
}

TEST_F(LinkTest, WatcherTimesOutToState2AndTheNextSendStartsAnother) {
    CVantrelComm comm;
    Open(comm);
    EXPECT_FALSE(comm.SendAndWait(kCommand));
    // The watcher has about half of its scaled second left at this point; the extra 3000 ms is
    // slack for a slow machine.
    const auto deadline = Clock::now() + Scaled(10000) + milliseconds(3000);
    while (comm.RecvState() != 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(comm.RecvState(), 2);
    // Takes the unanswered command off the line. Otherwise the helper below would read those nine
    // identical bytes and reply before the new command was sent, and the write would discard that
    // reply.
    meter.Read(kCommand.size(), milliseconds(100));

    auto request = AnswerNext(kCommand.size(), ToBytes("awake"));
    EXPECT_TRUE(comm.SendAndWait(kCommand));
    EXPECT_EQ(request.get(), kCommand);
}

TEST_F(LinkTest, UnplugWhileWaitingIsALineError) {
    tarvex::SetPauseScaleForTests(1.0);
    CVantrelComm comm;
    Open(comm);
    // The meter reads the command before it unplugs, so the line dies during the wait for a reply
    // and not during the write.
    auto unplug = std::async(std::launch::async, [this] {
        meter.Read(kCommand.size(), milliseconds(3000));
        meter.Unplug();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(comm.SendAndWait(kCommand));
    EXPECT_LT(Since(start), milliseconds(5000)) << "the line error did not end the wait";
    EXPECT_EQ(comm.RecvState(), -1);
    unplug.get();

    // The dead line fails quickly and quietly from now on, and closes cleanly.
    tarvex::SetPauseScaleForTests(kScale);
    // Back at a tenth, the waits of a failing send are short again.
    EXPECT_FALSE(comm.SendAndWait(kCommand));
    Bytes buffer(50);
    EXPECT_EQ(comm.ReadBytes(buffer, 100), 0);
    EXPECT_EQ(comm.WriteBytes(kCommand), 0);
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(LinkTest, UnplugBetweenExchangesFailsTheNextOne) {
    CVantrelComm comm;
    Open(comm);
    auto request = AnswerNext(kCommand.size(), ToBytes("ok"));
    ASSERT_TRUE(comm.SendAndWait(kCommand));
    request.get();
    meter.Unplug();
    Bytes buffer(50);
    EXPECT_EQ(comm.ReadBytes(buffer, 100), 0);
    EXPECT_FALSE(comm.SendAndWait(kCommand));
}

// Destruction must neither wait out the watcher's 10000 ms nor leave it running on freed memory
// (the sanitizer builds run this too).
TEST_F(LinkTest, DestroyingWhileTheWatcherWaitsIsPromptAndClean) {
    tarvex::SetPauseScaleForTests(1.0);
    struct Case {
        const char* name;
        bool meterAnswers;
    };
    // The watcher is caught in both of its long waits: with no input at all, and after a reply it
    // has already reported.
    for (const Case& c :
         {Case{"watcher waiting for input", false}, Case{"watcher holding after a reply", true}}) {
        auto comm = std::make_unique<CVantrelComm>();
        Open(*comm);
        if (c.meterAnswers) {
            auto request = AnswerNext(kCommand.size(), ToBytes("ok"));
            ASSERT_TRUE(comm->SendAndWait(kCommand)) << c.name;
            request.get();
        } else {
            tarvex::SetPauseScaleForTests(0.02);  // the send gives up after 100 ms
            EXPECT_FALSE(comm->SendAndWait(kCommand)) << c.name;
            tarvex::SetPauseScaleForTests(1.0);  // the watcher would now wait 10 s
            meter.Read(kCommand.size(), milliseconds(100));
        }
        const auto start = Clock::now();
        comm.reset();
        EXPECT_LT(Since(start), milliseconds(2000)) << c.name;
        // Opening the port again shows that the destroyed link let go of it in either case.
        CVantrelComm next;
        EXPECT_GE(next.OpenPort(meter.SlavePath(), 9600), 0) << c.name;
    }
}

TEST_F(LinkTest, ShortWritesAreRetriedWithTheRemainder) {
    tarvex::SetPauseScaleForTests(0.01);  // each write may block 100 ms, each retry pause < 1 ms
    CVantrelComm comm;
    Open(comm);
    // Far more than the line buffers hold: the first write ends short until the meter reads.
    Bytes big(1 << 20);
    // The low byte of `i * 7` runs through all 256 values before it repeats (i = 37 gives 259,
    // stored as 3), so a lost or repeated piece shifts the pattern or changes the length.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    auto received = std::async(std::launch::async, [this, &big] {
        // The meter stays idle for 250 ms, longer than the 100 ms one write may block, so at least
        // one write has to end short.
        std::this_thread::sleep_for(milliseconds(250));
        Bytes got = meter.Read(big.size(), milliseconds(5000));
        meter.Write(ToBytes("done"));
        return got;
    });
    testing::internal::CaptureStderr();
    // The result is kept and checked only after the capture has ended; an ASSERT that returned in
    // between would leave stderr captured.
    const bool answered = comm.SendAndWait(big);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answered);
    EXPECT_EQ(trace, "") << "a retried write is no news for the operator";
    EXPECT_EQ(received.get(), big) << "bytes lost or repeated across the retries";
}

TEST_F(LinkTest, WriteThatNeverCompletesFailsTheSend) {
    tarvex::SetPauseScaleForTests(0.01);
    CVantrelComm comm;
    Open(comm);
    Bytes big(1 << 20, 0x55);
    testing::internal::CaptureStderr();
    // Nobody reads the meter's side, so the line buffers fill up and the retries run out with most
    // of the megabyte unsent.
    EXPECT_FALSE(comm.SendAndWait(big));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the failed send is told by its result";
}

// The rest of a reply is waited for on the port itself: the wait ends with the first byte, and
// without input it ends on its deadline, a cancelled operation, a dead line or a closed port.
TEST_F(LinkTest, WaitForInputEndsOnInputOrItsCause) {
    tarvex::SetPauseScaleForTests(1.0);
    enum class Setup { Queued, Later, Silent, Cancelled, Unplugged, Closed };
    struct Case {
        const char* name;
        Setup setup;
        milliseconds limit;
        bool input;
    };
    // Where something other than the deadline must end the wait, the limit is 60000 ms, so the
    // 5000 ms check below fails if that cause goes unnoticed. Only the silent case is meant to
    // reach its deadline.
    const Case cases[] = {
        {"input already waiting", Setup::Queued, milliseconds(60000), true},
        {"a byte arriving later", Setup::Later, milliseconds(60000), true},
        {"nothing by the deadline", Setup::Silent, milliseconds(50), false},
        {"operation cancelled", Setup::Cancelled, milliseconds(60000), false},
        {"meter unplugged", Setup::Unplugged, milliseconds(60000), false},
        {"port closed", Setup::Closed, milliseconds(60000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own line instead of the fixture's `meter`, since an unplugged one
        // cannot serve the next case.
        PtyPair line;
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(line.SlavePath(), 9600), 0);
        std::stop_source stop;
        const tarvex::PauseCancellation cancellation(stop.get_token());
        // Declared after `line` and `stop`, so it is destroyed before them: its destructor waits
        // for the helper thread, which uses both by reference.
        std::future<void> meterSide;
        switch (c.setup) {
            case Setup::Queued:
                line.Write(ToBytes("x"));
                // Gives the byte time to cross to the link's side, so that it is queued before the
                // wait begins.
                std::this_thread::sleep_for(milliseconds(50));
                break;
            case Setup::Later:
                meterSide = std::async(std::launch::async, [&line] {
                    std::this_thread::sleep_for(milliseconds(100));
                    line.Write(ToBytes("x"));
                });
                break;
            case Setup::Silent:
                break;
            case Setup::Cancelled:
                meterSide = std::async(std::launch::async, [&stop] {
                    // The delay lets WaitForInput start first, so the stop request has to
                    // interrupt a wait already under way.
                    std::this_thread::sleep_for(milliseconds(100));
                    stop.request_stop();
                });
                break;
            case Setup::Unplugged:
                line.Unplug();
                break;
            case Setup::Closed:
                comm.ClosePort();
                break;
        }
        const auto start = Clock::now();
        EXPECT_EQ(comm.WaitForInput(start + c.limit), c.input);
        EXPECT_LT(Since(start), milliseconds(5000)) << "the wait outlasted its cause";
        // Only the later-byte and cancelled cases start a helper; calling `get()` on a future
        // without one is undefined.
        if (meterSide.valid()) meterSide.get();
    }
}

}  // namespace
