#include "cli/everymeter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include "cli/json.h"
#include "cli/output.h"
#include "meter/portidentity.h"
#include "meter/portlist.h"

namespace tarvex::cli {
namespace {

using Clock = std::chrono::steady_clock;

// One meter's run: its member process and what it has written so far.
struct Member {
    std::string port;
    std::string identity;
    std::string output;
    pid_t pid = -1;
    int out = -1;  // its standard output, read to the end
    int err = -1;  // its standard error, passed on a line at a time
    std::string stdoutText;
    std::string stderrLine;
    std::string outcome;  // what it said its outcome was (kOutcomeLead)
    int status = kExitMeterFailed;
    Clock::time_point started;
    double seconds = 0;
};

// `text` as one word of a file name: what a file name must not hold, and blanks, become '_'.
std::string FileWord(std::string_view text) {
    std::string word;
    for (const char c : text) {
        const bool refused = static_cast<unsigned char>(c) <= ' ' || c == 0x7F ||
                             std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        word += refused ? '_' : c;
    }
    word.erase(0, word.find_first_not_of('_'));  // "/dev/pts/3" gives "dev_pts_3"
    return word.empty() || word == "." || word == ".." ? "_" : word;
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
}

bool HasPlaceholder(const std::string& output) {
    return output.find("{meter}") != std::string::npos ||
           output.find("{port}") != std::string::npos;
}

// The ports given, each device once (one device may be named twice: a link and its target), as
// the port list counts them.
std::vector<std::string> DistinctDevices(const std::vector<std::string>& ports) {
    std::vector<std::string> distinct;
    std::set<std::string> devices;
    for (const std::string& port : ports) {
        if (devices.insert(DeviceOf(port)).second) distinct.push_back(port);
    }
    return distinct;
}

// "{meter}" and "{port}" in an -o template, or a folder it names: the file of the meter on `port`
// whose identity is `identity`.
std::string MemberOutput(const std::string& output, const std::string& port,
                         const std::string& identity) {
    std::string path = output;
    if (HasPlaceholder(output)) {
        ReplaceAll(path, "{meter}", FileWord(identity));
        ReplaceAll(path, "{port}", FileWord(port));
        return path;
    }
    std::error_code error;
    if (output.empty() || !std::filesystem::is_directory(output, error)) return output;
    const std::string name = identity == kNoIdentity ? FileWord(port) : FileWord(identity);
    return (std::filesystem::path(output) / (name + ".csv")).string();
}

// Why the outputs of `members` cannot be written, before anything is sent; empty when they can.
std::string OutputsRefused(const std::vector<Member>& members, const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (output.empty() || output == "-" ||
        (!HasPlaceholder(output) && !fs::is_directory(output, error))) {
        return "with several meters, -o must hold {meter} or {port}, or name a folder, so that "
               "each meter's file is its own";
    }
    for (auto a = members.begin(); a != members.end(); ++a) {
        for (auto b = a + 1; b != members.end(); ++b) {
            if (a->output == b->output) {
                return "the meters on " + a->port + " and " + b->port + " would both write " +
                       a->output +
                       (output.find("{meter}") != std::string::npos
                            ? " (a meter without an identity is \"none\"): use {port}"
                            : "");
            }
        }
    }
    return {};
}

// What a meter's exit status says; `explained`: its run said how it ended itself.
const char* OutcomeOf(int status, bool explained) {
    switch (status) {
        case kExitDone:
            return "done";
        case kExitMeterFailed:
            return explained ? "failed" : "failed: the meter refused, answered badly or not at all";
        case kExitUsage:
            return "refused: usage";
        case kExitNoMeter:
            return "no meter answered";
        case kExitFileError:
            return "failed: a file could not be written";
        case kExitInterrupted:
            return "interrupted";
        default:
            return "failed";
    }
}

// Starts `member`'s tarvex-cli: the same command line, told its port and output.
bool Start(Member& member, int argc, char** argv) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    std::vector<std::string> args(argv, argv + argc);
    args.insert(args.end(), {"--member-port", member.port, "--member-output", member.output});
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    member.started = Clock::now();
    member.pid = fork();
    if (member.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv("/proc/self/exe", pointers.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    member.out = out[0];
    member.err = err[0];
    if (member.pid < 0) {
        close(out[0]);
        close(err[0]);
        member.out = member.err = -1;
        return false;
    }
    return true;
}

// Passes on a line a member wrote on standard error, its port before it; keeps its outcome.
void PassOn(Member& member, const std::string& line) {
    const std::string outcome = std::string("tarvex-cli: ") + kOutcomeLead;
    if (line.rfind(outcome, 0) == 0) {
        member.outcome = line.substr(outcome.size());
        return;
    }
    std::fprintf(stderr, "%s: %s\n", member.port.c_str(), line.c_str());
}

// Each whole line the member wrote so far; with `flush`, what it wrote after its last line too.
void PassOnLines(Member& member, bool flush) {
    for (std::size_t end; (end = member.stderrLine.find('\n')) != std::string::npos;) {
        PassOn(member, member.stderrLine.substr(0, end));
        member.stderrLine.erase(0, end + 1);
    }
    if (flush && !member.stderrLine.empty()) {
        PassOn(member, member.stderrLine);
        member.stderrLine.clear();
    }
}

// Reads every member's output until each has ended, then takes its exit status.
void AwaitAll(std::vector<Member>& members) {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::pair<Member*, bool>> owners;  // the member, and whether stdout
        for (Member& m : members) {
            for (const auto& [fd, isOut] : {std::pair{m.out, true}, {m.err, false}}) {
                if (fd < 0) continue;
                fds.push_back({fd, POLLIN, 0});
                owners.emplace_back(&m, isOut);
            }
        }
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto [m, isOut] = owners[i];
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (isOut ? m->stdoutText : m->stderrLine).append(buffer, static_cast<std::size_t>(n));
                if (!isOut) PassOnLines(*m, false);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(fds[i].fd);
            (isOut ? m->out : m->err) = -1;
        }
        for (Member& m : members) {
            if (m.pid <= 0 || m.out >= 0 || m.err >= 0) continue;
            PassOnLines(m, true);
            int status = 0;
            waitpid(m.pid, &status, 0);
            m.pid = -1;
            m.seconds = std::chrono::duration<double>(Clock::now() - m.started).count();
            m.status = WIFEXITED(status) ? WEXITSTATUS(status) : kExitInterrupted;
        }
    }
}

// "12.3": a member's run time in seconds, as the summary and the JSON give it.
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

int WriteResults(const std::vector<Member>& members, bool json) {
    if (!json) {
        std::string text;
        for (const Member& m : members) {
            if (!m.stdoutText.empty())
                text += "# " + m.port + " " + m.identity + "\n" + m.stdoutText;
        }
        return text.empty() ? kExitDone : WriteStdout(text);
    }
    json::Writer out;
    out.BeginObject();
    out.Key("meters");
    out.BeginArray();
    for (const Member& m : members) {
        out.BeginObject();
        out.Key("port");
        out.Raw(json::String(m.port));
        out.Key("meter");
        out.Raw(json::String(m.identity));
        out.Key("status");
        out.Raw(std::to_string(m.status));
        out.Key("seconds");
        out.Raw(SecondsText(m.seconds));
        out.Key("result");
        std::string result = m.stdoutText;
        while (!result.empty() && result.back() == '\n') result.pop_back();
        out.Raw(result.empty() ? "null" : result);
        out.EndObject();
    }
    out.EndArray();
    return WriteJson(out);
}

}  // namespace

