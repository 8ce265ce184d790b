// tarvex-pty-lines: the Linux side of the Windows link checks. Opens one pseudo-terminal per line
// role, runs the given command with TARVEX_PTY_<ROLE>=<slave path> in its environment (the command
// maps them to COM ports of a wine prefix and runs the Windows tests), and plays each line's far
// end until the command ends. Exits with the command's status.
//
// A request is the burst of bytes before 20 ms of quiet. Roles:
//   ANSWER    sends every request back unchanged;
//   SETTINGS  answers with the line settings the program applied, e.g. "9600 8N2 raw\n";
//   SILENT    never answers;
//   UNPLUG    hangs up (closes its side) on the first request.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRequestGap = std::chrono::milliseconds(20);

enum class Role { Answer, Settings, Silent, Unplug };

struct Line {
    Line(Role lineRole, const char* environmentVariable)
        : role(lineRole), variable(environmentVariable) {}

    Role role;
    const char* variable;
    int master = -1;
    std::vector<unsigned char> request;
    Clock::time_point lastByte{};
};

int OpenPty(std::string& slavePath) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    slavePath = ptsname(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

unsigned BaudOf(speed_t speed) {
    constexpr std::array<std::pair<speed_t, unsigned>, 6> kBauds{
        {{B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200},
         {B38400, 38400}}};
    for (const auto& [code, baud] : kBauds) {
        if (code == speed) return baud;
    }
    return 0;
}

// The line as the program set it up; a pty's termios calls on the master act on the slave.
std::string DescribeSettings(int master) {
    termios tio{};
    if (tcgetattr(master, &tio) != 0) return "unknown\n";
    std::string text = std::to_string(BaudOf(cfgetospeed(&tio))) + " ";
    text += (tio.c_cflag & CSIZE) == CS8 ? "8" : "?";
    text += (tio.c_cflag & PARENB) ? "P" : "N";
    text += (tio.c_cflag & CSTOPB) ? "2" : "1";
    struct Flag {
        bool on;
        const char* name;
    };
    const std::array<Flag, 9> kCooked{{{(tio.c_lflag & ICANON) != 0, "icanon"},
                                       {(tio.c_lflag & ECHO) != 0, "echo"},
                                       {(tio.c_lflag & ISIG) != 0, "isig"},
                                       {(tio.c_oflag & OPOST) != 0, "opost"},
                                       {(tio.c_iflag & (ICRNL | INLCR | IGNCR)) != 0, "crlf"},
                                       {(tio.c_iflag & IXON) != 0, "ixon"},
                                       {(tio.c_iflag & IXOFF) != 0, "ixoff"},
                                       {(tio.c_iflag & ISTRIP) != 0, "istrip"},
                                       {(tio.c_cflag & CREAD) == 0, "no-cread"}}};
    std::string cooked;
    for (const Flag& flag : kCooked) {
        if (flag.on) cooked += std::string(" ") + flag.name;
    }
    return text + (cooked.empty() ? " raw" : cooked) + "\n";
}

void WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
        }
    }
}

void Respond(Line& line) {
    switch (line.role) {
        case Role::Answer:
            WriteAll(line.master, line.request);
            break;
        case Role::Settings: {
            const std::string text = DescribeSettings(line.master);
            WriteAll(line.master, std::vector<unsigned char>(text.begin(), text.end()));
            break;
        }
        case Role::Silent:
            break;
        case Role::Unplug:
            close(line.master);
            line.master = -1;
            break;
    }
    line.request.clear();
}

// Reads what has arrived; a master without an open slave reports an error, which only means
// that the program has not opened the line (yet).
void Collect(Line& line) {
    std::array<unsigned char, 4096> chunk{};
    for (;;) {
        const ssize_t n = read(line.master, chunk.data(), chunk.size());
        if (n <= 0) return;
        line.request.insert(line.request.end(), chunk.begin(), chunk.begin() + n);
        line.lastByte = Clock::now();
    }
}

void Serve(std::vector<Line>& lines, pid_t child, int& status) {
    while (waitpid(child, &status, WNOHANG) == 0) {
        std::vector<pollfd> fds;
        for (const Line& line : lines) {
            if (line.master >= 0) fds.push_back({line.master, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 5);
        usleep(2000);  // a master without a slave polls ready at once; do not spin on it
        for (Line& line : lines) {
            if (line.master < 0) continue;
            Collect(line);
            if (!line.request.empty() && Clock::now() - line.lastByte >= kRequestGap) {
                Respond(line);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvex-pty-lines COMMAND [ARG]...\n");
        return 2;
    }
    std::vector<Line> lines{{Role::Answer, "TARVEX_PTY_ANSWER"},
                            {Role::Settings, "TARVEX_PTY_SETTINGS"},
                            {Role::Silent, "TARVEX_PTY_SILENT"},
                            {Role::Unplug, "TARVEX_PTY_UNPLUG"}};
    for (Line& line : lines) {
        std::string slavePath;
        line.master = OpenPty(slavePath);
        if (line.master < 0) {
            std::perror("tarvex-pty-lines: pseudo-terminal");
            return 1;
        }
        setenv(line.variable, slavePath.c_str(), 1);
    }
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("tarvex-pty-lines: exec");
        _exit(127);
    }
    int status = 0;
    Serve(lines, child, status);
    for (const Line& line : lines) {
        if (line.master >= 0) close(line.master);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
