#include "sim/metersim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

namespace tarvex::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleGapMs = 8;  // a request ends when the line has been quiet this long
constexpr std::chrono::milliseconds kDripInterval{30};
// How long an unplug after a reply waits for the reply to reach the program's side, and for the
// program to read it.
constexpr std::chrono::milliseconds kReplyArrival{50};
constexpr std::chrono::milliseconds kReplyReadLimit{2000};

unsigned BaudOf(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, unsigned>, 10> kRates{{
        {B1200, 1200},
        {B2400, 2400},
        {B4800, 4800},
        {B9600, 9600},
        {B19200, 19200},
        {B38400, 38400},
        {B57600, 57600},
        {B115200, 115200},
        {B230400, 230400},
        {B460800, 460800},
    }};
    for (const auto& [code, baud] : kRates) {
        if (code == speed) return baud;
    }
    return 0;
}

// Bit 6 turns a digit into a letter, a little-endian float's top byte into one whose exponent is
// far off, and any byte of a two-letter frame into one its check sum no longer matches.
constexpr std::uint8_t kFlippedBit = 0x40;

Bytes ApplyFault(const Fault& fault, Bytes reply, std::uint32_t seed, Family family) {
    switch (fault.kind) {
        case FaultKind::WrongLead:
            for (std::size_t i = 0; i < 2 && i < reply.size(); ++i) reply[i] = 'X';
            break;
        case FaultKind::NoLineFeed:
            std::erase(reply, std::uint8_t{'\n'});
            break;
        case FaultKind::Truncate:
        case FaultKind::UnplugMidReply:
            reply.resize(reply.size() / 2);
            break;
        case FaultKind::Garbage: {
            std::mt19937 rng(seed);
            for (auto& byte : reply) byte = static_cast<std::uint8_t>(rng());
            break;
        }
        case FaultKind::Replace:
            reply = fault.replacement;
            break;
        case FaultKind::CutShort:
            reply.resize(std::min(reply.size(), fault.keep));
            break;
        case FaultKind::FlipBit:
            if (fault.at < reply.size()) reply[fault.at] ^= kFlippedBit;
            break;
        case FaultKind::LoseByte:
            if (fault.at < reply.size()) {
                reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(fault.at));
            }
            break;
        case FaultKind::WrongCheckSum:
            // Only the two-letter frames carry a check sum; AA frames and text have none.
            if (family == Family::TwoLetterFrames && reply.size() >= 5) {
                const std::uint32_t sum = ReadField(reply, 3, 2, true);
                WriteField(reply, 3, 2, true, (sum + 1) & 0xFFFF);
            }
            break;
        default:
            break;
    }
    return reply;
}

}  // namespace

MeterSim::MeterSim(SimOptions options)
    : m_options(std::move(options)),
      m_brain(m_options.model, m_options.family,
              MakeMeterData(m_options.model, m_options.records, m_options.seed)),
      m_faults(m_options.faults) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char path[128] = {};
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, path, sizeof path) != 0) {
        throw std::runtime_error("meter stand-in: cannot create a pseudo-terminal");
    }
    m_portPath = path;
    m_slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0) {
        throw std::runtime_error("meter stand-in: cannot open " + m_portPath);
    }
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Serve(); });
}

MeterSim::~MeterSim() {
    m_stop = true;
    eventfd_write(m_wake, 1);
    m_thread.join();
    Unplug();
    close(m_wake);
}

std::vector<ReceivedRequest> MeterSim::Requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void MeterSim::ClearRequests() {
    const std::lock_guard lock(m_mutex);
    m_requests.clear();
}

MeterData MeterSim::Data() const {
    const std::lock_guard lock(m_mutex);
    return m_brain.Data();
}

void MeterSim::SetFaults(std::vector<Fault> faults) {
    const std::lock_guard lock(m_mutex);
    m_faults = std::move(faults);
}

void MeterSim::Serve() {
    while (!m_stop && !m_unplugged) {
        Clock::time_point firstByte;
        const std::optional<Bytes> burst = TakeBurst(firstByte);
        if (burst) Handle(*burst, firstByte);
        m_busy = false;
    }
}

