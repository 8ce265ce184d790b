#include "meter/portfinder.h"

#include <algorithm>
#include <span>
#include <vector>

#include "meter/frames.h"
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
        19200, Padded({0xAA, 0x20, 0x00, 0x08, 0x02, 0x01}, 40), 40, 150, 6,
        [](const Bytes& r) { return r[0] == 0xAA && r[1] == 0x20 && r[5] != 0x01; },
        "the AA40 probe"};
    return Search(probe);
}

std::string CPortFinder::ProbeAA79() {
    m_portsTried.clear();
    static const Probe probe{9600, Padded({0xAA, 0xAA}, 79), 79, 150, 6,
                             [](const Bytes& r) { return r[0] == 0xAA && r[5] == 0xAA; },
                             "the AA79 probe"};
    return Search(probe);
}

std::string CPortFinder::ProbeTN() {
    static const Probe twoLetter{9600, tarvex::frames::SealedTwoLetterFrame("TN", 3, 9), 50, 150, 2,
                                 [](const Bytes& r) { return r[0] == 'T' && r[1] == 'N'; },
                                 "the two-letter probe TN"};
    static const Probe text{9600, *tarvex::frames::TextCommand("*idn\n", 6), 50, 500, 2,
                            [](const Bytes& r) { return r[0] == 'P' && r[1] == 'r'; },
                            "the text probe *idn"};
    m_portsTried.clear();
    if (std::string port = Search(twoLetter); !port.empty()) {
        m_bTextProtocol = false;
        return port;
    }
    if (tarvex::OperationCancelled()) return {};
    std::string port = Search(text);
    if (!port.empty()) m_bTextProtocol = true;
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

// Tries every listed port in turn. A port that cannot be opened is not skipped early: its write
// and reads then bring nothing and it is passed over at the same cost as a silent one. Why it
// would not open is asked at once, while the cause (a lock, a missing device) still stands.
std::string CPortFinder::Search(const Probe& probe) {
    std::vector<std::string> ports;
    if (m_onlyPort.empty()) {
        ListSerialPorts(ports, m_sysfsRoot);
    } else {
        ports.push_back(m_onlyPort);
    }
    for (const std::string& port : ports) {
        CVantrelComm comm;
        Bytes reply(probe.capacity, 0);
        const bool opened = comm.OpenPort(port, probe.baud) >= 0;
        const std::string whyNotOpened = opened ? std::string() : WhyPortCannotOpen(port);
        comm.WriteBytes(probe.request);
        if (!tarvex::Pause(kReplyWaitMs)) return {};
        // A reply still too short to judge gets the second read, which adds what came since.
        auto read = static_cast<std::size_t>(comm.ReadBytes(reply, kReadLimitMs));
        if (read < probe.judged) {
            if (!tarvex::Pause(probe.secondReadDelayMs)) return {};
            read += static_cast<std::size_t>(
                comm.ReadBytes(std::span(reply).subspan(read), kReadLimitMs));
        }
        const bool accepted = probe.accepts(reply);
        comm.ClosePort();
        if (accepted) {
            tarvex::NoteMeterPort(port);
            return tarvex::Pause(kAfterFoundMs) ? port : std::string();
        }
        if (!opened) {
            NoteTried(port, whyNotOpened);
        } else {
            NoteTried(port, (read == 0 ? "no answer to " : "an answer that is not a meter's to ") +
                                std::string(probe.name));
        }
    }
    return {};
}
