#include "meter/meterlink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <utility>

#include "meter/frames.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "meter/portidentity.h"
#include "meter/portlist.h"

namespace tarvex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBitsPerByte = 11;  // start bit, 8 data bits, 2 stop bits
constexpr std::size_t kQuietBytes = 2;
// Fast reads: before each request the line rests this many byte times, so a meter that has just
// sent its last byte is listening again (only where the described pacing rests at all: after an
// exchange without a settle time it sends the next request the moment the reply is whole); a frame
// that stops short of its buffer is complete once its decoded bytes are in and the line has been
// silent this long (at least kShortFrameSilence: a USB serial adapter hands bytes over in packets
// up to 16 ms apart).
constexpr std::size_t kGuardBytes = 4;
constexpr std::size_t kSilenceBytes = 4;
constexpr auto kShortFrameSilence = std::chrono::milliseconds(20);
// The described pacing's wait after a reply's first byte, before its settle time.
constexpr int kAfterFirstReplyMs = 10;

// Every page's link, so that an operation can ask the idle others to give up the meter's port.
std::mutex g_linksMutex;  // guards g_links
std::set<CMeterLink*> g_links;

// How long `bytes` take on the line at `baud`: real time, not link time, since the meter's
// line does not run faster when a test scales the waits.
Clock::duration LineTime(std::size_t bytes, unsigned baud) {
    return std::chrono::microseconds(bytes * kBitsPerByte * 1'000'000 / baud);
}

// Bytes a frame is read to before the read limit: an acknowledgement's own frame, or else the
// whole buffer (a decoded frame's rest is read too, so no tail is left for the next reply).
std::size_t WholeFrame(const ExchangeShape& shape) {
    const bool acknowledgement = shape.end.kind == ReplyEnd::Kind::Bytes && shape.end.lead > 0;
    return acknowledgement ? std::min(shape.end.bytes, shape.capacity) : shape.capacity;
}

// A decoded frame is whole, or ends exactly at its last field (a meter that stops there); any
// other length lost or gained bytes on the way. A sealed frame's length byte and check sum hold.
bool FrameSound(const Reply& reply, const ExchangeShape& shape) {
    const bool decoded = shape.end.kind == ReplyEnd::Kind::Bytes && shape.end.lead == 0;
    if (!decoded) return true;
    const std::size_t fieldsEnd = std::min(shape.end.bytes, shape.capacity);
    if (reply.count != fieldsEnd && reply.count < shape.capacity) return false;
    return !shape.end.sealed ||
           frames::TwoLetterFrameSound(std::span(reply.bytes).first(shape.capacity), fieldsEnd);
}

bool EndArrived(const Reply& reply, const ExchangeShape& shape) {
    const auto arrived = std::span(reply.bytes).first(reply.count);
    if (shape.end.kind == ReplyEnd::Kind::LineFeed) {
        return std::find(arrived.begin(), arrived.end(), std::uint8_t{'\n'}) != arrived.end();
    }
    return reply.count >= std::min(shape.end.bytes, shape.capacity);
}

}  // namespace

CMeterLink::CMeterLink(DeviceType deviceType, PageKind page, std::string sysfsRoot)
    : m_deviceType(deviceType), m_page(page), m_finder(std::move(sysfsRoot)) {
    const std::lock_guard lock(g_linksMutex);
    g_links.insert(this);
}

CMeterLink::~CMeterLink() {
    const std::lock_guard lock(g_linksMutex);
    g_links.erase(this);
}

bool CMeterLink::ConnectMeter() {
    ReleaseOtherPorts(this);
    if (m_comm.IsOpen() && !m_comm.LineHungUp()) return true;
    m_comm.ClosePort();
    if (OperationCancelled()) return false;
    const std::string port = RunProbe();
    if (port.empty() || OperationCancelled()) return false;
    m_portName = port;
    m_identity = PortIdentity(port, m_finder.SysfsRoot());
    if (m_comm.OpenPort(port, BaudRateOf(m_deviceType)) < 0) {
        m_finder.NoteUnusablePort(port);
        return false;
    }
    m_tailPossible = true;  // the probe's reply may still be on its way
    m_guardNext = true;     // the described search rests after the find
    m_restUntil = std::max(m_restUntil, m_finder.RestedAt());
    return true;
}