bool MeterSim::Quiet() const {
    int unread = 0;
    return !m_busy && !m_unplugged && ioctl(m_master, FIONREAD, &unread) == 0 && unread == 0;
}

// Waits for the first byte of a request, then collects bytes until the line goes quiet.
std::optional<Bytes> MeterSim::TakeBurst(Clock::time_point& firstByte) {
    std::array<pollfd, 2> fds{{{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), -1) <= 0 || (fds[1].revents & POLLIN)) return std::nullopt;
    m_busy = true;
    firstByte = Clock::now();
    Bytes burst;
    do {
        std::uint8_t chunk[512];
        const ssize_t n = read(m_master, chunk, sizeof chunk);
        if (n > 0) burst.insert(burst.end(), chunk, chunk + n);
        pollfd line{m_master, POLLIN, 0};
        if (poll(&line, 1, kIdleGapMs) <= 0 || m_stop) break;
    } while (true);
    if (burst.empty()) return std::nullopt;
    return burst;
}

void MeterSim::Handle(const Bytes& request, Clock::time_point firstByte) {
    Answer answer;
    std::optional<Fault> fault;
    int exchange = 0;
    bool unheard = false;
    {
        const std::lock_guard lock(m_mutex);
        std::optional<MeterData> before;
        if (HasFault(FaultKind::Forget)) before = m_brain.Data();
        std::optional<MeterBrain> heardNothing;  // the meter as it is, should it not hear this
        if (HasFault(FaultKind::Rest)) heardNothing = m_brain;
        const ThresholdTable thresholdsBefore = m_brain.Data().thresholds;
        answer = m_brain.Respond(request);
        exchange = m_exchanges++;
        m_requests.push_back({firstByte, request, answer.kind});
        RefuseStores(answer.kind, exchange, thresholdsBefore);
        fault = FaultFor(answer.kind, exchange);
        if (fault && fault->kind == FaultKind::Forget) m_brain.RestoreData(std::move(*before));
        // A resting meter does not hear a request that comes too soon after its last reply, so
        // the request moves nothing in it (not even to its next record).
        unheard = fault && fault->kind == FaultKind::Rest &&
                  firstByte < m_lastReplyEnd + std::chrono::milliseconds(fault->pauseMs);
        if (unheard) m_brain = std::move(*heardNothing);
        if (fault && fault->kind == FaultKind::NoNumber) {
            MeterBrain blank(m_options.model, m_options.family, WithoutNumbers(m_brain.Data()));
            answer.reply = blank.Respond(request).reply;
        }
    }
    // A meter cannot answer before the whole request has come down the line.
    if (m_options.lineRate && !SleepUntil(firstByte + request.size() * ByteTime())) return;
    if (fault && fault->kind == FaultKind::Unplug) {
        Unplug();
        return;
    }
    if (!answer.reply || unheard || (fault && fault->kind == FaultKind::Silence)) return;
    const Bytes reply =
        fault ? ApplyFault(*fault, *answer.reply, m_options.seed + exchange, m_options.family)
              : *answer.reply;
    DeliverPaced(reply, fault);
    m_lastReplyEnd = Clock::now();
    if (fault && fault->kind == FaultKind::UnplugAfterReply) AwaitReplyRead();
    if (fault &&
        (fault->kind == FaultKind::UnplugMidReply || fault->kind == FaultKind::UnplugAfterReply)) {
        Unplug();
    }
}

// Waits (a limited time) until the program's side holds no unread byte: a device that vanishes
// at once would take its last bytes with it, as the line's hang-up discards them. The bytes
// written reach the program's side a moment later, so first wait briefly for them to show.
void MeterSim::AwaitReplyRead() {
    const auto unread = [this] {
        int count = 0;
        return ioctl(m_slave, FIONREAD, &count) == 0 ? count : 0;
    };
    const auto waitWhile = [this](Clock::time_point limit, const auto& condition) {
        while (condition() && Clock::now() < limit) {
            if (!SleepUntil(Clock::now() + std::chrono::milliseconds(1))) return;
        }
    };
    waitWhile(Clock::now() + kReplyArrival, [&] { return unread() == 0; });
    waitWhile(Clock::now() + kReplyReadLimit, [&] { return unread() > 0; });
}

