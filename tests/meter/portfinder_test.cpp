// The port search against the meter stand-in among silent and busy ports.
#include "meter/portfinder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "meter/pacing.h"
#include "meter/pause.h"
#include "meter/vantrelcomm.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "support/ptypair.h"

namespace {

using namespace tarvex::sim;
using tarvex::test::PortSetup;
using tarvex::test::PtyPair;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Bytes kAa40Probe = [] {
    Bytes b{0xAA, 0x20, 0x00, 0x08, 0x02, 0x01};
    b.resize(40, 0);
    return b;
}();
const Bytes kAa79Probe = [] {
    Bytes b{0xAA, 0xAA};
    b.resize(79, 0);
    return b;
}();
const Bytes kTnProbe{0x54, 0x4E, 0x03, 0x00, 0xA5, 0x00, 0x00, 0x00, 0x00};
const Bytes kIdnProbe{'*', 'i', 'd', 'n', '\n', 0x00};
const Bytes kBothProbes = [] {
    Bytes b = kTnProbe;
    b.insert(b.end(), kIdnProbe.begin(), kIdnProbe.end());
    return b;
}();

enum class ProbeKind { AA40, AA79, TN };

std::string RunProbe(CPortFinder& finder, ProbeKind probe) {
    switch (probe) {
        case ProbeKind::AA40:
            return finder.ProbeAA40();
        case ProbeKind::AA79:
            return finder.ProbeAA79();
        case ProbeKind::TN:
            return finder.ProbeTN();
    }
    return {};
}

struct MeterCase {
    const char* name;
    Model model;
    Family family;
    ProbeKind probe;
    Bytes expectedProbe;  // what the meter's port receives first
    bool textProtocol;    // what ProbeTN reports
};

const MeterCase kMeters[] = {
    {"RQ7A", Model::RQ7A, Family::AaFrames, ProbeKind::AA40, kAa40Probe, false},
    {"RV7B", Model::RV7B, Family::AaFrames, ProbeKind::AA79, kAa79Probe, false},
    {"RQ8A frames", Model::RQ8A, Family::TwoLetterFrames, ProbeKind::TN, kTnProbe, false},
    {"RQ8C frames", Model::RQ8C, Family::TwoLetterFrames, ProbeKind::TN, kTnProbe, false},
    {"RQ8A text", Model::RQ8A, Family::Text, ProbeKind::TN, kTnProbe, true},
    {"RQ8C text", Model::RQ8C, Family::Text, ProbeKind::TN, kTnProbe, true},
};

// Puts back the pacing the test process was started with (CTest asks for the described one).
class PacingRestored {
  public:
    ~PacingRestored() { tarvex::AskDescribedPacing(m_paced); }

  private:
    const bool m_paced = tarvex::DescribedPacingAsked();
};

class PortFinderTest : public ::testing::Test {
  protected:
    void SetUp() override { tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale); }
    void TearDown() override { tarvex::SetPauseScaleForTests(1.0); }

  private:
    PacingRestored m_pacing;
};

