#include "scriptedmeter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "meter/pause.h"
#include "meter/portlist.h"

namespace tarvex::fuzz {
namespace {

constexpr int kIdleGapMs = 1;  // ends a request burst (the program writes each in one go)
// A fiftieth: the probe's 500 ms wait for a reply stays 10 ms, time enough for this meter to
// answer on a busy machine.
constexpr double kLinkScale = 0.02;

}  // namespace

ScriptedMeter::ScriptedMeter(Answerer answer) : m_answer(std::move(answer)) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Require(m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0,
            "a pseudo-terminal for the meter");
    m_portPath = ptsname(m_master);
    m_slave = open(m_portPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC);
    Require(m_slave >= 0 && m_wake >= 0, "the meter's line");
    m_thread = std::thread([this] { Serve(); });
}

ScriptedMeter::~ScriptedMeter() {
    eventfd_write(m_wake, 1);
    m_thread.join();
    close(m_wake);
    close(m_slave);
    close(m_master);
}

bool ScriptedMeter::WaitReadable(int timeoutMs) const {
    std::array<pollfd, 2> fds{{{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}}};
    return poll(fds.data(), fds.size(), timeoutMs) > 0 && fds[1].revents == 0 &&
           (fds[0].revents & POLLIN) != 0;
}

Bytes ScriptedMeter::TakeBurst() {
    Bytes burst;
    std::array<std::uint8_t, 512> buffer{};
    do {
        const ssize_t n = read(m_master, buffer.data(), buffer.size());
        if (n <= 0) break;
        burst.insert(burst.end(), buffer.begin(), buffer.begin() + n);
    } while (WaitReadable(kIdleGapMs));
    return burst;
}

void ScriptedMeter::Serve() {
    while (WaitReadable(-1)) {
        const Bytes request = TakeBurst();
        const std::optional<Bytes> reply = m_answer(request);
        if (reply && !reply->empty()) {
            [[maybe_unused]] const ssize_t written = write(m_master, reply->data(), reply->size());
        }
    }
}

OnlyPort::OnlyPort(const std::string& portPath) {
    setenv(kExtraPortsVariable, portPath.c_str(), 1);
}

OnlyPort::~OnlyPort() { unsetenv(kExtraPortsVariable); }

const std::string& OnlyPort::SysfsRoot() {
    static const std::string root = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tarvex-fuzz-nosysfs-" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "class" / "tty");
        return path.string();
    }();
    return root;
}

void UseFastLink() { SetPauseScaleForTests(kLinkScale); }

}  // namespace tarvex::fuzz