std::vector<std::string> CMeterLink::FindEveryMeter() {
    ReleaseOtherPorts(this);
    m_comm.ClosePort();
    std::vector<std::string> ports;
    ListSerialPorts(ports, m_finder.SysfsRoot());
    const std::stop_token cancel = CurrentCancellation();
    std::vector<std::future<bool>> answered;
    for (const std::string& port : ports) {
        answered.push_back(std::async(std::launch::async, [this, &port, cancel] {
            const PauseCancellation cancellation(cancel);
            CPortFinder finder(m_finder.SysfsRoot());
            finder.SearchOnly(port);
            return !RunProbe(finder).empty();
        }));
    }
    std::vector<std::string> meters;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (answered[i].get()) meters.push_back(ports[i]);
    }
    return meters;
}

std::string CMeterLink::ConnectFailureDetails() const {
    const std::vector<std::string>& tried = m_finder.PortsTried();
    if (tried.empty()) return "No serial port was found.";
    std::string details = "Ports tried:";
    for (const std::string& line : tried) details += "\n" + line;
    return details;
}

void CMeterLink::ReleaseOtherPorts(const CMeterLink* self) {
    const std::lock_guard lock(g_linksMutex);
    for (CMeterLink* link : g_links) {
        if (link != self) link->CloseIfIdle();
    }
}

// A link whose operation is running keeps its port: that operation is using it.
void CMeterLink::CloseIfIdle() {
    std::unique_lock lock(m_inUse, std::try_to_lock);
    if (lock.owns_lock()) m_comm.ClosePort();
}

std::string CMeterLink::RunProbe(CPortFinder& finder) const {
    switch (m_deviceType) {
        case DeviceType::RQ7A:
            return finder.ProbeAA40();
        case DeviceType::RV7B:
            return m_page == PageKind::AdjustValue ? finder.ProbeTN() : finder.ProbeAA79();
        case DeviceType::RQ8A:
        case DeviceType::RQ8C:
            return finder.ProbeTN();
    }
    return {};
}

bool CMeterLink::Paced() const { return PortPaced(m_portName); }

bool CMeterLink::Rest(int ms) { return Paced() ? Pause(ms) : !OperationCancelled(); }

bool CMeterLink::TakeSlowedDown() { return std::exchange(m_slowedDown, false); }

// A read (no acknowledgement) is fast unless pacing was asked for or this port needed it. A fast
// read that came back short, damaged or not at all is asked once more at the described pacing,
// and where that mends it the port stays paced: a read is safe to repeat, a write never is. A read
// the meter answers in turn is asked again only when nothing came back (the meter did not hear it);
// a reply it began is judged as the described pacing judges it (ReadReply), so the pace would not
// mend it.
Reply CMeterLink::Exchange(std::span<const std::uint8_t> command, const ExchangeShape& shape) {
    const bool fast = shape.end.lead == 0 && !Paced();
    Reply reply = ExchangeOnce(command, shape, fast);
    const bool badReply =
        reply.status == ExchangeStatus::Short || reply.status == ExchangeStatus::Damaged;
    const bool askAgain = reply.status == ExchangeStatus::NoReply || (badReply && shape.repeatable);
    if (!fast || !askAgain) return reply;
    // The rest of the reply the meter was still giving belongs to no request: it has the
    // described read limit to end, and what it sent is discarded before the request goes again.
    if (!Pause(std::max(shape.settleMs, shape.readLimitMs))) {
        reply.status = ExchangeStatus::Cancelled;
        return reply;
    }
    reply = ExchangeOnce(command, shape, false);
    // Kept and said only when the pace was the cure: a meter that fails paced too is failing.
    if (reply.Complete()) {
        RememberPortNeedsPacing(m_portName);
        m_slowedDown = true;
    }
    return reply;
}

Reply CMeterLink::ExchangeOnce(std::span<const std::uint8_t> command, const ExchangeShape& shape,
                               bool fast) {
    Reply reply;
    reply.bytes.assign(std::max(shape.capacity, shape.replyBuffer), 0);
    if (OperationCancelled()) {
        reply.status = ExchangeStatus::Cancelled;
        return reply;
    }
    if (m_tailPossible) DiscardStaleTail();
    if (fast) {
        if (m_guardNext) {
            std::this_thread::sleep_for(LineTime(kGuardBytes, BaudRateOf(m_deviceType)));
        }
    } else if (!RestAfterFastRead()) {
        reply.status = ExchangeStatus::Cancelled;
        return reply;
    }
    m_tailPossible = true;  // until a reply is read to its end
    m_guardNext = shape.settleMs > 0;
    if (m_comm.SendAndWait(command, !fast)) {
        // A paced exchange after this one waits out the settle time this one skips.
        if (fast) {
            m_restUntil = std::max(
                m_restUntil, Clock::now() + LinkDuration(shape.settleMs + kAfterFirstReplyMs));
        }
        // The reply has begun: it is read to its end or its limit, whatever stop comes meanwhile.
        const CancellationHeld replyBegun;
        reply.status = ReadReply(shape, reply, fast);
    } else if (OperationCancelled()) {
        reply.status = ExchangeStatus::Cancelled;
    } else if (m_comm.LineHungUp() || m_comm.LastSendIncomplete()) {
        reply.status = ExchangeStatus::HungUp;
    } else {
        reply.status = ExchangeStatus::NoReply;
    }
    if (reply.status == ExchangeStatus::HungUp) m_comm.ClosePort();
    return reply;
}

