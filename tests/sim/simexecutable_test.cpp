// The stand-in started by hand, as an operator would, and found through TARVEX_SERIAL_PORTS.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "meter/frames.h"
#include "meter/pause.h"
#include "meter/portfinder.h"
#include "meter/vantrelcomm.h"
#include "support/portsetup.h"

namespace {

// Starts tarvex-meter-sim with `args` and reads the device path it prints; what it writes on
// stderr goes to a file of its own.
class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        m_stderr = std::tmpfile();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (m_stderr != nullptr) dup2(fileno(m_stderr), STDERR_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(TARVEX_METER_SIM)};
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(TARVEX_METER_SIM, argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[256] = {};
        if (stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr) {
            m_path = line;
            if (!m_path.empty() && m_path.back() == '\n') m_path.pop_back();
        }
        if (stream != nullptr) std::fclose(stream);
    }
    ~SimProcess() {
        Stop();
        if (m_stderr != nullptr) std::fclose(m_stderr);
    }
    const std::string& Path() const { return m_path; }

    // Stops the stand-in as an operator's Ctrl+C would; returns what it wrote on stderr.
    std::string StopAndReadStderr() {
        Stop();
        std::string text;
        if (m_stderr == nullptr) return text;
        std::rewind(m_stderr);
        for (int c; (c = std::fgetc(m_stderr)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

  private:
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, &m_status, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_path;
    FILE* m_stderr = nullptr;
};

TEST(MeterSimExecutable, Rv7bIsFoundByTheAa79Probe) {
    SimProcess sim({"--model", "RV7B"});
    ASSERT_FALSE(sim.Path().empty());
    tarvex::test::PortSetup ports({sim.Path()});
    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(finder.ProbeAA79(), sim.Path());
}

// --log lists every request on exit, a line each with its kind and bytes; a request asked twice
// shows twice.
TEST(MeterSimExecutable, LogListsEveryRequestOnExit) {
    SimProcess sim({"--model", "RQ8C", "--family", "frames", "--no-line-rate", "--log"});
    ASSERT_FALSE(sim.Path().empty());
    CVantrelComm comm;
    ASSERT_GE(comm.OpenPort(sim.Path(), 9600), 0);
    const auto request = tarvex::frames::SealedTwoLetterFrame("ON", 20, 20);
    for (int exchange = 0; exchange < 2; ++exchange) {
        ASSERT_TRUE(comm.SendAndWait(request));
        tarvex::Pause(100);
    }
    comm.ClosePort();
    const std::string log = sim.StopAndReadStderr();
    std::string hex;
    for (const std::uint8_t byte : request) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02X", byte);
        hex += digits;
    }
    const std::string line = "factor-get      20 bytes:" + hex + "\n";
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + line.size()), std::string::npos) << log;
    EXPECT_EQ(log.rfind("       0 ms ", 0), 0u) << log;
}

TEST(MeterSimExecutable, RejectsUnknownOptions) {
    // Rows a meter refuses to keep are numbered 1 to 10; a cut reply keeps at least a byte; a
    // damaged byte is a plain count from 0.
    for (const char* options :
         {"--model RQ9Z", "--fault refuse-row-0", "--fault refuse-row-11", "--fault cut-0",
          "--fault cut-x", "--fault flip-", "--fault flip-x", "--fault flip--1", "--fault lose-2x",
          "--fault lose-+2", "--fault wrong-check-sum-1"}) {
        // An option taken by mistake would leave the stand-in serving: it is stopped, and fails.
        const std::string command =
            std::string("timeout 20 ") + TARVEX_METER_SIM + " " + options + " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << options;
        EXPECT_EQ(WEXITSTATUS(status), 2) << options;
    }
}

// Each line damage with its byte, request kind and first exchange, read by a program on the
// stand-in's port: the reply to the first of two factor requests is untouched, the second one
// damaged as named.
TEST(MeterSimExecutable, LineDamageOptionsTakeTheirByteRequestAndExchange) {
    tarvex::SetPauseScaleForTests(0.1);
    using Damage = std::function<tarvex::wire::Bytes(tarvex::wire::Bytes)>;
    struct Case {
        const char* fault;
        Damage expected;  // the first reply as the second should arrive
    };
    const Case cases[] = {
        {"flip-23:factor-get@1",
         [](auto reply) {
             reply[23] ^= 0x40;
             return reply;
         }},
        {"lose-7:factor-get@1",
         [](auto reply) {
             reply.erase(reply.begin() + 7);
             return reply;
         }},
        {"wrong-check-sum:factor-get@1",
         [](auto reply) {
             const unsigned sum = (static_cast<unsigned>(reply[3]) << 8 | reply[4]) + 1;
             reply[3] = static_cast<std::uint8_t>(sum >> 8 & 0xFF);
             reply[4] = static_cast<std::uint8_t>(sum & 0xFF);
             return reply;
         }},
        {"flip-0:count", [](auto reply) { return reply; }},
    };
    const auto request = tarvex::frames::SealedTwoLetterFrame("ON", 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        SimProcess sim(
            {"--model", "RQ8C", "--family", "frames", "--no-line-rate", "--fault", c.fault});
        ASSERT_FALSE(sim.Path().empty());
        CVantrelComm comm;
        ASSERT_GE(comm.OpenPort(sim.Path(), 9600), 0);
        std::vector<tarvex::wire::Bytes> replies;
        for (int exchange = 0; exchange < 2; ++exchange) {
            ASSERT_TRUE(comm.SendAndWait(request));
            tarvex::Pause(200);
            tarvex::wire::Bytes reply(120, 0);
            reply.resize(static_cast<std::size_t>(comm.ReadBytes(reply, 200)));
            replies.push_back(reply);
        }
        ASSERT_EQ(replies[0].size(), 36u);
        EXPECT_EQ(replies[1], c.expected(replies[0]));
    }
    tarvex::SetPauseScaleForTests(1.0);
}

}  // namespace
