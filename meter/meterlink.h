#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "meter/devicetype.h"
#include "meter/portfinder.h"
#include "meter/portidentity.h"
#include "meter/vantrelcomm.h"
#include "meter/wire.h"

namespace tarvex {

// How a page finds its meter. The Adjust value page searches with the two-letter/text probe even
// on RV7B, where the table pages use the AA79 probe.
enum class PageKind { Threshold, OpticalPower, AdjustValue };

// What completes a reply: its line feed (a text reply), or its first `bytes` bytes (a frame: the
// last byte its decoding reads). A frame is read on to the end of its buffer, so no tail of it is
// left to be taken for the next reply; a meter's shorter frame is complete by the read limit
// once those bytes are in. A decoded frame that came neither whole nor exactly to its last field
// lost or gained bytes on the way. A two-letter frame is sealed: its length byte and check sum
// are checked too. An acknowledgement names the leading bytes it is judged by instead.
struct ReplyEnd {
    enum class Kind { LineFeed, Bytes };
    Kind kind;
    std::size_t bytes = 0;
    std::size_t lead = 0;  // an acknowledgement's leading bytes; 0 for a reply that is decoded
    bool sealed = false;   // a two-letter frame with its length byte and check sum

    static constexpr ReplyEnd LineFeed() { return {Kind::LineFeed, 0, 0}; }
    static constexpr ReplyEnd FirstBytes(std::size_t count) { return {Kind::Bytes, count, 0}; }
    static constexpr ReplyEnd SealedFrame(std::size_t count) {
        return {Kind::Bytes, count, 0, true};
    }
    static constexpr ReplyEnd Acknowledgement(ReplyEnd whole, std::size_t leadBytes) {
        whole.lead = leadBytes;
        return whole;
    }
};

// The shape of one exchange: after the meter starts to answer, wait at least `settleMs`, then
// read until `end` is satisfied or the read limit has passed since the reply started. The limit
// is the longer of `settleMs` and `readLimitMs`, plus twice the line time of `capacity` bytes (a
// meter may pause between bytes).
struct ExchangeShape {
    int settleMs;
    std::size_t capacity;  // most bytes read
    int readLimitMs;
    ReplyEnd end;
    std::size_t replyBuffer = 0;  // zeroed reply buffer, when larger than `capacity` (text replies)
    // False for a read the meter answers in turn, one answer after the other ("the next
    // record"): asked again, it would give the next answer in place of the one lost.
    bool repeatable = true;
};

enum class ExchangeStatus {
    Complete,   // the reply's end arrived
    Short,      // the read limit passed first: a bad reply, never to be decoded
    Damaged,    // a frame of the wrong length or with a wrong check sum: a bad reply, never decoded
    NoReply,    // the meter did not start to answer: the port stays open for the next operation
    HungUp,     // the line hung up or a write failed: the port is closed, the next search finds it
    Cancelled,  // the operation is being cancelled: nothing more is sent
};

struct Reply {
    ExchangeStatus status = ExchangeStatus::NoReply;
    wire::Bytes bytes;      // what arrived, zero-padded to the shape's buffer
    std::size_t count = 0;  // bytes that arrived

    bool Complete() const { return status == ExchangeStatus::Complete; }
};

// One page's link to the meter: its serial port, its port finder and the exchange every
// operation repeats. Used by one operation at a time, which holds Use() for its whole run.
class CMeterLink {
  public:
    CMeterLink(DeviceType deviceType, PageKind page, std::string sysfsRoot = "/sys");
    ~CMeterLink();
    CMeterLink(const CMeterLink&) = delete;
    CMeterLink& operator=(const CMeterLink&) = delete;

    // Held by the operation that uses this link. While held, no other page closes its port.
    [[nodiscard]] std::unique_lock<std::mutex> Use() { return std::unique_lock(m_inUse); }

    // Makes sure the port is open on the meter. Every other page first gives up a port it kept
    // open, so no page hides the meter from another. Then a port this page kept open from an
    // operation that stopped early is reused (unless its line hung up); otherwise the page's
    // probe searches and the port found is opened. False when no meter was found or its port
    // could not be opened.
    bool ConnectMeter();
    // After ConnectMeter failed: which ports were tried and why each failed, a line each.
    std::string ConnectFailureDetails() const;

    // Sends `command` (the whole buffer) and reads the reply as `shape` says (see meter/pacing.h:
    // a read is taken as soon as it is complete unless pacing is asked for). Cancellation is
    // checked before the send and inside every wait until the reply begins; a reply that has
    // begun is read to its end (or its read limit), so a stop never leaves an exchange half read.
    Reply Exchange(std::span<const std::uint8_t> command, const ExchangeShape& shape);
    // Whether this link's exchanges keep the described pacing.
    bool Paced() const;
    // An operation's own rest between exchanges: `ms` when paced, none otherwise; false when the
    // operation is being cancelled.
    bool Rest(int ms);
    // Whether a fast read failed and then succeeded at the described pacing since the last call.
    bool TakeSlowedDown();

    // Searches only `port` (the operator named it): the probe still tells the command family.
    void SearchOnly(std::string port) { m_finder.SearchOnly(std::move(port)); }
    // Every listed port a meter of the model answers the page's probe on, in the list's order;
    // none is kept open. The ports are probed at the same time, each on a thread of its own.
    std::vector<std::string> FindEveryMeter();
    // The port the last search found.
    const std::string& PortName() const { return m_portName; }
    // Which meter is on that port: its USB serial adapter's identity, or "none"
    // (meter/portidentity.h).
    const std::string& MeterIdentity() const { return m_identity; }

    bool TextProtocol() const { return m_finder.TextProtocol(); }
    // The command family the last search found: "aa" (AA frames), "frames" (two-letter frames)
    // or "text" (text commands).
    const char* FamilyName() const;
    DeviceType Device() const { return m_deviceType; }
    void ClosePort() { m_comm.ClosePort(); }
    bool IsOpen() const { return m_comm.IsOpen(); }

  private:
    std::string RunProbe() { return RunProbe(m_finder); }
    std::string RunProbe(CPortFinder& finder) const;
    void CloseIfIdle();
    static void ReleaseOtherPorts(const CMeterLink* self);
    void DiscardStaleTail();
    bool RestAfterFastRead();
    Reply ExchangeOnce(std::span<const std::uint8_t> command, const ExchangeShape& shape,
                       bool fast);
    ExchangeStatus ReadReply(const ExchangeShape& shape, Reply& reply, bool fast);

    const DeviceType m_deviceType;
    const PageKind m_page;
    std::mutex m_inUse;  // held by the operation running on this link (guards m_comm, m_finder,
                         // m_portName)
    CVantrelComm m_comm;
    CPortFinder m_finder;
    std::string m_portName;
    std::string m_identity = kNoIdentity;
    bool m_tailPossible = true;  // the last reply may not have been read to its end
    bool m_slowedDown = false;   // see TakeSlowedDown
    bool m_guardNext = true;     // the last reply is followed by a rest in the described pacing
    std::chrono::steady_clock::time_point m_restUntil;  // see RestAfterFastRead
};

}  // namespace tarvex
