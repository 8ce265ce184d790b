// The stand-in started by hand, as an operator would, and found through TARVEX_SERIAL_PORTS.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "meter/portfinder.h"
#include "support/portsetup.h"

namespace {

// Starts tarvex-meter-sim with `args` and reads the device path it prints.
class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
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
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &m_status, 0);
        }
    }
    const std::string& Path() const { return m_path; }

  private:
    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_path;
};

TEST(MeterSimExecutable, Rv7bIsFoundByTheAa79Probe) {
    SimProcess sim({"--model", "RV7B"});
    ASSERT_FALSE(sim.Path().empty());
    tarvex::test::PortSetup ports({sim.Path()});
    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(finder.ProbeAA79(), sim.Path());
}

TEST(MeterSimExecutable, RejectsUnknownOptions) {
    // Rows a meter refuses to keep are numbered 1 to 10; a cut reply keeps at least a byte.
    for (const char* options : {"--model RQ9Z", "--fault refuse-row-0", "--fault refuse-row-11",
                                "--fault cut-0", "--fault cut-x"}) {
        const std::string command = std::string(TARVEX_METER_SIM) + " " + options + " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << options;
        EXPECT_EQ(WEXITSTATUS(status), 2) << options;
    }
}

}  // namespace
