/*
 * Plays a meter on the master side of a pseudo-terminal. The constructor opens the line and starts
 * a thread that waits for a burst of bytes, notes it with the line speed, asks the answerer for a
 * reply and writes that back, whole or in two parts. An eventfd ends the thread. Requests heard
 * and split settings have a mutex each, because tests reach them while the thread runs.
 */
#include "support/scriptedmeter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace tarvex::test {
namespace {

constexpr int kIdleGapMs = 1;  // ends a request burst (the program writes each in one go)

}  // namespace

ScriptedMeter::ScriptedMeter(Answerer answer) : m_answer(std::move(answer)) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        throw std::runtime_error("no pseudo-terminal for the scripted meter");
    }
    m_portPath = ptsname(m_master);
    m_slave = open(m_portPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC);
    if (m_slave < 0 || m_wake < 0) throw std::runtime_error("no line for the scripted meter");
    m_thread = std::thread([this] { Serve(); });
}

ScriptedMeter::~ScriptedMeter() {
    // Nothing reads the eventfd, so it stays signalled and ends each later wait, also one inside
    // TakeBurst. The descriptors are closed after the join because the thread uses them until
    // then.
    eventfd_write(m_wake, 1);
    m_thread.join();
    close(m_wake);
    close(m_slave);
    close(m_master);
}

std::vector<HeardRequest> ScriptedMeter::Heard() const {
    const std::lock_guard lock(m_heardMutex);
    return m_heard;
}

bool ScriptedMeter::WaitReadable(int timeoutMs) const {
    // The wake signal wins over waiting bytes. A timeout of -1 waits without limit.
    std::array<pollfd, 2> fds{{{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}}};
    return poll(fds.data(), fds.size(), timeoutMs) > 0 && fds[1].revents == 0 &&
           (fds[0].revents & POLLIN) != 0;
}

// Call it once bytes are waiting, or the first read blocks. A 600-byte request needs at least two
// reads of the 512-byte buffer and still counts as one burst.
MeterBytes ScriptedMeter::TakeBurst() {
    MeterBytes burst;
    std::array<std::uint8_t, 512> buffer{};
    do {
        const ssize_t n = read(m_master, buffer.data(), buffer.size());
        if (n <= 0) break;
        burst.insert(burst.end(), buffer.begin(), buffer.begin() + n);
    } while (WaitReadable(kIdleGapMs));
    return burst;
}

// The line's settings belong to the terminal, not to one opening: the program's are read here.
unsigned ScriptedMeter::LineSpeed() const {
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0) return 0;
    switch (cfgetospeed(&tio)) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

void ScriptedMeter::Serve() {
    while (WaitReadable(-1)) {
        const MeterBytes request = TakeBurst();
        {
            const std::lock_guard lock(m_heardMutex);
            // Noted before the answerer runs, so a program that has its reply finds the request
            // already in Heard.
            m_heard.push_back({request, LineSpeed()});
        }
        const std::optional<MeterBytes> reply = m_answer(request);
        if (!reply || reply->empty()) continue;
        std::size_t at = 0;
        std::function<void()> between;
        {
            // Copied out so that the lock is free while `between` runs, which may then call
            // SplitReplies itself.
            const std::lock_guard lock(m_splitMutex);
            at = m_splitAt;
            between = m_between;
        }
        // With `at` 4, a 4-byte reply goes whole and a 5-byte one goes as 4 and 1.
        if (at == 0 || reply->size() <= at) {
            Write(*reply);
            continue;
        }
        Write(MeterBytes(reply->begin(), reply->begin() + static_cast<std::ptrdiff_t>(at)));
        between();
        Write(MeterBytes(reply->begin() + static_cast<std::ptrdiff_t>(at), reply->end()));
    }
}

// `between` must be callable unless `at` is 0, which makes replies go whole again.
void ScriptedMeter::SplitReplies(std::size_t at, std::function<void()> between) {
    const std::lock_guard lock(m_splitMutex);
    m_splitAt = at;
    m_between = std::move(between);
}

void ScriptedMeter::Write(const MeterBytes& bytes) const {
    [[maybe_unused]] const ssize_t written = write(m_master, bytes.data(), bytes.size());
}

}  // namespace tarvex::test
