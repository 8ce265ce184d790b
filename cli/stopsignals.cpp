#include "cli/stopsignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "meter/pause.h"
#include "meter/wire.h"

namespace tarvex::cli {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal closed: stop as cleanly as on Ctrl+C
    return set;
}

// Waits until `fd` or the signal descriptor is readable; true when a signal came first (it is
// consumed).
bool SignalBefore(int fd, int signalFd) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {fd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if ((fds[0].revents & POLLIN) == 0) return false;
    signalfd_siginfo info{};
    // Taken off the descriptor only so it does not stay readable; which signal it was is moot.
    [[maybe_unused]] const ssize_t taken = read(signalFd, &info, sizeof info);
    return true;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
    if (m_signalFd >= 0) close(m_signalFd);
}

bool StopSignals::RunCancellable(const std::function<void()>& work) {
    const int doneFd = eventfd(0, EFD_CLOEXEC);
    std::jthread worker([&work, doneFd](std::stop_token token) {
        {
            const PauseCancellation cancellation(token);
            work();
        }
        const std::uint64_t one = 1;
        // An eventfd write of 1 cannot fail short of a closed descriptor, which it is not here.
        [[maybe_unused]] const ssize_t told = write(doneFd, &one, sizeof one);
    });
    const bool stopped = SignalBefore(doneFd, m_signalFd);
    if (stopped) worker.request_stop();
    worker.join();
    close(doneFd);
    return stopped;
}

std::optional<bool> StopSignals::AskYesNo(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    if (SignalBefore(STDIN_FILENO, m_signalFd)) {
        std::fprintf(stderr, "\n");
        return std::nullopt;
    }
    std::string answer;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        answer += static_cast<char>(std::tolower(c));
    const std::string_view trimmed = wire::Trimmed(answer);
    return trimmed == "y" || trimmed == "yes";
}

}  // namespace tarvex::cli
