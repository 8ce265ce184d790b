#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/meterbrain.h"

namespace tarvex::sim {

enum class FaultKind {
    Silence,           // no reply
    WrongLead,         // the reply's first two bytes are replaced by "XX"
    NoLineFeed,        // line feeds removed from the reply
    Truncate,          // only the first half of the reply
    SlowDrip,          // the reply trickles at one byte per 30 ms
    Garbage,           // random bytes of the reply's length
    Replace,           // `replacement` instead of the reply
    Unplug,            // the device vanishes before answering
    UnplugMidReply,    // the first half of the reply, then the device vanishes
    UnplugAfterReply,  // the whole reply; the device vanishes once the program has read it
    Forget,       // the usual reply, but the meter keeps nothing the request would have changed
    RefuseStore,  // acknowledges a write of threshold row `row` as usual but keeps the old row
    CutShort,     // only the reply's first `keep` bytes: a meter whose frame ends sooner
    NoNumber,     // the reply as usual, but every number in it NaN (floats) or "nan" (text)
    // Damage on the line:
    FlipBit,        // bit 6 (0x40) of reply byte `at` inverted; a shorter reply goes unchanged
    LoseByte,       // reply byte `at` left out, the rest moving up; a shorter reply goes unchanged
    WrongCheckSum,  // a two-letter frame's check sum (bytes 3-4) one more than its bytes add up to
    // A meter slower than the line: each sound, each taking `pauseMs`.
    PauseMid,   // the reply's first half, a pause, then the rest
    SlowStart,  // the reply's first byte only after the pause
    Rest,       // a request arriving sooner than the pause after the last reply ends is dropped
};

// A fault applies to requests of `requestKind` (empty: every kind) from exchange number
// `fromExchange` on (exchanges counted from 0 over all requests the meter received), up to
// `lastExchange` when that is set (a meter that falters once).
struct Fault {
    FaultKind kind = FaultKind::Silence;
    std::string requestKind;
    int fromExchange = 0;
    Bytes replacement;
    int row = 0;            // RefuseStore: the threshold row (from 0) the meter does not keep
    std::size_t keep = 0;   // CutShort: how many of the reply's bytes are sent
    std::size_t at = 0;     // FlipBit, LoseByte: the reply byte (from 0) the line damages
    int pauseMs = 0;        // PauseMid, SlowStart, Rest
    int lastExchange = -1;  // -1: every exchange from `fromExchange` on

    bool AppliesTo(const std::string& request, int exchange) const {
        return exchange >= fromExchange && (lastExchange < 0 || exchange <= lastExchange) &&
               (requestKind.empty() || requestKind == request);
    }
};

struct SimOptions {
    Model model = Model::RV7B;
    Family family = Family::AaFrames;
    int records = 12;
    std::uint32_t seed = 1;
    bool lineRate = true;  // deliver bytes no faster than the baud rate the program set
    std::vector<Fault> faults;
};

struct ReceivedRequest {
    std::chrono::steady_clock::time_point time;
    Bytes bytes;
    std::string kind;
};

// The meter stand-in: a pseudo-terminal whose far end answers like the chosen meter. A request
// is the burst of bytes before a short idle gap. Every method may be called from any thread.
class MeterSim {
  public:
    explicit MeterSim(SimOptions options);
    ~MeterSim();
    MeterSim(const MeterSim&) = delete;
    MeterSim& operator=(const MeterSim&) = delete;

    // The device path the program opens.
    const std::string& PortPath() const { return m_portPath; }
    std::vector<ReceivedRequest> Requests() const;
    void ClearRequests();
    MeterData Data() const;
    void SetFaults(std::vector<Fault> faults);
    bool Unplugged() const { return m_unplugged; }
    // True when the meter has answered every request that reached it and no reply is on its way
    // down the line (a slow one may take a second). Bytes the program wrote reach the meter a
    // moment later, so a caller that needs the line at rest waits for a quiet stretch.
    bool Quiet() const;

  private:
    void Serve();
    std::optional<Bytes> TakeBurst(std::chrono::steady_clock::time_point& firstByte);
    void Handle(const Bytes& request, std::chrono::steady_clock::time_point firstByte);
    bool HasFault(FaultKind kind) const;
    std::optional<Fault> FaultFor(const std::string& kind, int exchange) const;
    void RefuseStores(const std::string& kind, int exchange, const ThresholdTable& before);
    void Deliver(const Bytes& reply, bool drip);
    // The reply as the fault has the meter send it in time: a slow start, a pause midway.
    void DeliverPaced(const Bytes& reply, const std::optional<Fault>& fault);
    std::chrono::nanoseconds ByteTime() const;
    void Unplug();
    void AwaitReplyRead();
    bool SleepUntil(std::chrono::steady_clock::time_point when);

    const SimOptions m_options;
    int m_master = -1;
    int m_slave = -1;  // held open so the line survives the program closing its side
    int m_wake = -1;   // eventfd that stops the serving thread
    std::string m_portPath;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_unplugged{false};
    std::atomic<bool> m_busy{false};  // from a request's first byte until its reply is out

    mutable std::mutex m_mutex;  // guards m_brain, m_requests, m_faults, m_exchanges
    MeterBrain m_brain;
    std::vector<ReceivedRequest> m_requests;
    std::vector<Fault> m_faults;
    int m_exchanges = 0;
    std::chrono::steady_clock::time_point m_lastReplyEnd;  // serving thread only

    std::thread m_thread;  // last member: starts after everything it uses exists
};

}  // namespace tarvex::sim
