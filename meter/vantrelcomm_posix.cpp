// The serial port on POSIX termios, with a poll() watcher woken through an eventfd.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "meter/diagnostics.h"
#include "meter/pause.h"
#include "meter/vantrelcomm.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvex::PortEvent;

constexpr int kWriteLimitMs = 10000;  // longest wait for one write to complete
constexpr int kWatcherEventWaitMs = 10000;
constexpr int kHoldRecheckMs = 100;  // safety net; holds normally end by a wake
constexpr int kOutputSliceMs = 20;
constexpr int kInputSliceMs = 20;
constexpr short kLineErrorEvents = POLLERR | POLLHUP | POLLNVAL;

std::string DevicePath(const std::string& portName) {
    return portName.find('/') == std::string::npos ? "/dev/" + portName : portName;
}

std::optional<speed_t> SpeedFor(unsigned baudRate) {
    static constexpr std::array<std::pair<unsigned, speed_t>, 10> kSpeeds{{
        {1200, B1200},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
        {230400, B230400},
        {460800, B460800},
    }};
    for (const auto& [baud, speed] : kSpeeds) {
        if (baud == baudRate) return speed;
    }
    return std::nullopt;
}

// Raw 8-bit line as a Windows port has it: no echo, no line editing, no character translation,
// no software flow control. The meter's 1.5 stop bits have no termios setting; 2 is the nearest.
bool ApplyLineSettings(int fd, unsigned baudRate) {
    const auto speed = SpeedFor(baudRate);
    termios tio{};
    if (!speed || tcgetattr(fd, &tio) != 0) return false;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tio.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, *speed) == 0 && cfsetospeed(&tio, *speed) == 0 &&
           tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Exclusive for everyone: TIOCEXCL keeps other users out, the lock keeps out root and other
// instances of this program alike. A pseudo-terminal may refuse TIOCEXCL; the lock still holds.
bool TakeExclusive(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    ioctl(fd, TIOCEXCL);
    return true;
}

bool LineErrorPending(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) < 0 || (p.revents & kLineErrorEvents) != 0;
}

void DrainWake(int wakeFd) {
    eventfd_t ignored = 0;
    eventfd_read(wakeFd, &ignored);
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

PortEvent WaitForPortEvent(int fd, int wakeFd) {
    std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), tarvex::LinkTimeoutMs(kWatcherEventWaitMs));
    if (ready == 0) return PortEvent::TimedOut;
    if (ready < 0) return errno == EINTR ? PortEvent::Woken : PortEvent::LineError;
    if (fds[0].revents & kLineErrorEvents) return PortEvent::LineError;
    if (fds[1].revents & POLLIN) {
        DrainWake(wakeFd);
        return PortEvent::Woken;
    }
    return PortEvent::Received;
}

}  // namespace

std::intptr_t CVantrelComm::OpenPort(const std::string& portName, unsigned baudRate) {
    ClosePort();
    StopWatcher();  // no watcher may look at m_hComm while it changes
    const int fd = open(DevicePath(portName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // A port whose line cannot be set up is released: left open, it would pass for a connected
    // meter while speaking at the wrong settings.
    if (!TakeExclusive(fd) || !ApplyLineSettings(fd, baudRate)) {
        close(fd);
        return -1;
    }
    // POSIX has no driver queue sizes to set, and the read and write time-outs live where they
    // act: reads take only what has arrived, writes wait at most their limit (WriteBytes).
    tcflush(fd, TCIOFLUSH);
    m_hComm = fd;
    return fd;
}

void CVantrelComm::ClosePort() {
    if (!IsOpen()) return;
    ReleaseWatcher();
    const int fd = Fd(m_hComm);
    tcflush(fd, TCIOFLUSH);
    ioctl(fd, TIOCNXCL);  // the exclusive mark would outlive us while a peer holds the line
    close(fd);
    m_hComm = kClosed;
}

int CVantrelComm::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) return 0;
    const int fd = Fd(m_hComm);
    // Stale input goes; the output queue stays, since its bytes were already counted as written.
    tcflush(fd, TCIFLUSH);
    const int limitMs =
        static_cast<int>(std::min<std::size_t>(100 * bytes.size() + 2000, kWriteLimitMs));
    const auto deadline = Clock::now() + tarvex::LinkDuration(limitMs);
    std::size_t done = 0;
    while (done < bytes.size() && !tarvex::OperationCancelled()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // Short slices, so a cancelled operation stops waiting for a stuck line at once.
        pollfd p{fd, POLLOUT, 0};
        const int slice = static_cast<int>(std::min<long long>(left.count(), kOutputSliceMs));
        if (poll(&p, 1, slice) < 0 || (p.revents & kLineErrorEvents)) break;
    }
    return static_cast<int>(done);
}

int CVantrelComm::ReadBytes(std::span<std::uint8_t> buffer, int /*timeoutMs*/) {
    if (!IsOpen()) return 0;
    const int fd = Fd(m_hComm);
    if (LineErrorPending(fd)) {
        tcflush(fd, TCIFLUSH);
        return 0;
    }
    const int waiting = QueuedInput();
    if (waiting <= 0 || buffer.empty()) return 0;
    std::fill_n(buffer.begin(), std::min<std::size_t>(4, buffer.size()), std::uint8_t{0});
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(waiting));
    ssize_t n = 0;
    do {
        n = read(fd, buffer.data(), want);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int>(n) : 0;
}

// Slices as the write's, so a cancelled operation stops waiting at once; the poll itself returns
// the moment a byte comes or the line fails.
bool CVantrelComm::WaitForInput(Clock::time_point deadline) {
    if (!IsOpen()) return false;
    const int fd = Fd(m_hComm);
    while (!tarvex::OperationCancelled()) {
        if (QueuedInput() > 0) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int slice = static_cast<int>(std::min<long long>(left.count(), kInputSliceMs));
        const int ready = poll(&p, 1, slice);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) return (p.revents & kLineErrorEvents) == 0;
    }
    return false;
}

bool CVantrelComm::LineHungUp() const { return IsOpen() && LineErrorPending(Fd(m_hComm)); }

bool CVantrelComm::OpenWake() {
    m_hWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_hWake >= 0;
}

void CVantrelComm::CloseWake() {
    if (m_hWake >= 0) close(Fd(m_hWake));
    m_hWake = -1;
}

void CVantrelComm::WakeWatcher() const {
    if (m_hWake >= 0) eventfd_write(Fd(m_hWake), 1);
}

void CVantrelComm::WatchPort() {
    WatchLoop([this] { return WaitForPortEvent(Fd(m_hComm), Fd(m_hWake)); });
}

void CVantrelComm::WaitWhileHeld() const {
    while (m_bHold != 0 && m_bWaitRun != 0) {
        pollfd p{Fd(m_hWake), POLLIN, 0};
        if (poll(&p, 1, kHoldRecheckMs) > 0) DrainWake(Fd(m_hWake));
    }
}

int CVantrelComm::QueuedInput() const {
    int waiting = 0;
    return ioctl(Fd(m_hComm), FIONREAD, &waiting) == 0 ? waiting : 0;
}