// Silent ports before the meter and a port another program holds: the search passes over them
// and finds the meter; the ports after the meter are never tried. Fast (a reply judged the
// moment it has ended), the same.
TEST_F(PortFinderTest, FindsEachMeterAmongSilentAndBusyPorts) {
    for (const bool paced : {true, false}) {
        tarvex::AskDescribedPacing(paced);
        for (const MeterCase& m : kMeters) {
            SCOPED_TRACE(std::string(m.name) + (paced ? ", paced" : ", fast"));
            PtyPair silent;
            PtyPair busy;
            PtyPair after;
            CVantrelComm otherProgram;
            ASSERT_GE(otherProgram.OpenPort(busy.SlavePath(), 9600), 0);
            MeterSim meter({m.model, m.family, 12, 1, false, {}});
            PortSetup ports(
                {silent.SlavePath(), busy.SlavePath(), meter.PortPath(), after.SlavePath()});
            CPortFinder finder(ports.SysfsRoot());

            EXPECT_EQ(RunProbe(finder, m.probe), meter.PortPath());
            EXPECT_EQ(finder.TextProtocol(), m.textProtocol);
            EXPECT_EQ(silent.Read(m.expectedProbe.size(), milliseconds(500)), m.expectedProbe);
            const std::vector<ReceivedRequest> received = meter.Requests();
            ASSERT_FALSE(received.empty());
            EXPECT_EQ(received.front().bytes, m.expectedProbe);
            if (m.probe == ProbeKind::TN) {
                // A two-letter meter never hears the text probe; a text meter hears it second.
                ASSERT_EQ(received.size(), m.textProtocol ? 2u : 1u);
                if (m.textProtocol) {
                    EXPECT_EQ(received[1].bytes, kIdnProbe);
                }
            }
            // Only the text search goes past the meter, in its first stage.
            const Bytes afterGets = m.textProtocol ? kTnProbe : Bytes{};
            EXPECT_EQ(after.Read(afterGets.size() + 1, milliseconds(100)), afterGets);
        }
    }
}

// A text meter is silent to the two-letter probe. Fast, a finder that found one asks its port
// the text probe alone next time; the ports before it hear nothing more. Where that port no longer
// answers it, the described search follows and finds what is there now. Paced, every search is
// the described one.
TEST_F(PortFinderTest, TextMeterPortIsAskedTheTextProbeFirstNextTime) {
    std::vector<Bytes> requests;
    const auto requestsOf = [&requests](const MeterSim& meter) {
        requests.clear();
        for (const ReceivedRequest& request : meter.Requests()) requests.push_back(request.bytes);
        return requests;
    };
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "fast");
        tarvex::AskDescribedPacing(paced);
        PtyPair silent;
        MeterSim meter({Model::RQ8C, Family::Text, 12, 1, false, {}});
        PortSetup ports({silent.SlavePath(), meter.PortPath()});
        CPortFinder finder(ports.SysfsRoot());
        ASSERT_EQ(finder.ProbeTN(), meter.PortPath());
        EXPECT_EQ(silent.Read(kTnProbe.size() + kIdnProbe.size(), milliseconds(500)), kBothProbes);

        EXPECT_EQ(finder.ProbeTN(), meter.PortPath());
        EXPECT_TRUE(finder.TextProtocol());
        const std::vector<Bytes> again = paced
                                             ? std::vector{kTnProbe, kIdnProbe, kTnProbe, kIdnProbe}
                                             : std::vector{kTnProbe, kIdnProbe, kIdnProbe};
        EXPECT_EQ(requestsOf(meter), again);
        // Paced, the meter's port is tried first (the last port a meter was found on), so the
        // silent port hears the two-letter probe alone.
        const Bytes silentHearsAgain = paced ? kTnProbe : Bytes{};
        EXPECT_EQ(silent.Read(silentHearsAgain.size() + 1, milliseconds(50)), silentHearsAgain);
    }

    tarvex::AskDescribedPacing(false);
    MeterSim goneQuiet(
        {Model::RQ8C, Family::Text, 12, 1, false, {{FaultKind::Silence, "probe", 2, {}}}});
    MeterSim frames({Model::RQ8C, Family::TwoLetterFrames, 12, 1, false, {}});
    auto ports = std::make_unique<PortSetup>(std::vector{goneQuiet.PortPath()});
    CPortFinder finder(ports->SysfsRoot());
    ASSERT_EQ(finder.ProbeTN(), goneQuiet.PortPath());
    ports.reset();  // its environment goes before the new one is set
    const PortSetup withFrames({goneQuiet.PortPath(), frames.PortPath()});
    EXPECT_EQ(finder.ProbeTN(), frames.PortPath());
    EXPECT_FALSE(finder.TextProtocol());
    EXPECT_EQ(requestsOf(goneQuiet), (std::vector{kTnProbe, kIdnProbe, kIdnProbe, kTnProbe}));
    // What the shortcut heard is not among the ports tried: only the described search's line.
    EXPECT_EQ(
        finder.PortsTried(),
        std::vector<std::string>{goneQuiet.PortPath() + ": no answer to the two-letter probe TN"});
    // The next search is the described one again: the quiet port is no longer asked first.
    EXPECT_EQ(finder.ProbeTN(), frames.PortPath());
    EXPECT_EQ(requestsOf(goneQuiet).size(), 4u);
}

