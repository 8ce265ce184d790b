#include "meter/portfinder.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "meter/frames.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "meter/portdiagnosis.h"
#include "meter/portlist.h"
#include "meter/vantrelcomm.h"

using tarvex::wire::Bytes;

struct CPortFinder::Probe {
    unsigned baud;
    Bytes request;
    std::size_t capacity;
    int secondReadDelayMs;
    std::size_t judged;  // bytes the acceptance test reads
    bool (*accepts)(const Bytes& reply);
    const char* name;  // as the details of a failed search call it
};

namespace {

constexpr int kReplyWaitMs = 500;
constexpr int kReadLimitMs = 5000;
constexpr int kAfterFoundMs = 100;
// A fast probe's reply has ended when the line has been quiet this long after its judged bytes
// (as the link's frames that stop short: a USB serial adapter hands bytes over in packets up to
// 16 ms apart).
constexpr auto kReplyEnded = std::chrono::milliseconds(20);

Bytes Padded(std::initializer_list<std::uint8_t> start, std::size_t size) {
    Bytes bytes(start);
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace

CPortFinder::CPortFinder(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

std::string CPortFinder::ProbeAA40() {
    m_portsTried.clear();
    static const Probe probe{
        19200,
        Padded({0xAA, 0x20, 0x00, 0x08, 0x02, 0x01}, 40),
        40,
        150,
        6,
        [](const Bytes& r) { return r[0] == 0xAA && r[1] == 0x20 && r[5] != 0x01; },
        "the AA40 probe"};
    return Search(probe, PortsToSearch());
}

std::string CPortFinder::ProbeAA79() {
    m_portsTried.clear();
    static const Probe probe{9600,
                             Padded({0xAA, 0xAA}, 79),
                             79,
                             150,
                             6,
                             [](const Bytes& r) { return r[0] == 0xAA && r[5] == 0xAA; },
                             "the AA79 probe"};
    return Search(probe, PortsToSearch());
}

std::string CPortFinder::ProbeTN() {
    static const Probe twoLetter{9600,
                                 tarvex::frames::SealedTwoLetterFrame("TN", 3, 9),
                                 50,
                                 150,
                                 2,
                                 [](const Bytes& r) { return r[0] == 'T' && r[1] == 'N'; },
                                 "the two-letter probe TN"};
    static const Probe text{9600,
                            *tarvex::frames::TextCommand("*idn\n", 6),
                            50,
                            500,
                            2,
                            [](const Bytes& r) { return r[0] == 'P' && r[1] == 'r'; },
                            "the text probe *idn"};
    m_portsTried.clear();
    const std::vector<std::string> ports = PortsToSearch();
    if (std::string port = SearchTextMeterPortFirst(text, ports); !port.empty()) return port;
    if (tarvex::OperationCancelled()) return {};
    m_textMeterPort.clear();
    if (std::string port = Search(twoLetter, ports); !port.empty()) {
        m_bTextProtocol = false;
        return port;
    }
    if (tarvex::OperationCancelled()) return {};
    std::string port = Search(text, ports);
    if (!port.empty()) {
        m_bTextProtocol = true;
        m_textMeterPort = port;
    }
    return port;
}

// A text meter is silent to the two-letter probe, so every search for it would first wait out
// that probe's described window (650 ms) on its port. Fast, the port this finder last found a
// text meter on is asked the text probe alone first; when it no longer answers (another meter
// there, or none), the described search follows with a clean list of ports tried, later by the
// text probe's window (1000 ms). Paced, the search is the described one. With a two-letter meter
// of the model on another port as well, this keeps the text meter the page used last, where the
// described search would take the two-letter one (its probe goes first).
std::string CPortFinder::SearchTextMeterPortFirst(const Probe& text,
                                                  const std::vector<std::string>& ports) {
    if (m_textMeterPort.empty() || tarvex::PortPaced(m_textMeterPort)) return {};
    if (std::find(ports.begin(), ports.end(), m_textMeterPort) == ports.end()) return {};
    std::string port = Search(text, {m_textMeterPort});
    if (!port.empty()) m_bTextProtocol = true;
    m_portsTried.clear();
    return port;
}

void CPortFinder::NoteUnusablePort(const std::string& port) {
    NoteTried(port, WhyPortCannotOpen(port));
}

void CPortFinder::NoteTried(const std::string& port, const std::string& why) {
    std::string line = port + ": " + why;
    if (std::find(m_portsTried.begin(), m_portsTried.end(), line) == m_portsTried.end()) {
        m_portsTried.push_back(std::move(line));
    }
}

// The listed ports in their order, or the one port the operator named.
std::vector<std::string> CPortFinder::PortsToSearch() const {
    std::vector<std::string> ports;
    if (m_onlyPort.empty()) {
        ListSerialPorts(ports, m_sysfsRoot);
    } else {
        ports.push_back(m_onlyPort);
    }
    return ports;
}

// Tries each of `ports` in turn. A port that cannot be opened is not skipped early when paced:
// its write and reads then bring nothing and it is passed over at the same cost as a silent one.
// Why it would not open is asked at once, while the cause (a lock, a missing device) still
// stands.
std::string CPortFinder::Search(const Probe& probe, const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
        const bool paced = tarvex::PortPaced(port);
        CVantrelComm comm;
        Bytes reply(probe.capacity, 0);
        const bool opened = comm.OpenPort(port, probe.baud) >= 0;
        const std::string whyNotOpened = opened ? std::string() : WhyPortCannotOpen(port);
        comm.WriteBytes(probe.request);
        const std::optional<std::size_t> read =
            paced ? ReadPaced(comm, probe, reply) : ReadFast(comm, probe, reply);
        if (!read) return {};
        const bool accepted = probe.accepts(reply);
        comm.ClosePort();
        if (accepted) {
            tarvex::NoteMeterPort(port);
            // Fast, the reply was read to its end and the meter is listening again; only a write
            // waits out the rest (RestedAt).
            m_restedAt = std::chrono::steady_clock::now() + tarvex::LinkDuration(kAfterFoundMs);
            return !paced || tarvex::Pause(kAfterFoundMs) ? port : std::string();
        }
        if (!opened) {
            NoteTried(port, whyNotOpened);
        } else {
            NoteTried(port, (*read == 0 ? "no answer to " : "an answer that is not a meter's to ") +
                                std::string(probe.name));
        }
    }
    return {};
}

// The described reads: what has come 500 ms after the write; a reply still too short to judge
// gets the second read, which adds what came since. Nothing when the search is being cancelled.
std::optional<std::size_t> CPortFinder::ReadPaced(CVantrelComm& comm, const Probe& probe,
                                                  Bytes& reply) {
    if (!tarvex::Pause(kReplyWaitMs)) return std::nullopt;
    auto read = static_cast<std::size_t>(comm.ReadBytes(reply, kReadLimitMs));
    if (read < probe.judged) {
        if (!tarvex::Pause(probe.secondReadDelayMs)) return std::nullopt;
        read +=
            static_cast<std::size_t>(comm.ReadBytes(std::span(reply).subspan(read), kReadLimitMs));
    }
    return read;
}

// Fast: the reply is taken as soon as the bytes the test judges are in and the line has then been
// quiet for a while (the reply has ended) or the buffer is full. A meter that has not given those
// bytes by the time the described reads would have judged them (500 ms and the second read's
// delay) has not answered. The bytes judged are the ones the described reads judge, so a fast
// probe needs no second try at the described pacing. A port that did not open gives nothing.
std::optional<std::size_t> CPortFinder::ReadFast(CVantrelComm& comm, const Probe& probe,
                                                 Bytes& reply) {
    const auto deadline = std::chrono::steady_clock::now() +
                          tarvex::LinkDuration(kReplyWaitMs + probe.secondReadDelayMs);
    std::size_t read = 0;
    while (read < probe.capacity) {
        const auto until = read >= probe.judged
                               ? std::min(deadline, std::chrono::steady_clock::now() + kReplyEnded)
                               : deadline;
        if (!comm.WaitForInput(until)) break;
        const int got = comm.ReadBytes(std::span(reply).subspan(read), kReadLimitMs);
        if (got <= 0) break;  // input said to wait that cannot be read: the line failed
        read += static_cast<std::size_t>(got);
    }
    if (tarvex::OperationCancelled()) return std::nullopt;
    return read;
}