int RunOnEveryMeter(StopSignals& signals, int argc, char** argv, const MeterChoice& choice,
                    const MeterOptions& meter, const std::string& output, const CommandShape& shape,
                    bool answered) {
    if (shape.asksFirst && !answered) {
        Tell("with several meters a write is not asked on the terminal: give --yes, or --dry-run.");
        return kExitUsage;
    }
    std::vector<std::string> ports = DistinctDevices(choice.ports);
    if (choice.everyMeter) {
        CMeterLink link(meter.model, shape.page, meter.sysfsRoot);
        if (signals.RunCancellable([&] { ports = link.FindEveryMeter(); })) {
            Tell("interrupted; nothing more was sent.");
            return kExitInterrupted;
        }
        if (ports.empty()) {
            Tell("no meter of the model answered: " + link.ConnectFailureDetails());
            return kExitNoMeter;
        }
    }
    std::vector<Member> members;
    for (const std::string& port : ports) {
        Member m;
        m.port = port;
        m.identity = PortIdentity(port, meter.sysfsRoot);
        if (shape.writesFile) m.output = MemberOutput(output, port, m.identity);
        members.push_back(std::move(m));
    }
    // With --json each meter's table goes into the one object on standard output.
    if (shape.writesFile && !meter.json && members.size() > 1) {
        if (const std::string refused = OutputsRefused(members, output); !refused.empty()) {
            Tell(refused + ".");
            return kExitUsage;
        }
    }
    for (Member& m : members) {
        if (!Start(m, argc, argv)) Tell(m.port + ": the run for this meter could not be started.");
    }
    AwaitAll(members);
    int worst = kExitDone;
    for (const Member& m : members) {
        Tell(m.port + "  " + m.identity + "  " + OutcomeOf(m.status, !m.outcome.empty()) +
             (m.outcome.empty() ? "" : ": " + m.outcome) + "  " + SecondsText(m.seconds) + " s");
        worst = std::max(worst, m.status);
    }
    const int written = WriteResults(members, meter.json);
    return std::max(worst, written);
}

}  // namespace tarvex::cli