// With no meter, every port is tried at the documented cost: 500 ms, then 150 ms for the second
// read, per port and stage; the text stage adds 500 + 500 ms per port. A fast search waits as
// long for a silent port (the window in which the described reads would still hear a meter).
TEST_F(PortFinderTest, NoMeterGivesAnEmptyNameAfterTryingEveryPort) {
    struct Case {
        ProbeKind probe;
        Bytes stage1;
        Bytes stage2;
        int msPerPort;
    };
    const Case cases[] = {
        {ProbeKind::AA40, kAa40Probe, {}, 650},
        {ProbeKind::AA79, kAa79Probe, {}, 650},
        {ProbeKind::TN, kTnProbe, kIdnProbe, 650 + 1000},
    };
    for (const bool paced : {true, false}) {
        tarvex::AskDescribedPacing(paced);
        for (const Case& c : cases) {
            SCOPED_TRACE(paced ? "paced" : "fast");
            std::vector<std::unique_ptr<PtyPair>> silent;
            std::vector<std::string> paths;
            for (int i = 0; i < 3; ++i) {
                silent.push_back(std::make_unique<PtyPair>());
                paths.push_back(silent.back()->SlavePath());
            }
            PortSetup ports(paths);
            CPortFinder finder(ports.SysfsRoot());
            const auto start = Clock::now();
            EXPECT_EQ(RunProbe(finder, c.probe), "");
            EXPECT_GE(Clock::now() - start,
                      milliseconds(static_cast<int>(3 * c.msPerPort * tarvex::test::kProbeScale)));
            EXPECT_FALSE(finder.TextProtocol());
            for (auto& port : silent) {
                EXPECT_EQ(port->Read(c.stage1.size(), milliseconds(500)), c.stage1);
                EXPECT_EQ(port->Read(c.stage2.size(), milliseconds(c.stage2.empty() ? 20 : 500)),
                          c.stage2);
            }
        }
    }
}

TEST_F(PortFinderTest, NoPortsAtAll) {
    PortSetup ports({});
    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(finder.ProbeTN(), "");
    EXPECT_EQ(finder.ProbeAA40(), "");
}

// Another program holding a port the way a terminal program or ModemManager does: a child
// process named "meterholder" that has the port open and locked until the test ends.
class HeldPort {
  public:
    explicit HeldPort(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) HoldUntilKilled(path, ready[1]);
        close(ready[1]);
        char byte = 0;
        m_held = m_pid > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~HeldPort() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool Held() const { return m_held; }
    // Why the port search passes over the held port.
    std::string Reason() const { return "held by meterholder (pid " + std::to_string(m_pid) + ")"; }

  private:
    // In the child: only calls that are safe after fork() in a threaded program.
    [[noreturn]] static void HoldUntilKilled(const std::string& path, int readyFd) {
        prctl(PR_SET_NAME, "meterholder");
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        const char answer = held ? 'y' : 'n';
        if (write(readyFd, &answer, 1) != 1 || !held) _exit(1);
        for (;;) pause();
    }