// A write (or any paced exchange) after fast reads finds the meter as rested as the described
// pacing would have left it: the last reply's settle time has passed since it started (after a
// fast search, the wait after the find has passed).
bool CMeterLink::RestAfterFastRead() {
    while (Clock::now() < m_restUntil) {
        if (!Pause(1)) return false;
    }
    return true;
}

// What an earlier reply still sends belongs to no request: discard it until the line has been
// quiet for a couple of byte times (SendAndWait then clears what is left before it writes). Only
// needed after a reply that was not read to its end, or after the probe's.
void CMeterLink::DiscardStaleTail() {
    const auto quiet = LineTime(kQuietBytes, BaudRateOf(m_deviceType));
    std::array<std::uint8_t, 100> scratch{};
    bool arrived = true;
    while (arrived && !OperationCancelled()) {
        std::this_thread::sleep_for(quiet);
        arrived = false;
        while (m_comm.ReadBytes(scratch, 0) > 0) arrived = true;
    }
}

// The reply has started. Paced, waits the settle time first; then reads until its end arrives or
// the limit passes; what a slow meter still sends after that is discarded before the next send.
// Fast, a frame that stops short of its buffer is complete after a silence once its decoded
// bytes are in (not a read that cannot be asked again: the silence may be a pause).
ExchangeStatus CMeterLink::ReadReply(const ExchangeShape& shape, Reply& reply, bool fast) {
    const auto deadline = Clock::now() + LinkDuration(std::max(shape.settleMs, shape.readLimitMs)) +
                          2 * LineTime(shape.capacity, BaudRateOf(m_deviceType));
    const auto silence = std::max<Clock::duration>(
        kShortFrameSilence, LineTime(kSilenceBytes, BaudRateOf(m_deviceType)));
    if (!fast && !Pause(shape.settleMs)) return ExchangeStatus::Cancelled;
    const auto buffer = std::span(reply.bytes).first(shape.capacity);
    for (;;) {
        reply.count += static_cast<std::size_t>(
            m_comm.ReadBytes(buffer.subspan(reply.count), shape.readLimitMs));
        if (shape.end.kind == ReplyEnd::Kind::LineFeed && EndArrived(reply, shape)) {
            m_tailPossible = false;
            return ExchangeStatus::Complete;
        }
        if (m_comm.LineHungUp()) return ExchangeStatus::HungUp;
        // A frame shorter than that is complete by the read limit once the bytes it is judged by
        // are in.
        const bool whole = reply.count >= WholeFrame(shape);
        if (whole && shape.end.kind == ReplyEnd::Kind::Bytes) m_tailPossible = false;
        if (whole || Clock::now() >= deadline) {
            const bool judged =
                EndArrived(reply, shape) || (shape.end.lead > 0 && reply.count >= shape.end.lead);
            if (!judged) return ExchangeStatus::Short;
            return FrameSound(reply, shape) ? ExchangeStatus::Complete : ExchangeStatus::Damaged;
        }
        const bool decodedIn = fast && shape.repeatable &&
                               shape.end.kind == ReplyEnd::Kind::Bytes && shape.end.lead == 0 &&
                               EndArrived(reply, shape);
        const auto waitUntil = decodedIn ? std::min(deadline, Clock::now() + silence) : deadline;
        if (!m_comm.WaitForInput(waitUntil)) {
            if (OperationCancelled()) return ExchangeStatus::Cancelled;
            if (decodedIn && Clock::now() < deadline) {
                return FrameSound(reply, shape) ? ExchangeStatus::Complete
                                                : ExchangeStatus::Damaged;
            }
        }
    }
}

const char* CMeterLink::FamilyName() const {
    const bool aaFrames = m_page != PageKind::AdjustValue &&
                          (m_deviceType == DeviceType::RQ7A || m_deviceType == DeviceType::RV7B);
    if (aaFrames) return "aa";
    return TextProtocol() ? "text" : "frames";
}

}  // namespace tarvex