// A write the meter answers as usual but does not keep. Called with m_mutex held.
void MeterSim::RefuseStores(const std::string& kind, int exchange, const ThresholdTable& before) {
    if (kind != "threshold-set" && kind != "name-set") return;
    for (const Fault& fault : m_faults) {
        if (fault.kind == FaultKind::RefuseStore && fault.AppliesTo(kind, exchange) &&
            fault.row >= 0 && fault.row < static_cast<int>(before.size())) {
            m_brain.RestoreThresholdRow(fault.row, before[fault.row]);
        }
    }
}

// Called with m_mutex held.
bool MeterSim::HasFault(FaultKind kind) const {
    return std::any_of(m_faults.begin(), m_faults.end(),
                       [kind](const Fault& fault) { return fault.kind == kind; });
}

// The fault that shapes the reply; a refused store leaves the reply as it is.
std::optional<Fault> MeterSim::FaultFor(const std::string& kind, int exchange) const {
    for (const Fault& fault : m_faults) {
        if (fault.kind != FaultKind::RefuseStore && fault.AppliesTo(kind, exchange)) {
            return fault;
        }
    }
    return std::nullopt;
}

// Writes the reply no faster than the line (or the drip) carries it: a byte is handed over once
// it would have been received completely.
void MeterSim::DeliverPaced(const Bytes& reply, const std::optional<Fault>& fault) {
    const FaultKind kind = fault ? fault->kind : FaultKind::Silence;
    const auto pause = std::chrono::milliseconds(fault ? fault->pauseMs : 0);
    if (kind == FaultKind::SlowStart && !SleepUntil(Clock::now() + pause)) return;
    if (kind == FaultKind::PauseMid) {
        const std::size_t half = reply.size() / 2;
        Deliver(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(half)), false);
        if (!SleepUntil(Clock::now() + pause)) return;
        Deliver(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(half), reply.end()), false);
        return;
    }
    Deliver(reply, kind == FaultKind::SlowDrip);
}

void MeterSim::Deliver(const Bytes& reply, bool drip) {
    const std::chrono::nanoseconds interval =
        drip ? std::chrono::nanoseconds(kDripInterval)
             : (m_options.lineRate ? ByteTime() : std::chrono::nanoseconds(0));
    const auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < reply.size() && !m_unplugged) {
        std::size_t due = reply.size();
        if (interval.count() > 0) {
            due = std::min<std::size_t>(reply.size(), (Clock::now() - start) / interval);
        }
        if (due > sent) {
            // A full line buffer drops what does not fit, as an overrun UART would.
            const ssize_t n = write(m_master, reply.data() + sent, due - sent);
            sent = n > 0 ? sent + static_cast<std::size_t>(n) : due;
        } else if (!SleepUntil(start + (sent + 1) * interval)) {
            break;
        }
    }
}

std::chrono::nanoseconds MeterSim::ByteTime() const {
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0) return std::chrono::nanoseconds(0);
    const unsigned baud = BaudOf(cfgetospeed(&tio));
    if (baud == 0) return std::chrono::nanoseconds(0);
    const tcflag_t size = tio.c_cflag & CSIZE;
    const int dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    const int bits =
        1 + dataBits + ((tio.c_cflag & PARENB) ? 1 : 0) + ((tio.c_cflag & CSTOPB) ? 2 : 1);
    return std::chrono::nanoseconds(1'000'000'000LL * bits / baud);
}

void MeterSim::Unplug() {
    m_unplugged = true;
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
    m_slave = -1;
    m_master = -1;
}

// Sleeps until `when`; false when the stand-in is stopping.
bool MeterSim::SleepUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    if (left.count() > 0) {
        pollfd wake{m_wake, POLLIN, 0};
        if (poll(&wake, 1, static_cast<int>(left.count())) > 0) return false;
    }
    return !m_stop;
}

}  // namespace tarvex::sim