    pid_t m_pid = -1;
    bool m_held = false;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// With no meter found, every port tried is named with the reason it failed, in the order tried.
TEST_F(PortFinderTest, FailedSearchSaysWhyEachPortFailed) {
    PtyPair silent;
    PtyPair held;
    HeldPort holder(held.SlavePath());
    ASSERT_TRUE(holder.Held());
    MeterSim chatter(
        {Model::RQ7A, Family::AaFrames, 12, 1, false, {{FaultKind::Garbage, "", 0, {}}}});
    const std::string gone = silent.SlavePath() + "-gone";
    const std::string plainFile =
        (std::filesystem::temp_directory_path() / ("tarvex-notaport-" + std::to_string(getpid())))
            .string();
    std::ofstream(plainFile) << "x";
    PortSetup ports({silent.SlavePath(), held.SlavePath(), chatter.PortPath(), gone, plainFile});

    CPortFinder finder(ports.SysfsRoot());
    EXPECT_EQ(finder.ProbeAA40(), "");
    const std::vector<std::string> expected{
        silent.SlavePath() + ": no answer to the AA40 probe",
        held.SlavePath() + ": " + holder.Reason(),
        chatter.PortPath() + ": an answer that is not a meter's to the AA40 probe",
        gone + ": the device is not there (unplugged?)",
        plainFile + ": not a serial port",
    };
    EXPECT_EQ(finder.PortsTried(), expected);
    std::filesystem::remove(plainFile);
}

// The two-letter search tries every port in both stages: a silent port is named once per probe,
// a held port once; a later successful search forgets the earlier failure.
TEST_F(PortFinderTest, TwoStageSearchNamesEachProbeOnceAndForgetsOnSuccess) {
    PtyPair silent;
    PtyPair held;
    HeldPort holder(held.SlavePath());
    ASSERT_TRUE(holder.Held());
    auto ports = std::make_unique<PortSetup>(std::vector{silent.SlavePath(), held.SlavePath()});
    CPortFinder finder(ports->SysfsRoot());
    EXPECT_EQ(finder.ProbeTN(), "");
    const std::vector<std::string> expected{
        silent.SlavePath() + ": no answer to the two-letter probe TN",
        held.SlavePath() + ": " + holder.Reason(),
        silent.SlavePath() + ": no answer to the text probe *idn",
    };
    EXPECT_EQ(finder.PortsTried(), expected);

    MeterSim meter({Model::RQ8C, Family::TwoLetterFrames, 12, 1, false, {}});
    ports.reset();  // its environment goes before the new one is set
    const PortSetup withMeter({meter.PortPath()});
    EXPECT_EQ(finder.ProbeTN(), meter.PortPath());
    EXPECT_TRUE(finder.PortsTried().empty());
}

// A port closed to the user: the reason names the dialout group and the udev rule. The search
// runs in a child process that has given up root (which opens every device) for "nobody".
TEST_F(PortFinderTest, PortClosedToTheUserGivesThePermissionHint) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to drop to an unprivileged user";
    PtyPair closed;
    PortSetup ports({closed.SlavePath()});
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(result[0]);
        const uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0) {
            _exit(2);
        }
        CPortFinder finder(ports.SysfsRoot());
        finder.ProbeAA40();
        const std::string text = Joined(finder.PortsTried());
        _exit(write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                              : 3);
    }
    close(result[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody, 3: could not report";
    EXPECT_EQ(text, closed.SlavePath() +
                        ": no permission to open it; add your user to the dialout group and log "
                        "in again, or install Tarvex's udev rule for the meter\n");
}

// One search per family at the real waits, with the stand-in's line running at the baud rate
// the probe set.
TEST(PortFinderRealTime, FindsMetersAtRealWaitsAndLineRates) {
    const PacingRestored pacing;
    const MeterCase* picks[] = {&kMeters[0], &kMeters[1], &kMeters[2], &kMeters[5]};
    for (const auto& [m, paced] : {std::pair{picks[0], false},
                                   {picks[1], false},
                                   {picks[2], false},
                                   {picks[3], false},
                                   {picks[0], true}}) {
        SCOPED_TRACE(std::string(m->name) + (paced ? ", paced" : ", fast"));
        tarvex::AskDescribedPacing(paced);
        PtyPair silent;
        MeterSim meter({m->model, m->family, 12, 1, true, {}});
        PortSetup ports({silent.SlavePath(), meter.PortPath()});
        CPortFinder finder(ports.SysfsRoot());
        EXPECT_EQ(RunProbe(finder, m->probe), meter.PortPath());
        EXPECT_EQ(finder.TextProtocol(), m->textProtocol);
    }
}

}  // namespace
