// tarvex-cli run as a program against the meter stand-in: output, exit status and what reached
// the meter, for every model and command family.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "cli/jsoncheck.h"
#include "files/csvfile.h"
#include "history/uploadhistory.h"
#include "meter/meterlink.h"
#include "meter/pause.h"
#include "meter/portlist.h"
#include "records/powercsv.h"
#include "records/powerupload.h"
#include "sim/metersim.h"
#include "support/bandcases.h"
#include "support/fileoverride.h"
#include "support/openfifo.h"
#include "support/portsetup.h"
#include "support/ptypair.h"
#include "support/recordinghost.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdoperations.h"

namespace {

using namespace tarvex;
using sim::Family;
using sim::Fault;
using sim::FaultKind;
using sim::MeterSim;
using sim::Model;
namespace json = test::json;

// A meter of one model and family, the name the tool knows it by, and the link time its runs
// take: half, so that the port search's wait covers RV7B's 79-byte probe and reply at the line
// rate, and a loaded machine still answers within every scaled wait.
struct Meter {
    Model model;
    Family family;
    const char* name;
    const char* familyName;
    const char* scale = "0.5";
};
const Meter kRq7a{Model::RQ7A, Family::AaFrames, "RQ7A", "aa"};
const Meter kRq8aFrames{Model::RQ8A, Family::TwoLetterFrames, "RQ8A", "frames"};
const Meter kRq8aText{Model::RQ8A, Family::Text, "RQ8A", "text"};
const Meter kRv7b{Model::RV7B, Family::AaFrames, "RV7B", "aa"};
const Meter kRq8cFrames{Model::RQ8C, Family::TwoLetterFrames, "RQ8C", "frames"};
const Meter kRq8cText{Model::RQ8C, Family::Text, "RQ8C", "text"};
const Meter kEveryMeter[] = {kRq7a, kRq8aFrames, kRq8aText, kRv7b, kRq8cFrames, kRq8cText};

DeviceType TypeOf(const Meter& m) { return static_cast<DeviceType>(static_cast<int>(m.model)); }

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// A scratch folder for the run's output files, removed with its contents.
class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/tarvexcli-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  private:
    std::string m_dir;
};

struct Result {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
};

// Where the tool keeps the meter's port between runs: each run's own scratch folder, unless a
// test shares one between its runs.
std::string g_sharedStateHome;
// Where the tool keeps its uploads, alike: never the user's own data folder.
std::string g_sharedDataDir;
// The runs meet read-only files as any user does, root or not.
bool g_withoutFileOverride = false;

// The tool started with `args`; its standard input is `input` (/dev/null unless a terminal or
// file is given), its output goes to files (standard output to `output`, standard error to
// `errors` when one is given).
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& args, const std::string& extraPorts = "",
               const std::string& input = "/dev/null", const std::string& output = "",
               const std::string& errors = "")
        : m_outPath(m_scratch.Path("out")), m_errPath(m_scratch.Path("err")) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (entry.rfind(kExtraPortsVariable, 0) != 0 &&
                entry.rfind("XDG_STATE_HOME=", 0) != 0 && entry.rfind("TARVEX_DATA_DIR=", 0) != 0) {
                env.emplace_back(entry);
            }
        }
        env.push_back(std::string(kExtraPortsVariable) + "=" + extraPorts);
        env.push_back("XDG_STATE_HOME=" +
                      (g_sharedStateHome.empty() ? m_scratch.Path("state") : g_sharedStateHome));
        env.push_back("TARVEX_DATA_DIR=" +
                      (g_sharedDataDir.empty() ? m_scratch.Path("data") : g_sharedDataDir));
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore{TARVEX_CLI};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : argStore) argv.push_back(arg.data());
        argv.push_back(nullptr);

        m_pid = fork();
        if (m_pid == 0) {
            const int in = open(input.c_str(), O_RDWR);
            const int out = output.empty()
                                ? open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                : open(output.c_str(), O_WRONLY | O_NOCTTY);
            const int err = errors.empty()
                                ? open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                : open(errors.c_str(), O_WRONLY | O_NOCTTY);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            if (g_withoutFileOverride) test::GiveUpFileOverride();
            execve(TARVEX_CLI, argv.data(), envp.data());
            _exit(127);
        }
    }
    ~CliProcess() {
        if (m_pid > 0 && !m_waited) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }

    void Signal(int signal) const { kill(m_pid, signal); }
    // What the tool has written to standard error so far.
    std::string ErrSoFar() const { return ReadAll(m_errPath); }

    Result Wait() {
        int raw = 0;
        waitpid(m_pid, &raw, 0);
        m_waited = true;
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        result.out = ReadAll(m_outPath);
        result.err = ReadAll(m_errPath);
        return result;
    }

  private:
    Scratch m_scratch;
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
    bool m_waited = false;
};

Result RunCli(const std::vector<std::string>& args, const std::string& extraPorts = "") {
    return CliProcess(args, extraPorts).Wait();
}

// The stand-in of one meter and the arguments that point the tool at it.
class CliFixture {
  public:
    explicit CliFixture(const Meter& m, int records = 12, std::vector<Fault> faults = {})
        : meter(m), sim({m.model, m.family, records, 1, true, std::move(faults)}) {}

    // `command` (e.g. {"thresholds", "get"}) with the model, the port and the pause scale.
    std::vector<std::string> Args(std::vector<std::string> command,
                                  const std::vector<std::string>& more = {}) const {
        command.insert(command.end(), {"--model", meter.name, "--port", sim.PortPath(),
                                       "--pause-scale", meter.scale});
        command.insert(command.end(), more.begin(), more.end());
        return command;
    }
    Result Run(std::vector<std::string> command, const std::vector<std::string>& more = {}) const {
        return RunCli(Args(std::move(command), more));
    }

    // The exchanges a run's port search takes (a run of "find" counted), so a fault can be aimed
    // at a request of the next run: that run's exchange `n` after its search is
    // `sim.Requests().size() + SearchExchanges() + n` at the time it starts.
    int SearchExchanges() const {
        const std::size_t before = sim.Requests().size();
        EXPECT_EQ(Run({"find"}).status, 0);
        return static_cast<int>(sim.Requests().size() - before);
    }

    // The requests of `kind` the stand-in received.
    int Count(const std::string& kind) const {
        int count = 0;
        for (const auto& request : sim.Requests()) count += request.kind == kind ? 1 : 0;
        return count;
    }

    Meter meter;
    MeterSim sim;
    Scratch scratch;
};

// A threshold file with every value filled in (groups -10, -20, -30 dBm) but value `index` of
// `row`, which is `value`.
std::string TableFile(DeviceType type, int row = 0, int index = 0, float value = -8.0f) {
    threshold::ThresholdTable table(type);
    table.InitRows();
    for (int r = 0; r < threshold::kRowCount; ++r) {
        for (int k = 0; k < table.Shape().ValueCount(); ++k) {
            table.SetValue(r, k, -10.0f * static_cast<float>(k % 3 + 1));
        }
    }
    table.SetValue(row, index, value);
    return threshold::ThresholdCsv(table, "", "", "");
}

// `command` with its word "FILE" replaced by a threshold file of the meter's model, written to
// the fixture's scratch folder.
std::vector<std::string> WithTableFile(const CliFixture& fixture, const Meter& meter,
                                       std::vector<std::string> command) {
    for (std::string& word : command) {
        if (word != "FILE") continue;
        word = fixture.scratch.Path("table.csv");
        WriteAll(word, TableFile(TypeOf(meter)));
    }
    return command;
}

std::string Describe(const Meter& m) { return std::string(m.name) + " " + m.familyName; }

// A value the meter holds, as expected: the same infinity, or within the file's two decimals.
void ExpectHeld(float is, float expected, const std::string& where) {
    if (std::isinf(expected)) {
        EXPECT_EQ(is, expected) << where;
    } else {
        EXPECT_NEAR(is, expected, 0.005) << where;
    }
}

std::string CellName(std::size_t row, std::size_t wavelength, std::size_t member) {
    return "row " + std::to_string(row) + " wavelength " + std::to_string(wavelength) + " member " +
           std::to_string(member);
}

// ---- usage and search

TEST(TarvexCli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"thresholds"},
        {"thresholds", "get"},
        {"thresholds", "get", "--model", "RQ9Z"},
        {"frobnicate"},
        {"factors", "get", "--model", "RQ7A", "--port", "/dev/null"},
        {"factors", "set", "--model", "RQ8A", "--port", "/dev/null", "CW1270=1"},
        {"factors", "set", "--model", "RQ8A", "--port", "/dev/null", "CW1310=abc"},
        {"factors", "set", "--model", "RQ8A", "--port", "/dev/null", "CW1310"},
    };
    for (const auto& args : cases) {
        const Result result = RunCli(args);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args) << result.err;
        EXPECT_FALSE(result.err.empty()) << ::testing::PrintToString(args);
        EXPECT_TRUE(result.out.empty()) << ::testing::PrintToString(args);
    }
}

TEST(TarvexCli, EveryCommandHasItsHelp) {
    for (const auto& command :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"ports", "--help"},
                                               {"thresholds", "set", "--help"},
                                               {"records", "get", "--help"},
                                               {"factors", "set", "--help"}}) {
        const Result result = RunCli(command);
        EXPECT_EQ(result.status, 0) << ::testing::PrintToString(command);
        EXPECT_NE(result.out.find("Usage:"), std::string::npos)
            << ::testing::PrintToString(command);
    }
}

TEST(TarvexCli, PortsListsTheExtraPortsInOrder) {
    const Result result = RunCli({"ports"}, "/dev/pts/98:/dev/pts/99");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("/dev/pts/98\n/dev/pts/99\n"), std::string::npos) << result.out;
}

// The meter's identity is its USB adapter's; a pseudo-terminal has none.
TEST(TarvexCli, FindNamesThePortFamilyAndIdentityOfEachMeter) {
    for (const Meter& m : kEveryMeter) {
        const CliFixture fixture(m);
        const Result result = fixture.Run({"find"});
        EXPECT_EQ(result.status, 0) << Describe(m) << result.err;
        EXPECT_EQ(result.out, fixture.sim.PortPath() + " " + m.familyName + " none\n")
            << Describe(m);
    }
    const CliFixture fixture(kRq8aFrames);
    const tarvex::test::PortSetup sysfs({});
    sysfs.PlugIntoAdapter(fixture.sim.PortPath(), {"0403", "6001", "A50285BI", "1-2"});
    const Result result = fixture.Run({"find"}, {"--sysfs-root", sysfs.SysfsRoot()});
    EXPECT_EQ(result.out, fixture.sim.PortPath() + " frames 0403:6001:A50285BI\n") << result.err;
}

TEST(TarvexCli, TheSearchFindsTheMeterAmongTheListedPorts) {
    const CliFixture fixture(kRq8aText);
    const Result result = RunCli({"find", "--model", "RQ8A", "--json", "--pause-scale", "0.5"},
                                 "/dev/tarvex-no-such-port:" + fixture.sim.PortPath());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"model\":\"RQ8A\",\"port\":\"" + fixture.sim.PortPath() +
                              "\",\"family\":\"text\",\"meter\":\"none\"}\n");
}

// The port the meter answered on is kept between runs and searched first: a second meter listed
// before it is never probed, and `ports` lists it first.
TEST(TarvexCli, TheMetersPortIsSearchedFirstNextTime) {
    const CliFixture kept(kRq8aFrames);
    const CliFixture other(kRq8aFrames);
    const Scratch state;
    g_sharedStateHome = state.Path("state");
    const std::vector<std::string> find{"find", "--model", "RQ8A", "--pause-scale", "0.5"};
    EXPECT_EQ(RunCli(find, kept.sim.PortPath()).status, 0);
    const std::string both = other.sim.PortPath() + ":" + kept.sim.PortPath();
    const Result again = RunCli(find, both);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, kept.sim.PortPath() + " frames none\n");
    EXPECT_TRUE(other.sim.Requests().empty()) << "the other meter was probed first";
    EXPECT_EQ(RunCli({"ports"}, both).out.rfind(kept.sim.PortPath() + "\n", 0), 0u);
    g_sharedStateHome.clear();
}

// Every port tried is named with why it failed, as the window's message details name it.
TEST(TarvexCli, NoMeterExitsWithThreeAndNamesWhyEachPortFailed) {
    const CliFixture silent(kRq8aText, 12, {Fault{FaultKind::Silence, "", 0, {}}});
    const Result searched = RunCli({"thresholds", "get", "--model", "RQ8A", "--pause-scale", "0.5"},
                                   silent.sim.PortPath() + ":/dev/tarvex-no-such-port");
    EXPECT_EQ(searched.status, 3) << searched.err;
    EXPECT_NE(searched.err.find("Ports tried:\n"), std::string::npos) << searched.err;
    EXPECT_NE(searched.err.find("\n  " + silent.sim.PortPath() + ": no answer to the text probe"),
              std::string::npos)
        << searched.err;
    EXPECT_NE(searched.err.find("\n  /dev/tarvex-no-such-port: the device is not there"),
              std::string::npos)
        << searched.err;
    EXPECT_TRUE(searched.out.empty());

    const Result named = silent.Run({"find"});
    EXPECT_EQ(named.status, 3);
    EXPECT_NE(named.err.find("\n  " + silent.sim.PortPath() + ": no answer to the text probe"),
              std::string::npos)
        << named.err;
}

// A port another program holds (here this test, locked as Tarvex locks a port it opens) is
// named with that program's process id.
TEST(TarvexCli, APortHeldByAnotherProcessNamesThatProcess) {
    const CliFixture fixture(kRq8aText);
    const int held = open(fixture.sim.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Result result = fixture.Run({"find"});
    close(held);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find(fixture.sim.PortPath() + ": held by "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos)
        << result.err;
}

// ---- thresholds

// Each model and family as a test of its own, so they run side by side.
class TarvexCliEach : public ::testing::TestWithParam<Meter> {};

std::string MeterTestName(const ::testing::TestParamInfo<Meter>& info) {
    return std::string(info.param.name) + "_" + info.param.familyName;
}

INSTANTIATE_TEST_SUITE_P(Meters, TarvexCliEach, ::testing::ValuesIn(kEveryMeter), MeterTestName);

// The first value of a table as the stand-in keeps it: RQ7A and RQ8A tables begin at 1310 nm.
float FirstValue(const Meter& m, const sim::MeterData& data) {
    const bool from1310 = m.model == Model::RQ7A || m.model == Model::RQ8A;
    return data.thresholds[0].dbm[from1310 ? 1 : 0][0];
}

// RQ8C's text upload is the RQ8A one over two more wavelengths: it runs in the round trip only.
class TarvexCliPageCsv : public ::testing::TestWithParam<Meter> {};
INSTANTIATE_TEST_SUITE_P(Meters, TarvexCliPageCsv,
                         ::testing::Values(kRq7a, kRq8aFrames, kRq8aText, kRv7b, kRq8cFrames),
                         MeterTestName);

TEST_P(TarvexCliPageCsv, ThresholdsGetWritesThePagesCsv) {
    const Meter& m = GetParam();
    const CliFixture fixture(m);
    const Result result = fixture.Run({"thresholds", "get"},
                                      {"--company", "Acme, Inc.", "--user", "Kim", "--progress"});
    ASSERT_EQ(result.status, 0) << result.err;

    // The page's Save of the table its Upload reads from the same meter.
    SetPauseScaleForTests(std::stod(m.scale));
    test::PortSetup ports({fixture.sim.PortPath()});
    CMeterLink link(TypeOf(m), PageKind::Threshold, ports.SysfsRoot());
    test::RecordingHost host;
    threshold::ThresholdTable table(TypeOf(m));
    table.InitRows();
    threshold::ThresholdOperations(TypeOf(m), link, host, {&table, [] { return -1; }, {}})
        .UploadThresholds();
    EXPECT_EQ(result.out, threshold::ThresholdCsv(table, "Acme, Inc.", "Kim", ""));
    EXPECT_NE(result.err.find("progress 10/10\n"), std::string::npos);
}

// Reads the table into a file, changes one value and sets the file: the meter now holds it,
// every row was written and the read-back check found nothing amiss. RQ8C takes its table only
// as text commands: over frames the set is refused with nothing written.
TEST_P(TarvexCliEach, ThresholdsGetThenSetRoundTrips) {
    const Meter& m = GetParam();
    const CliFixture fixture(m);
    const sim::ThresholdTable held = fixture.sim.Data().thresholds;
    const std::string file = fixture.scratch.Path("table.csv");
    ASSERT_EQ(fixture.Run({"thresholds", "get"}, {"-o", file}).status, 0);
    std::string table = ReadAll(file);
    // A meter holding linear power 0 (RV7B's last Fail) shows a blank, which is never written:
    // the operator fills it in.
    for (std::size_t at; (at = table.find(", dBm")) != std::string::npos;) {
        table.replace(at, 5, ",-40.00dBm");
    }
    const std::size_t row1 = table.find("\r\n1,") + 2;
    const std::size_t first = table.find("dBm", row1);
    const std::size_t start = table.rfind(',', first) + 1;
    WriteAll(file, table.replace(start, first - start, "-7.25"));

    const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
    if (m.model == Model::RQ8C && m.family == Family::TwoLetterFrames) {
        EXPECT_EQ(set.status, 1);
        EXPECT_NE(set.err.find(threshold::kNoFrameSet), std::string::npos) << set.err;
        EXPECT_EQ(fixture.Count("threshold-set"), 0);
        return;
    }
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err.find("not taken"), std::string::npos) << set.err;
    if (m.family != Family::Text) {
        EXPECT_EQ(fixture.Count("threshold-set"), 10);  // RQ7A too: every row, one frame each
    }
    EXPECT_FLOAT_EQ(FirstValue(m, fixture.sim.Data()), -7.25f);
    // Every other value and every name is written back as it was read.
    const sim::ThresholdTable after = fixture.sim.Data().thresholds;
    const bool from1310 = m.model == Model::RQ7A || m.model == Model::RQ8A;
    for (std::size_t r = 0; r < held.size(); ++r) {
        EXPECT_EQ(after[r].name, held[r].name) << r;
        for (std::size_t w = 0; w < 6; ++w) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (r == 0 && w == (from1310 ? 1u : 0u) && k == 0) continue;  // the edited one
                const float was = held[r].dbm[w][k];
                const float is = after[r].dbm[w][k];
                const bool filledIn = std::isinf(was) && m.model == Model::RV7B;  // 1625 nm
                ExpectHeld(is, filledIn ? -40.0f : was, CellName(r, w, k));
            }
        }
    }
}

// A blank cell is never written as a value. Read over two-letter frames, an RQ8C table has blank
// 1550 and 1577 nm groups; set over text commands, those groups are left as the meter holds them
// and named, and every other value goes back as it was read.
TEST(TarvexCli, BlankGroupsReadOverFramesAreLeftAsTheMeterHoldsThemWhenSetAsText) {
    const CliFixture frames(kRq8cFrames);
    const std::string file = frames.scratch.Path("table.csv");
    ASSERT_EQ(frames.Run({"thresholds", "get"}, {"-o", file}).status, 0);
    const CliFixture text(kRq8cText);
    const sim::ThresholdTable held = text.sim.Data().thresholds;
    const Result set = text.Run({"thresholds", "set", file, "--yes"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.err.find("Blank groups were not sent; the meter keeps its own values there: "
                           "1550nm in No. 1, 2, 3, 4, 5, 6, 7, 8, 9, 10; 1577nm in No. 1, 2, 3, "
                           "4, 5, 6, 7, 8, 9, 10."),
              std::string::npos)
        << set.err;
    const sim::ThresholdTable after = text.sim.Data().thresholds;
    for (std::size_t r = 0; r < held.size(); ++r) {
        for (std::size_t w = 0; w < 6; ++w) {
            for (std::size_t k = 0; k < 3; ++k) {
                ExpectHeld(after[r].dbm[w][k], held[r].dbm[w][k], CellName(r, w, k));
            }
        }
    }
}

// A blank that would be written as a value refuses the file before the port is searched: any
// blank on a model whose frames carry whole rows, a partly blank group on the others.
TEST(TarvexCli, AFileWithABlankThatWouldBeWrittenIsRefused) {
    struct Case {
        Meter meter;
        const char* blanked;  // the first cell of row 3 replaced
        const char* message;
    };
    const Case cases[] = {
        {kRv7b, " dBm", "line 8: No. 3 1270nm: the Pass limit is blank."},
        {kRq8aText, " dBm", "line 8: No. 3 1310nm: the Pass limit is blank."},
    };
    for (const Case& c : cases) {
        const CliFixture fixture(c.meter);
        const std::string file = fixture.scratch.Path("table.csv");
        std::string table = TableFile(TypeOf(c.meter));
        const std::size_t row3 = table.find("\r\n3,") + 2;
        const std::size_t first = table.find("dBm", row3);
        const std::size_t start = table.rfind(',', first) + 1;
        WriteAll(file, table.replace(start, first + 3 - start, c.blanked));
        const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
        EXPECT_EQ(set.status, 4) << Describe(c.meter) << set.err;
        EXPECT_NE(set.err.find(c.message), std::string::npos) << set.err;
        EXPECT_TRUE(fixture.sim.Requests().empty()) << Describe(c.meter);
    }
}

// On RQ8A and RQ8C a value outside its wavelength's limits is refused before the port is even
// searched. RQ7A and RV7B take it, as their Set in the window does (their frames consult no
// limits), and the meter holds it afterwards.
TEST(TarvexCli, AFileWithAValueOutOfRangeIsRefusedWithNothingSent) {
    for (const Meter& m : kEveryMeter) {
        const CliFixture fixture(m);
        const std::string file = fixture.scratch.Path("table.csv");
        WriteAll(file, TableFile(TypeOf(m), 2, 0, 30.0f));
        const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
        const bool aaFrames = m.model == Model::RQ7A || m.model == Model::RV7B;
        if (aaFrames) {
            EXPECT_EQ(set.status, 0) << Describe(m) << set.err;
            EXPECT_NEAR(fixture.sim.Data().thresholds[2].dbm[sim::WavelengthsOf(m.model)[0]][0],
                        30.0f, 0.01)
                << Describe(m);
            continue;
        }
        EXPECT_EQ(set.status, 4) << Describe(m) << set.err;
        EXPECT_NE(set.err.find("line 8: Fail: Wavelength "), std::string::npos) << set.err;
        EXPECT_TRUE(fixture.sim.Requests().empty()) << Describe(m);
    }
}

TEST(TarvexCli, AFileThatDoesNotFitIsRefusedWithItsLine) {
    const CliFixture fixture(kRq8aText);
    const std::string file = fixture.scratch.Path("table.csv");
    std::string table = TableFile(DeviceType::RQ8A);
    const std::size_t row2 = table.find("\r\n2,") + 2;
    WriteAll(file, table.replace(row2, table.find("\r\n", row2) - row2, "2,Pon,-8.00dBm"));
    const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
    EXPECT_EQ(set.status, 4);
    EXPECT_NE(set.err.find(file + ": line 7: expected 11 fields, found 3"), std::string::npos)
        << set.err;

    const Result missing =
        fixture.Run({"thresholds", "set", fixture.scratch.Path("none.csv"), "--yes"});
    EXPECT_EQ(missing.status, 4);
    EXPECT_TRUE(fixture.sim.Requests().empty());
}

TEST(TarvexCli, SetWithoutYesAndWithoutATerminalIsRefused) {
    const CliFixture fixture(kRq8aText);
    const std::string file = fixture.scratch.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A));
    const Result set = fixture.Run({"thresholds", "set", file});
    EXPECT_EQ(set.status, 2);
    EXPECT_NE(set.err.find("--yes"), std::string::npos);
    EXPECT_TRUE(fixture.sim.Requests().empty());
}

// Without --yes the question is asked on the terminal: only a yes sets the table; Ctrl+C at the
// question ends the run with nothing sent.
TEST(TarvexCli, SetAsksOnATerminal) {
    struct Case {
        const char* answer;  // nullptr: Ctrl+C
        int status;
        bool sent;
    };
    for (const Case& c :
         {Case{"n\n", 1, false}, Case{nullptr, 130, false}, Case{"yes\n", 0, true}}) {
        const CliFixture fixture(kRq8aFrames);
        const std::string file = fixture.scratch.Path("table.csv");
        WriteAll(file, TableFile(DeviceType::RQ8A));
        test::PtyPair terminal;
        CliProcess set(fixture.Args({"thresholds", "set", file}), "", terminal.SlavePath());
        while (set.ErrSoFar().find("[y/N]") == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (c.answer != nullptr) {
            terminal.Write(test::ToBytes(c.answer));
        } else {
            set.Signal(SIGINT);
        }
        const Result result = set.Wait();
        const std::string answer = c.answer != nullptr ? c.answer : "Ctrl+C";
        EXPECT_EQ(result.status, c.status) << answer << result.err;
        EXPECT_EQ(fixture.Count("threshold-set") > 0, c.sent) << answer;
    }
}

// A meter that acknowledges the writes but keeps its old table is caught by the read-back.
TEST(TarvexCli, ACellTheMeterDidNotTakeIsReported) {
    const CliFixture fixture(kRq8aFrames, 12, {Fault{FaultKind::Forget, "threshold-set", 0, {}}});
    const std::string file = fixture.scratch.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A, 0, 0, -7.25f));
    const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
    EXPECT_EQ(set.status, 1) << set.err;
    EXPECT_EQ(fixture.Count("threshold-set"), 10);
    EXPECT_NE(set.err.find("not taken: No. 1 1310nm PASS: sent -7.25, meter -9.00\n"),
              std::string::npos)
        << set.err;
    EXPECT_NE(set.err.find("not taken: No. 1 1310nm WARN: sent -20.00, meter -19.00\n"),
              std::string::npos);
    EXPECT_NE(set.err.find("not taken: No. 2 Name: sent \"Pon\", meter \"OLT-Rack1\"\n"),
              std::string::npos);
}

TEST(TarvexCli, ABadReplyOrASilentMeterExitsWithOne) {
    const std::pair<FaultKind, const char*> cases[] = {
        {FaultKind::Garbage, threshold::kCommunicationError},
        {FaultKind::Silence, "stopped answering"},
    };
    for (const auto& [kind, message] : cases) {
        const CliFixture fixture(kRq8aText, 12, {Fault{kind, "threshold-get", 0, {}}});
        const Result result = fixture.Run({"thresholds", "get"});
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_TRUE(result.out.empty()) << message;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

// A reply field that must carry a number and does not (NaN floats, "nan" or "error" text, an empty
// line, a count without digits or with a wrong lead) is a bad reply on every command and
// variant: exit 1, nothing written, never a 0.00 the meter did not send.
TEST(TarvexCli, RepliesWithoutANumberAreBadReplies) {
    const auto empty = [](const char* kind) {
        return Fault{FaultKind::Replace, kind, 0, test::ToBytes("\n")};
    };
    const auto noNumber = [](const char* kind) { return Fault{FaultKind::NoNumber, kind, 0, {}}; };
    struct Case {
        Meter meter;
        std::vector<std::string> command;
        Fault fault;
    };
    const std::vector<std::string> thresholds{"thresholds", "get"};
    const std::vector<std::string> records{"records", "get"};
    const std::vector<std::string> factors{"factors", "get"};
    const Case cases[] = {
        {kRq7a, thresholds, noNumber("threshold-get")},
        {kRv7b, thresholds, noNumber("threshold-get")},
        {kRq8aFrames, thresholds, noNumber("threshold-get")},
        {kRq8aText, thresholds, noNumber("threshold-get")},
        {kRq8cText, thresholds,
         Fault{FaultKind::Replace, "threshold-get", 0, test::ToBytes("error\n")}},
        {kRq8aText, thresholds, empty("threshold-get")},
        {kRq8aFrames, records, noNumber("limits")},
        {kRq8aText, records, Fault{FaultKind::Replace, "count", 0, test::ToBytes("none.\r\n")}},
        {kRq7a, records, Fault{FaultKind::WrongLead, "count", 0, {}}},
        {kRv7b, records, Fault{FaultKind::WrongLead, "count", 0, {}}},
        {kRq8aText, factors, empty("factor-get")},
        {kRq8aText, factors, noNumber("factor-get")},
        {kRq8cFrames, factors, noNumber("factor-get")},
    };
    for (const Case& c : cases) {
        const CliFixture fixture(c.meter, 12, {c.fault});
        const Result result = fixture.Run(c.command);
        const std::string what = Describe(c.meter) + " " + c.command[0] + " " + c.fault.requestKind;
        EXPECT_EQ(result.status, 1) << what << "\n" << result.err;
        EXPECT_TRUE(result.out.empty()) << what << "\n" << result.out;
        EXPECT_NE(result.err.find("Please check the USB connection or the meter!"),
                  std::string::npos)
            << what << "\n"
            << result.err;
    }
}

// A record without a number is unreadable, on every variant: the others are still read and
// written, the record is marked, the run names it and exits 1.
TEST(TarvexCli, RecordsWithoutANumberAreMarkedAndTheOthersWritten) {
    for (const Meter& m : {kRq7a, kRq8aFrames, kRq8aText, kRv7b}) {
        const char* kind = m.model == Model::RQ7A ? "slot" : "record";
        const CliFixture fixture(m, 12, {Fault{FaultKind::NoNumber, kind, 0, {}}});
        const Result result = fixture.Run({"records", "get"});
        SCOPED_TRACE(Describe(m));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.out.find("\r\n12,"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("unreadable"), std::string::npos) << result.out;
        // Which records show a number depends on the variant (RV7B shows no number where the
        // record's wavelength code names none); record 1 does on every variant.
        EXPECT_NE(result.err.find("could not be read: No. 1"), std::string::npos) << result.err;
    }
}

// An RV7B "Q" reply without its lead holds no record: from record 5 on, the rows read before
// are kept and written, and the run says how many could not be read (exit 1).
TEST(TarvexCli, RecordsThatCouldNotBeReadAreCounted) {
    CliFixture fixture(kRv7b);
    const std::string file = fixture.scratch.Path("records.csv");
    const int search = fixture.SearchExchanges();
    const int fifthRecord = static_cast<int>(fixture.sim.Requests().size()) + search + 1 + 4;
    fixture.sim.SetFaults({Fault{FaultKind::WrongLead, "record", fifthRecord, {}}});
    const Result result = fixture.Run({"records", "get"}, {"-o", file});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("Uploaded 4 records. 8 records could not be read"), std::string::npos)
        << result.err;
    const std::string csv = ReadAll(file);
    EXPECT_NE(csv.find("\n4,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n12,"), std::string::npos) << csv;  // the row is kept, empty
}

// A meter holding no records ends with exit 1 and no output on every variant.
TEST(TarvexCli, AnEmptyMeterExitsWithOne) {
    for (const Meter& m : kEveryMeter) {
        const CliFixture fixture(m, 0);
        const Result result = fixture.Run({"records", "get"});
        EXPECT_EQ(result.status, 1) << Describe(m) << "\n" << result.err;
        EXPECT_TRUE(result.out.empty()) << Describe(m) << "\n" << result.out;
        EXPECT_FALSE(result.err.empty()) << Describe(m);
    }
}

// The meter unplugged in the middle of a Set: exit 1 with the unplug message, and which rows
// were written, which may be partly, and which were not. Exit 3 stays "no meter found".
TEST(TarvexCli, AnUnplugDuringASetSaysWhichRowsWereWritten) {
    CliFixture fixture(kRq8aText);
    const std::string file = fixture.scratch.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A));
    const int search = fixture.SearchExchanges();
    // Each row goes out as three groups and its name; row 5's second group is exchange 17.
    const int row5 = static_cast<int>(fixture.sim.Requests().size()) + search + 4 * 4 + 1;
    fixture.sim.SetFaults({Fault{FaultKind::Unplug, "", row5, {}}});
    const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
    EXPECT_EQ(set.status, 1) << set.err;
    EXPECT_NE(set.err.find("went away during the operation"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("Written: No. 1-4. No. 5 may be partly written. Not written: No. 6-10."),
              std::string::npos)
        << set.err;
}

TEST(TarvexCli, ThresholdsAsJson) {
    const CliFixture fixture(kRq8aFrames);
    const Result result = fixture.Run({"thresholds", "get"}, {"--json"});
    EXPECT_EQ(result.status, 0);
    const std::string expectedStart =
        "{\"model\":\"RQ8A\",\"port\":\"" + fixture.sim.PortPath() +
        "\",\"family\":\"frames\",\"meter\":\"none\",\"thresholds\":[{\"no\":1,\"name\":\"Pon\","
        "\"1310nm\":{\"pass\":"
        "-9.00,\"warn\":-19.00,\"fail\":-29.00},";
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart) << result.out;
    EXPECT_NE(result.out.find("{\"no\":10,\"name\":\"Test Bench\""), std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.size() - 4), "}]}\n") << result.out;
}

// ---- Ctrl+C

// The meter goes silent on the third row written, or on the third record read; Ctrl+C while
// the tool waits for it ends the run with 130, and the next run finds the port free. At the real
// waits.
TEST(TarvexCli, AStopSignalMidOperationReleasesThePortAndExitsWith130) {
    struct Case {
        std::vector<std::string> command;
        const char* silentKind;
        int signal;
    };
    const Case cases[] = {
        {{"thresholds", "set", "table.csv", "--yes"}, "threshold-set", SIGINT},
        {{"records", "get"}, "record", SIGINT},
        {{"thresholds", "set", "table.csv", "--yes"}, "threshold-set", SIGHUP},
        {{"records", "get"}, "record", SIGTERM},
    };
    for (const Case& c : cases) {
        Meter realWaits = kRv7b;
        realWaits.scale = "1";
        // Exchange 0 is the probe (and the record count before the records).
        const int third = std::string(c.silentKind) == "record" ? 4 : 3;
        CliFixture fixture(realWaits, 12, {Fault{FaultKind::Silence, c.silentKind, third, {}}});
        std::vector<std::string> command = c.command;
        if (command[0] == "thresholds") {
            command[2] = fixture.scratch.Path("table.csv");
            WriteAll(command[2], TableFile(DeviceType::RV7B));
        }

        CliProcess run(fixture.Args(command));
        while (fixture.Count(c.silentKind) < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        run.Signal(c.signal);
        const Result interrupted = run.Wait();
        EXPECT_EQ(interrupted.status, 130) << c.silentKind << interrupted.err;
        EXPECT_TRUE(interrupted.out.empty()) << c.silentKind;
        EXPECT_EQ(fixture.Count(c.silentKind), 3) << c.silentKind;
        if (command[0] == "thresholds") {
            EXPECT_NE(interrupted.err.find("Written: No. 1-2. No. 3 may or may not have been "
                                           "taken. Not written: No. 4-10."),
                      std::string::npos)
                << interrupted.err;
        }

        fixture.sim.SetFaults({});
        const Result next = fixture.Run({"find"});
        EXPECT_EQ(next.status, 0) << c.silentKind << next.err;
    }
}

// A stop signal while a text-form row is being written lets that row's commands finish, so the
// meter never holds a row half old, half new; the run says which rows were written.
TEST(TarvexCli, AStopSignalDuringARowLetsTheRowFinish) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        CliFixture fixture(kRq8aText);
        const std::string file = fixture.scratch.Path("table.csv");
        WriteAll(file, TableFile(DeviceType::RQ8A));
        CliProcess run(fixture.Args({"thresholds", "set", file, "--yes"}));
        // Row 3's first group (each row: three groups, then its name).
        while (fixture.Count("threshold-set") < 7) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run.Signal(signal);
        const Result stopped = run.Wait();
        EXPECT_EQ(stopped.status, 130) << signal << stopped.err;
        EXPECT_EQ(fixture.Count("threshold-set"), 9) << signal;
        EXPECT_EQ(fixture.Count("name-set"), 3) << signal;
        EXPECT_NE(stopped.err.find("Written: No. 1-3. Not written: No. 4-10."), std::string::npos)
            << signal << stopped.err;
    }
}

// ---- records

TEST_P(TarvexCliEach, RecordsGetIsByteIdenticalToThePagesSave) {
    const Meter& m = GetParam();
    const CliFixture fixture(m);
    const std::string file = fixture.scratch.Path("records.csv");
    const Result result =
        fixture.Run({"records", "get"},
                    {"-o", file, "--company", "Acme", "--user", "Kim", "--note", "two\nlines"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.empty());

    // The page's Save of the records its Upload reads from the same meter.
    SetPauseScaleForTests(std::stod(m.scale));
    test::PortSetup ports({fixture.sim.PortPath()});
    CMeterLink link(TypeOf(m), PageKind::OpticalPower, ports.SysfsRoot());
    test::RecordingHost host;
    power::PowerRecords records(TypeOf(m));
    power::PowerUpload(link, host, records).UploadRecords();
    ASSERT_EQ(records.RecordCount(), 12);
    EXPECT_EQ(ReadAll(file), power::PowerCsv(records, "Acme", "Kim", "two\nlines"));
}

TEST(TarvexCli, RecordsAsJsonNameEachCell) {
    const CliFixture fixture(kRq7a, 2);
    const Result result = fixture.Run({"records", "get"}, {"--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"records\":[{\"no\":1,\"1310nm\":{\"ref\":"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("},\"mode\":\"CW\",\"1490nm\":"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("{\"no\":2,"), std::string::npos);
}

// ---- files

struct stat Lstat(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// Bytes a terminal would take as commands: every control byte but tab and the line ends, and
// the C1 controls as UTF-8.
bool HasControls(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && at + 1 < text.size() &&
            (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80) {
            return true;
        }
    }
    return false;
}

// -o keeps what stands at the path: a link stays a link, a device or FIFO stays one, a file its
// mode; a read-only file, a folder and a full disk are refused with what the system said.
TEST(TarvexCli, OutputFilesKeepWhatStandsAtThePath) {
    struct Case {
        const char* what;
        // Makes the target; its path, or empty with a reason to skip the case.
        std::function<std::string(const Scratch&, std::string& skipped)> make;
        int status;
        const char* err;  // a part of the message
        std::function<void(const Scratch&, const std::string&)> check;
    };
    const auto oldFile = [](const Scratch& s, mode_t mode) {
        const std::string path = s.Path("t.csv");
        WriteAll(path, "old");
        chmod(path.c_str(), mode);
        return path;
    };
    std::unique_ptr<test::OpenFifo> fifo;
    const Case cases[] = {
        {"0600 file keeps its mode",
         [&](const Scratch& s, std::string&) { return oldFile(s, 0600); }, 0, "",
         [](const Scratch&, const std::string& p) {
             EXPECT_TRUE(StartsWith(ReadAll(p), "COMPANY,"));
             EXPECT_EQ(Lstat(p).st_mode & 07777, 0600u);
         }},
        {"0444 file is refused", [&](const Scratch& s, std::string&) { return oldFile(s, 0444); },
         4, "t.csv is read-only. Nothing was saved.",
         [](const Scratch&, const std::string& p) { EXPECT_EQ(ReadAll(p), "old"); }},
        {"symbolic link: written through",
         [&](const Scratch& s, std::string&) {
             oldFile(s, 0600);
             EXPECT_EQ(symlink("t.csv", s.Path("link.csv").c_str()), 0);
             return s.Path("link.csv");
         },
         0, "",
         [](const Scratch& s, const std::string& p) {
             EXPECT_TRUE(S_ISLNK(Lstat(p).st_mode));
             EXPECT_TRUE(StartsWith(ReadAll(s.Path("t.csv")), "COMPANY,"));
         }},
        {"FIFO read by another program",
         [&](const Scratch& s, std::string&) {
             fifo = std::make_unique<test::OpenFifo>(s.Path("fifo"));
             return s.Path("fifo");
         },
         0, "",
         [&](const Scratch&, const std::string& p) {
             EXPECT_TRUE(S_ISFIFO(Lstat(p).st_mode));
             EXPECT_TRUE(StartsWith(fifo->Received(), "COMPANY,"));
         }},
        {"character device 1,3 (as /dev/null)",
         [](const Scratch& s, std::string& skipped) {
             if (mknod(s.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 skipped = "mknod of a character device needs root";
             }
             return s.Path("null");
         },
         0, "",
         [](const Scratch&, const std::string& p) { EXPECT_TRUE(S_ISCHR(Lstat(p).st_mode)); }},
        {"full disk", [](const Scratch&, std::string&) { return std::string("/dev/full"); }, 4,
         "/dev/full could not be written: No space left on device.",
         [](const Scratch&, const std::string& p) { EXPECT_TRUE(S_ISCHR(Lstat(p).st_mode)); }},
        {"folder",
         [](const Scratch& s, std::string&) {
             mkdir(s.Path("folder").c_str(), 0700);
             return s.Path("folder");
         },
         4, "folder is a folder. Nothing was saved.",
         [](const Scratch&, const std::string& p) { EXPECT_TRUE(S_ISDIR(Lstat(p).st_mode)); }},
        {"no such folder", [](const Scratch& s, std::string&) { return s.Path("none/t.csv"); }, 4,
         "could not be written: No such file or directory.",
         [](const Scratch&, const std::string&) {}},
    };
    const CliFixture fixture(kRq8aFrames, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scratch scratch;
        std::string skipped;
        const std::string path = c.make(scratch, skipped);
        if (!skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << skipped << "\n";
            continue;
        }
        const Result result = fixture.Run({"records", "get"}, {"-o", path});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(csv::kLockedMessage), std::string::npos) << result.err;
        c.check(scratch, path);
    }
}

// Every command that prints tells a standard output it could not write to, and exits with 4.
TEST(TarvexCli, AFullStandardOutputIsTold) {
    const CliFixture fixture(kRq8aFrames, 1);
    const std::vector<std::vector<std::string>> commands{
        {"ports"},
        fixture.Args({"find"}),
        fixture.Args({"records", "get"}),
        fixture.Args({"records", "get"}, {"--json"}),
        fixture.Args({"factors", "get"}),
    };
    for (const auto& command : commands) {
        // A port listed whatever the machine has, so that `ports` has a line to write.
        const Result result =
            CliProcess(command, "/dev/ttyTarvexListed", "/dev/null", "/dev/full").Wait();
        EXPECT_EQ(result.status, 4) << ::testing::PrintToString(command) << result.err;
        EXPECT_NE(result.err.find("tarvex-cli: standard output could not be written: No space "
                                  "left on device.\n"),
                  std::string::npos)
            << ::testing::PrintToString(command) << result.err;
    }
}

// A threshold file is a regular file of at most 1 MiB whose numbers fit the meter: anything
// else is refused, naming the line where there is one, before the port is searched; a FIFO or
// an endless device is not even read. Nothing in the message is a control byte.
TEST(TarvexCli, WhatIsNotAThresholdFileIsRefusedWithNothingSent) {
    const CliFixture fixture(kRq8aText);
    const Scratch& s = fixture.scratch;
    mkfifo(s.Path("fifo.csv").c_str(), 0600);
    mkdir(s.Path("folder.csv").c_str(), 0700);
    WriteAll(s.Path("large.csv"), TableFile(DeviceType::RQ8A) + std::string(1 << 20, '\n'));
    std::string table = TableFile(DeviceType::RQ8A);
    // Row 3's first value (before its "dBm") replaced.
    const std::size_t row3 = table.find("\r\n3,Pon,") + 8;
    const std::size_t value = table.find("dBm", row3) - row3;
    WriteAll(s.Path("huge.csv"),
             std::string(table).replace(row3, value, "-" + std::string(310, '9')));
    WriteAll(s.Path("escape.csv"),
             std::string(table).replace(row3, value, "\x1B]0;owned\x07\x1B[2J "));
    const std::pair<std::string, std::string> cases[] = {
        {s.Path("folder.csv"), "folder.csv: " + s.Path("folder.csv") + " is a folder"},
        {s.Path("fifo.csv"), "fifo.csv is not a file (a device, FIFO or socket)"},
        {"/dev/zero", "/dev/zero is not a file"},
        {"/proc/self/mem", "cannot open /proc/self/mem: Input/output error"},
        {s.Path("large.csv"), "is larger than a threshold file can be (1 MiB)"},
        {s.Path("huge.csv"),
         "huge.csv: line 8: value 1 \"-99999999999999999999999...\" is too "
         "large a number for the meter\nNothing was sent."},
        {s.Path("escape.csv"),
         "escape.csv: line 8: value 1 \"?]0;owned??[2J dBm\" is not a "
         "number followed by dBm"},
    };
    for (const auto& [file, reason] : cases) {
        const Result set = fixture.Run({"thresholds", "set", file, "--yes"});
        EXPECT_EQ(set.status, 4) << file << set.err;
        EXPECT_NE(set.err.find(reason), std::string::npos) << set.err;
        EXPECT_FALSE(HasControls(set.err)) << set.err;
    }
    EXPECT_TRUE(fixture.sim.Requests().empty());
}

// Names the meter holds reach the CSV on a terminal as text a spreadsheet does not run, and
// none of their control bytes reaches the terminal. (Text names are the ones the stand-in
// lets a test replace; at the quick link time of the page tests.)
TEST(TarvexCli, MeterNamesReachATerminalAsTextWithoutControls) {
    const std::pair<const char*, const char*> cases[] = {
        {"=1+2", "'=1+2"},
        {"@SUM(1)", "'@SUM(1)"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},  // kept whole as the meter sent it
        {"\x1B]0;owned\x07\x1B[2J", "?]0;owned??[2J"},
        {"a\x08\x7F"
         "b",
         "a??b"},
    };
    Meter quick = kRq8aText;
    quick.scale = "0.2";
    CliFixture fixture(quick);
    for (const auto& [name, field] : cases) {
        SCOPED_TRACE(field);
        fixture.sim.SetFaults(
            {Fault{FaultKind::Replace, "name-get", 0, test::ToBytes(std::string(name) + "\n")}});
        test::PtyPair terminal;
        const int held = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);  // keeps it up
        const Result shown =
            CliProcess(fixture.Args({"thresholds", "get"}), "", "/dev/null", terminal.SlavePath())
                .Wait();
        const test::Bytes bytes = terminal.Read(1 << 20, std::chrono::milliseconds(500));
        close(held);
        const std::string screen(bytes.begin(), bytes.end());
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(screen.find("\n1," + std::string(field) + ","), std::string::npos) << screen;
        EXPECT_FALSE(HasControls(screen)) << screen;
    }
}

// ---- factors

std::map<std::string, std::string> FactorLines(const std::string& out) {
    std::map<std::string, std::string> factors;
    std::istringstream lines(out);
    for (std::string key, value; lines >> key >> value;) factors[key] = value;
    return factors;
}

TEST(TarvexCli, FactorsGetSetAndResetOnEachFamily) {
    for (const Meter& m : {kRq8aFrames, kRq8aText, kRq8cFrames, kRq8cText}) {
        const CliFixture fixture(m);
        const auto before = FactorLines(fixture.Run({"factors", "get"}).out);
        ASSERT_EQ(before.size(), m.family == Family::Text && m.model == Model::RQ8C ? 7u : 4u)
            << Describe(m);

        // One factor given: the meter keeps every other.
        const Result set = fixture.Run({"factors", "set", "CW1490=2.5"});
        EXPECT_EQ(set.status, 0) << Describe(m) << set.err;
        auto expected = before;
        expected["CW1490"] = "2.50";
        EXPECT_EQ(FactorLines(set.out), expected) << Describe(m);
        EXPECT_EQ(FactorLines(fixture.Run({"factors", "get"}).out), expected) << Describe(m);

        const Result reset = fixture.Run({"factors", "reset"});
        EXPECT_EQ(reset.status, 0) << Describe(m);
        EXPECT_EQ(FactorLines(reset.out), before) << Describe(m);
    }
}

// A meter that acknowledges a factor but keeps its old value: the read-back names the factor and
// the command fails.
TEST(TarvexCli, AFactorTheMeterDidNotKeepFailsTheSet) {
    for (const Meter& m : {kRq8aFrames, kRq8aText}) {
        CliFixture fixture(m);
        const auto before = FactorLines(fixture.Run({"factors", "get"}).out);
        fixture.sim.SetFaults({Fault{FaultKind::Forget, "factor-set", 0, {}}});
        const Result set = fixture.Run({"factors", "set", "CW1490=2.5"});
        EXPECT_EQ(set.status, 1) << Describe(m);
        EXPECT_NE(set.err.find("The meter did not take every factor: OLT:1490nm holds " +
                               before.at("CW1490") + ", not 2.5."),
                  std::string::npos)
            << Describe(m) << set.err;
        EXPECT_EQ(set.err.find("Set Successed"), std::string::npos) << set.err;
    }
}

// A write prints what it changes before it goes (standard error); --dry-run prints it on standard
// output, finds the meter and sends nothing that writes.
TEST(TarvexCli, AWriteListsWhatItChangesAndADryRunSendsNothing) {
    struct Case {
        Meter meter;
        std::vector<std::string> command;  // "FILE": a threshold file of the model
        const char* write;                 // the kind of request that writes
        std::string list;                  // a part of what is printed
    };
    const std::string notKnown =
        "The meter's factors are not known here (none read since the program started)";
    const Case cases[] = {
        {kRq8aFrames,
         {"factors", "set", "CW1490=9"},
         "factor-set",
         "Changes against the meter's last reading:\nOLT:1490nm: -0.31 -> 9 dB\n\nFar outside "
         "a calibration factor (beyond 3.00 dB either way): OLT:1490nm 9 dB."},
        {kRq8aText,
         {"factors", "set", "CW1490=2.5"},
         "factor-set",
         notKnown + ": these values replace what it holds:\nOLT:1490nm: 2.5 dB"},
        {kRq8aText, {"factors", "reset"}, "factor-reset", notKnown + "."},
        {kRq8aText, {"thresholds", "set", "FILE"}, "threshold-set", threshold::kMeterNotKnown},
    };
    for (const Case& c : cases) {
        const CliFixture fixture(c.meter);
        std::vector<std::string> command = WithTableFile(fixture, c.meter, c.command);
        const std::string what = Describe(c.meter) + " " + ::testing::PrintToString(command);
        const Result dry = fixture.Run(command, {"--dry-run"});
        EXPECT_EQ(dry.status, 0) << what << dry.err;
        EXPECT_NE(dry.out.find(c.list), std::string::npos) << what << dry.out;
        EXPECT_NE(dry.err.find("dry run: nothing was sent."), std::string::npos) << what << dry.err;
        EXPECT_EQ(fixture.Count(c.write), 0) << what;

        command.push_back("--yes");
        if (c.command[0] == "factors") command.pop_back();  // factors ask nothing
        const Result written = fixture.Run(command);
        EXPECT_EQ(written.status, 0) << what << written.err;
        EXPECT_NE(written.err.find(c.list), std::string::npos) << what << written.err;
        EXPECT_GT(fixture.Count(c.write), 0) << what;
    }
}

TEST(TarvexCli, AFactorTheFramesDoNotCarryIsRefused) {
    const CliFixture fixture(kRq8cFrames);
    const Result set = fixture.Run({"factors", "set", "CW1270=1", "CW1490=2"});
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("ONU:1270nm(CW)"), std::string::npos) << set.err;
    EXPECT_EQ(fixture.Count("factor-set"), 0);
}

TEST(TarvexCli, FactorsAsJsonAtTheRealWaits) {
    for (Meter m : {kRq8aFrames, kRq8cText}) {
        m.scale = "1";
        const CliFixture fixture(m);
        const Result result = fixture.Run({"factors", "get"}, {"--json"});
        EXPECT_EQ(result.status, 0) << Describe(m) << result.err;
        EXPECT_EQ(result.out.rfind("{\"model\":\"" + std::string(m.name) + "\",\"port\":\"" +
                                       fixture.sim.PortPath() + "\",\"family\":\"" + m.familyName +
                                       "\",\"meter\":\"none\",\"factors\":{\"",
                                   0),
                  0u)
            << result.out;
        EXPECT_NE(result.out.find("\"CW1310\":"), std::string::npos);
    }
}

// ---- names, models and versions on the command line

TEST(TarvexCli, VersionNamesTheProgram) {
    const Result result = RunCli({"--version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string("tarvex-cli ") + TARVEX_VERSION + "\n");
}

// A misspelt command or option is named, with the nearest one when one is near enough to guess.
TEST(TarvexCli, AMisspeltNameIsNamedWithTheNearestOne) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"recrods"}, "unknown command 'recrods'; did you mean 'records'?"},
        {{"fnd", "--model", "RQ8A"}, "unknown command 'fnd'; did you mean 'find'?"},
        {{"thresholds", "gte"}, "unknown command 'gte'; did you mean 'get'?"},
        {{"records", "get", "--modle", "RQ8A"},
         "unknown option '--modle'; did you mean '--model'?"},
        {{"records", "get", "--model", "RQ8A", "--jsno"},
         "unknown option '--jsno'; did you mean '--json'?"},
        {{"factors", "reset", "-m", "RQ8C", "--quite"},
         "unknown option '--quite'; did you mean '--quiet'?"},
        {{"frobnicate"},
         "unknown command 'frobnicate'; the commands are ports, find, thresholds, records, "
         "factors, history."},
        {{"records", "get", "--model", "RQ8A", "--frobnicate"},
         "unknown option '--frobnicate'; 'tarvex-cli records get --help' lists the options."},
    };
    for (const auto& [args, message] : cases) {
        const Result result = RunCli(args);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(result.err, "tarvex-cli: " + message + "\n") << ::testing::PrintToString(args);
        EXPECT_TRUE(result.out.empty()) << ::testing::PrintToString(args);
    }
}

// --model takes the four names in any case, and nothing else: not the numbers behind them.
TEST(TarvexCli, TheModelIsOneOfTheFourNames) {
    const CliFixture fixture(kRq8aText);
    const auto find = [&fixture](const std::string& model) {
        return RunCli({"find", "--model", model, "--port", fixture.sim.PortPath(), "--json",
                       "--pause-scale", fixture.meter.scale});
    };
    for (const std::string model : {"1", "0", "RQ9Z", "rq8", "RQ8A "}) {
        const Result result = find(model);
        EXPECT_EQ(result.status, 2) << model;
        EXPECT_EQ(result.err, "tarvex-cli: unknown model '" + model +
                                  "'; the models are RQ7A, RQ8A, RV7B or RQ8C.\n");
    }
    EXPECT_TRUE(fixture.sim.Requests().empty());
    for (const std::string model : {"RQ8A", "rq8a", "Rq8A"}) {
        const Result result = find(model);
        EXPECT_EQ(result.status, 0) << model << result.err;
        EXPECT_EQ(result.out.rfind("{\"model\":\"RQ8A\",", 0), 0u) << model << result.out;
    }
}

// ---- quiet runs

// -q leaves out what only says the operation went well; the output, and any error, stay.
TEST(TarvexCli, QuietLeavesOutOnlyTheSuccessTexts) {
    struct Case {
        Meter meter;
        std::vector<std::string> command;  // "FILE": a threshold file of the model
        const char* loud;                  // said without -q
    };
    const Case cases[] = {
        {kRq8aText, {"thresholds", "get"}, threshold::kUploadedMessage},
        {kRq7a, {"records", "get"}, power::kUploadFinished},
        {kRv7b, {"records", "get"}, power::kUploadFinished},
        {kRq8aFrames, {"thresholds", "set", "FILE", "--yes"}, threshold::kSetFinished},
        {kRv7b, {"thresholds", "set", "FILE", "--yes"}, "Written: No. 1-10."},
        {kRq8cText, {"factors", "set", "CW1490=1"}, "Set Successed !"},
        {kRq8aFrames, {"factors", "reset"}, "Reset Successed !"},
    };
    for (const Case& c : cases) {
        const CliFixture fixture(c.meter);
        std::vector<std::string> command = WithTableFile(fixture, c.meter, c.command);
        const std::string what = Describe(c.meter) + " " + ::testing::PrintToString(command);
        const Result loud = fixture.Run(command);
        EXPECT_EQ(loud.status, 0) << what << loud.err;
        EXPECT_NE(loud.err.find(c.loud), std::string::npos) << what << loud.err;
        const Result quiet = fixture.Run(command, {"-q"});
        EXPECT_EQ(quiet.status, 0) << what << quiet.err;
        EXPECT_EQ(quiet.err, "") << what;
        EXPECT_EQ(quiet.out, loud.out) << what;
    }

    const CliFixture failing(kRq8aText, 12, {Fault{FaultKind::Garbage, "threshold-get", 0, {}}});
    const Result failed = failing.Run({"thresholds", "get"}, {"--quiet"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(threshold::kCommunicationError), std::string::npos) << failed.err;
}

// ---- standard input

// "-" as the threshold file reads standard input, checked as a file is, named "standard input".
TEST(TarvexCli, ADashReadsTheThresholdFileFromStandardInput) {
    struct Case {
        std::string contents;
        int status;
        const char* err;  // a part of the message; "" for none
    };
    const std::string table = TableFile(DeviceType::RQ8A, 0, 0, -7.25f);
    const Case cases[] = {
        {table, 0, ""},
        {table.substr(0, table.size() / 2), 4, "tarvex-cli: standard input: line "},
        {table + std::string(1 << 20, '\n'), 4,
         "tarvex-cli: standard input is larger than a threshold file can be (1 MiB)."},
    };
    for (const Case& c : cases) {
        const CliFixture fixture(kRq8aText);
        const std::string input = fixture.scratch.Path("input.csv");
        WriteAll(input, c.contents);
        const Result set =
            CliProcess(fixture.Args({"thresholds", "set", "-", "--yes"}), "", input).Wait();
        EXPECT_EQ(set.status, c.status) << set.err;
        EXPECT_NE(set.err.find(c.err), std::string::npos) << set.err;
        if (c.status == 0) {
            EXPECT_FLOAT_EQ(FirstValue(kRq8aText, fixture.sim.Data()), -7.25f);
        } else {
            EXPECT_NE(set.err.find("Nothing was sent."), std::string::npos) << set.err;
            EXPECT_TRUE(fixture.sim.Requests().empty());
        }
    }
}

// ---- progress

// Records read of the count, on every wire variant: "progress N/M" lines when asked for, none
// otherwise.
TEST(TarvexCli, RecordsProgressCountsTheRecordsOnEveryVariant) {
    for (const Meter& m : kEveryMeter) {
        const CliFixture fixture(m);
        const Result asked = fixture.Run({"records", "get"}, {"--progress"});
        EXPECT_EQ(asked.status, 0) << Describe(m) << asked.err;
        EXPECT_NE(asked.err.find("progress 1/12\n"), std::string::npos) << Describe(m) << asked.err;
        EXPECT_NE(asked.err.find("progress 12/12\n"), std::string::npos)
            << Describe(m) << asked.err;
        const Result unasked = fixture.Run({"records", "get"});
        EXPECT_EQ(unasked.status, 0) << Describe(m) << unasked.err;
        EXPECT_EQ(unasked.err.find("progress"), std::string::npos) << Describe(m) << unasked.err;
    }
    const CliFixture table(kRq8aText);
    const Result thresholds = table.Run({"thresholds", "get"});
    EXPECT_EQ(thresholds.err.find("progress"), std::string::npos) << thresholds.err;
}

// Standard error on a terminal gets a bar, with or without --progress.
TEST(TarvexCli, ATerminalShowsTheRecordsBar) {
    for (const Meter& m : {kRv7b, kRq7a, kRq8aText}) {
        const CliFixture fixture(m);
        test::PtyPair terminal;
        const int held = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);  // keeps it up
        const Result result =
            CliProcess(fixture.Args({"records", "get"}), "", "/dev/null", "", terminal.SlavePath())
                .Wait();
        const test::Bytes bytes = terminal.Read(1 << 20, std::chrono::milliseconds(500));
        close(held);
        const std::string screen(bytes.begin(), bytes.end());
        EXPECT_EQ(result.status, 0) << Describe(m) << screen;
        EXPECT_NE(screen.find("\r[" + std::string(30, '#') + "] 12/12"), std::string::npos)
            << Describe(m) << screen;
        EXPECT_NE(screen.find("] 1/12"), std::string::npos) << Describe(m) << screen;
    }
}

// ---- JSON

json::Value ParsedJson(const std::string& text) {
    const auto value = json::Parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(json::Value{});
}

const json::Value& Schema() {
    static const json::Value schema = ParsedJson(ReadAll(TARVEX_CLI_SCHEMA));
    return schema;
}

// One power of the records' JSON as the grid's text gives it: a number and its unit, or a mark.
struct PowerCase {
    Meter meter;
    int record;  // from 0
    const char* wavelength;
    const char* member;  // "power" or "ref"
    std::optional<double> value;
    const char* unit;  // nullptr: null
    const char* mark;  // nullptr: null
    const char* text;
};

void ExpectString(const json::Value* is, const char* expected, const std::string& what) {
    ASSERT_NE(is, nullptr) << what;
    if (expected == nullptr) {
        EXPECT_TRUE(is->IsNull()) << what;
    } else {
        ASSERT_NE(is->String(), nullptr) << what;
        EXPECT_EQ(*is->String(), expected) << what;
    }
}

// The values follow from the records the stand-in sends (sim/meterdata.cpp): RQ7A's linear mW
// as dBm or dB over the reference with LO/HI at its bounds; RQ8A's frames against the limits
// -5/-35, 0/-40, 10/-45 dBm; RQ8A's text lines within 10/-40 and 15/-50 dBm; RV7B's linear
// readings below 1 uW, dBm and relative dB (the other wavelengths show "0").
TEST(TarvexCli, RecordPowersAsJsonCarryValueUnitAndMark) {
    const PowerCase cases[] = {
        {kRq7a, 0, "1310nm", "power", {}, nullptr, "LO", "LO"},
        {kRq7a, 0, "1310nm", "ref", {}, nullptr, nullptr, "-"},
        {kRq7a, 0, "1490nm", "power", -20.0, "dBm", nullptr, "-20.00dBm"},
        {kRq7a, 0, "1550nm", "power", {}, nullptr, "HI", "HI"},
        {kRq7a, 1, "1310nm", "power", -10.0, "dB", nullptr, "-10.00dB"},
        {kRq7a, 1, "1310nm", "ref", -10.0, "dBm", nullptr, "-10.00dBm"},
        {kRq8aFrames, 0, "1310nm", "power", {}, nullptr, "High", "High"},
        {kRq8aFrames, 0, "1490nm", "power", -2.25, "dB", nullptr, "-2.25 dB"},
        {kRq8aFrames, 0, "1490nm", "ref", -10.0, "dBm", nullptr, "-10.00 dBm"},
        {kRq8aFrames, 1, "1310nm", "power", -12.34, "dBm", nullptr, "-12.34 dBm"},
        {kRq8aFrames, 1, "1310nm", "ref", {}, nullptr, nullptr, "-"},
        {kRq8aFrames, 2, "1490nm", "power", {}, nullptr, "Low", "Low"},
        {kRq8aText, 0, "1310nm", "power", -12.34, "dBm", nullptr, "-12.34dbm"},
        {kRq8aText, 0, "1490nm", "power", 1.5, "dB", nullptr, "1.50db"},
        {kRq8aText, 0, "1490nm", "ref", -10.0, "dBm", nullptr, "-10.00dbm"},
        {kRq8aText, 1, "1310nm", "power", {}, nullptr, "HI", "HI"},
        {kRq8aText, 1, "1490nm", "power", {}, nullptr, nullptr, "-"},
        {kRq8aText, 1, "1550nm", "power", {}, nullptr, "LOW", "LOW"},
        {kRv7b, 0, "1270nm", "power", 0.5, "uW", nullptr, "0.50 uw"},
        {kRv7b, 0, "1310nm", "power", {}, nullptr, nullptr, "0"},
        {kRv7b, 1, "1310nm", "power", 0.0, "mW", nullptr, "0.00 mw"},
        {kRv7b, 2, "1490nm", "power", -20.0, "dBm", nullptr, "-20.00 dbm"},
        {kRv7b, 3, "1550nm", "power", -10.0, "dB", nullptr, "-10.00 db"},
        {kRv7b, 3, "1550nm", "ref", -10.0, "dBm", nullptr, "-10.00 dbm"},
    };
    std::map<std::string, json::Value> outputs;  // per meter, one run
    for (const PowerCase& c : cases) {
        const std::string what = Describe(c.meter) + " record " + std::to_string(c.record + 1) +
                                 " " + c.wavelength + " " + c.member;
        if (outputs.count(Describe(c.meter)) == 0) {
            const Result result = CliFixture(c.meter, 4).Run({"records", "get"}, {"--json"});
            ASSERT_EQ(result.status, 0) << what << result.err;
            outputs[Describe(c.meter)] = ParsedJson(result.out);
        }
        const json::Value* records = outputs[Describe(c.meter)].Member("records");
        ASSERT_TRUE(records != nullptr && records->AsArray() != nullptr) << what;
        const json::Value* power =
            (*records->AsArray())[c.record].Member(c.wavelength)->Member(c.member);
        ASSERT_NE(power, nullptr) << what;
        const json::Value* value = power->Member("value");
        ASSERT_NE(value, nullptr) << what;
        if (c.value) {
            ASSERT_NE(value->Number(), nullptr) << what;
            EXPECT_DOUBLE_EQ(*value->Number(), *c.value) << what;
        } else {
            EXPECT_TRUE(value->IsNull()) << what;
        }
        ExpectString(power->Member("unit"), c.unit, what + " unit");
        ExpectString(power->Member("mark"), c.mark, what + " mark");
        ExpectString(power->Member("text"), c.text, what + " text");
    }
}

// Every limit the meter holds is a number in the JSON; RV7B's linear 0 is a blank: null.
TEST(TarvexCli, ThresholdJsonHoldsTheLimitsAsNumbers) {
    const CliFixture fixture(kRv7b);
    const Result result = fixture.Run({"thresholds", "get"}, {"--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json::Value out = ParsedJson(result.out);
    const json::Array& rows = *out.Member("thresholds")->AsArray();
    ASSERT_EQ(rows.size(), 10u);
    const sim::ThresholdTable held = fixture.sim.Data().thresholds;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t w = 0; w < 6; ++w) {
            const std::string wavelength = std::to_string(sim::kAllWavelengths[w]) + "nm";
            const char* members[] = {"pass", "warn", "fail"};
            for (std::size_t k = 0; k < 3; ++k) {
                const json::Value* limit = rows[r].Member(wavelength)->Member(members[k]);
                ASSERT_NE(limit, nullptr) << CellName(r, w, k);
                if (std::isinf(held[r].dbm[w][k])) {
                    EXPECT_TRUE(limit->IsNull()) << CellName(r, w, k);
                } else {
                    ASSERT_NE(limit->Number(), nullptr) << CellName(r, w, k);
                    EXPECT_NEAR(*limit->Number(), held[r].dbm[w][k], 0.005) << CellName(r, w, k);
                }
            }
        }
    }
}

// What every JSON command prints on every model and family fits the installed schema.
TEST(TarvexCli, EveryJsonOutputFitsTheSchema) {
    for (const Meter& m : kEveryMeter) {
        const CliFixture fixture(m);
        std::vector<std::vector<std::string>> commands{
            {"find"}, {"thresholds", "get"}, {"records", "get"}};
        if (m.model == Model::RQ8A || m.model == Model::RQ8C)
            commands.push_back({"factors", "get"});
        for (const auto& command : commands) {
            const std::string what = Describe(m) + " " + ::testing::PrintToString(command);
            const Result result = fixture.Run(command, {"--json"});
            ASSERT_EQ(result.status, 0) << what << result.err;
            const auto out = json::Parse(result.out);
            ASSERT_TRUE(out.has_value()) << what << result.out;
            EXPECT_EQ(json::Violations(Schema(), *out), std::vector<std::string>()) << what;
        }
    }
}

// The schema check itself: a document that fits, then one break of each kind the schema rules.
TEST(TarvexCli, TheSchemaCheckFindsEachKindOfBreak) {
    const std::string power = R"({"value":-1.5,"unit":"dBm","mark":null,"text":"-1.50dbm"})";
    const auto records = [&power](const std::string& first) {
        return R"({"model":"RQ8A","port":"/dev/ttyUSB0","family":"text","meter":"none","records":[)" +
               first + R"(,{"no":2,"1310nm":{"ref":)" + power + R"(,"power":)" + power + "}}]}";
    };
    const std::string fits =
        records(R"({"no":1,"1490nm":{"ref":)" + power + R"(,"power":)" + power + "}}");
    ASSERT_EQ(json::Violations(Schema(), ParsedJson(fits)), std::vector<std::string>());
    const std::pair<const char*, std::string> breaks[] = {
        {"a value as text",
         records(R"({"no":1,"1310nm":{"ref":)" + power +
                 R"(,"power":{"value":"-1.5","unit":"dBm","mark":null,"text":""}}})")},
        {"a unit not listed",
         records(R"({"no":1,"1310nm":{"ref":)" + power +
                 R"(,"power":{"value":1,"unit":"dbm","mark":null,"text":""}}})")},
        {"a mark not listed",
         records(R"({"no":1,"1310nm":{"ref":)" + power +
                 R"(,"power":{"value":null,"unit":null,"mark":"MID","text":""}}})")},
        {"no text", records(R"({"no":1,"1310nm":{"ref":)" + power +
                            R"(,"power":{"value":null,"unit":null,"mark":null}}})")},
        {"a record number with a fraction", records(R"({"no":1.5})")},
        {"a member the schema does not have", records(R"({"no":1,"extra":1})")},
        {"a model not listed", R"({"model":"RQ9Z","port":"p","family":"text"})"},
        {"no family", R"({"model":"RQ8A","port":"p"})"},
        {"a limit as text",
         R"({"model":"RQ8A","port":"p","family":"text","thresholds":[{"no":1,"1310nm":{"pass":"-1","warn":null,"fail":null}}]})"},
        {"a factor as text",
         R"({"model":"RQ8A","port":"p","family":"text","factors":{"CW1310":"0.25"}})"},
    };
    for (const auto& [what, document] : breaks) {
        EXPECT_FALSE(json::Violations(Schema(), ParsedJson(document)).empty()) << what;
    }
}

// ---- bands

const Meter& MeterOf(const test::BandScenario& scenario) {
    for (const Meter& m : kEveryMeter) {
        if (m.model == scenario.model && m.family == scenario.family) return m;
    }
    return kRq7a;
}

// The counts member of one wavelength as CountsText says it ("1550nm: 0 above Pass, ...").
std::string CountsLine(const std::string& wavelength, const json::Value& counts) {
    std::string line = wavelength + ":";
    const char* bands[] = {"above Pass", "Pass-Warn", "Warn-Fail", "below Fail"};
    for (const char* band : bands) {
        line += (line.back() == ':' ? " " : ", ") +
                std::to_string(static_cast<int>(*counts.Member(band)->Number())) + " " + band;
    }
    const int without = static_cast<int>(*counts.Member("without band")->Number());
    return without > 0 ? line + ", " + std::to_string(without) + " without band" : line;
}

// Upload the thresholds to t.csv, then the records placed in position 2 of it, as JSON: each
// band and margin as worked out by hand (the same table the page is held to), fitting the
// schema; --bands-from-meter reads the same table from the meter.
TEST(TarvexCli, RecordsPlacedInAPositionsBandsMatchTheHandComputation) {
    for (const test::BandScenario& c : test::BandScenarios()) {
        SCOPED_TRACE(c.name);
        const CliFixture fixture(MeterOf(c), c.records);
        const std::string table = fixture.scratch.Path("t.csv");
        ASSERT_EQ(fixture.Run({"thresholds", "get"}, {"-o", table}).status, 0);
        const Result fromFile =
            fixture.Run({"records", "get"}, {"--bands", table, "--position", "2", "--json"});
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        const Result fromMeter =
            fixture.Run({"records", "get"}, {"--bands-from-meter", "--position", "2", "--json"});
        ASSERT_EQ(fromMeter.status, 0) << fromMeter.err;
        const json::Value out = ParsedJson(fromFile.out);
        EXPECT_EQ(json::Violations(Schema(), out), std::vector<std::string>());
        const json::Value* records = out.Member("records");
        ASSERT_TRUE(records != nullptr && records->AsArray() != nullptr);
        for (const test::ExpectedBand& cell : c.cells) {
            const std::string where =
                "record " + std::to_string(cell.record) + " " + cell.wavelength;
            const json::Value& measured =
                *(*records->AsArray())[cell.record - 1].Member(cell.wavelength);
            const bool banded =
                cell.band != nullptr && std::string(cell.band) != "limits not ordered";
            ExpectString(measured.Member("band"), banded ? cell.band : nullptr, where);
            if (!banded) {
                ExpectString(measured.Member("no_band"), cell.band ? cell.band : "no reading",
                             where);
            }
            const json::Value* margin = measured.Member("margin_db");
            ASSERT_NE(margin, nullptr) << where;
            if (cell.margin) {
                ASSERT_NE(margin->Number(), nullptr) << where;
                EXPECT_NEAR(*margin->Number(), *cell.margin, 1e-9) << where;
            } else {
                EXPECT_TRUE(margin->IsNull()) << where;
            }
        }
        const json::Value* bands = out.Member("bands");
        ASSERT_NE(bands, nullptr);
        EXPECT_EQ(*bands->Member("position")->Number(), 2.0);
        std::vector<std::string> counts;
        for (const auto& [wavelength, value] : *bands->Member("counts")->AsObject()) {
            counts.push_back(CountsLine(wavelength, value));
        }
        std::vector<std::string> expected = c.counts;
        std::sort(expected.begin(), expected.end());  // the object's members come sorted
        EXPECT_EQ(counts, expected);
        // The meter's own table gives the same bands; only the source differs.
        json::Value meterOut = ParsedJson(fromMeter.out);
        EXPECT_EQ(*meterOut.Member("bands")->Member("source")->String(), "meter");
        EXPECT_EQ(*meterOut.Member("records"), *records);
    }
}

// Without --json the bands go to a second CSV: one heading line, ten fields on every line.
// RQ8A text records in position 2 (tests/support/bandcases.h): 1310 -9.50/-19.50/-29.50,
// 1490 -10.50/-20.50/-30.50, 1550 -11.50/-21.50/-31.50.
TEST(TarvexCli, BandsCsvHasAFixedColumnCount) {
    const CliFixture fixture(kRq8aText, 3);
    const std::string table = fixture.scratch.Path("t.csv");
    const std::string bands = fixture.scratch.Path("bands.csv");
    const std::string records = fixture.scratch.Path("records.csv");
    ASSERT_EQ(fixture.Run({"thresholds", "get"}, {"-o", table}).status, 0);
    const Result result = fixture.Run(
        {"records", "get"}, {"--bands", table, "--position", "2", "-b", bands, "-o", records});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadAll(bands),
              "No.,1310nm power dBm,1310nm band,1310nm margin dB,1490nm power dBm,1490nm band,"
              "1490nm margin dB,1550nm power dBm,1550nm band,1550nm margin dB\r\n"
              "1,-12.34,Pass-Warn,-2.84,-8.50,above Pass,2.00,-20.00,Pass-Warn,-8.50\r\n"
              "2,,above Pass,,,,,,below Fail,\r\n"
              "3,10.00,above Pass,19.50,,below Fail,,,,\r\n");
    // The records' own CSV is the one written without bands.
    const Result plain = fixture.Run({"records", "get"}, {"-o", fixture.scratch.Path("plain.csv")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(ReadAll(records), ReadAll(fixture.scratch.Path("plain.csv")));
}

// Options that do not go together are usage errors; a threshold file that cannot be used stops
// the command before the meter is asked for anything.
TEST(TarvexCli, BandOptionsAreCheckedBeforeTheMeterIsAsked) {
    const CliFixture fixture(kRq8aText, 3);
    const std::string table = fixture.scratch.Path("t.csv");
    WriteAll(table, TableFile(DeviceType::RQ8A));
    const std::vector<std::string> usage[] = {
        {"--bands", table, "--json"},                      // no position
        {"--bands", table, "--position", "11", "--json"},  // not a position
        {"--bands", table, "--position", "2"},             // nowhere to write
        {"--bands", table, "--bands-from-meter", "--position", "2", "--json"},
        {"--position", "2", "--json"},  // no limits
        {"-b", fixture.scratch.Path("b.csv")},
    };
    for (const auto& more : usage) {
        const Result result = fixture.Run({"records", "get"}, more);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(more) << result.err;
    }
    const std::string wrongModel = fixture.scratch.Path("rv7b.csv");
    WriteAll(wrongModel, TableFile(DeviceType::RV7B));
    const Result refused =
        fixture.Run({"records", "get"}, {"--bands", wrongModel, "--position", "2", "--json"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("rv7b.csv: line"), std::string::npos) << refused.err;
    EXPECT_TRUE(fixture.sim.Requests().empty());
}

// ---- shell completion

// The words bash offers after `words` (the last one being completed), from the script the
// program prints.
std::vector<std::string> Completions(const Scratch& scratch,
                                     const std::vector<std::string>& words) {
    const std::string script = scratch.Path("completion.bash");
    WriteAll(script, RunCli({"--completion", "bash"}).out);
    std::string array;
    for (const std::string& word : words) array += " '" + word + "'";
    const std::string line = "source " + script + "; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "; _tarvex_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    WriteAll(scratch.Path("run.bash"), line);
    std::vector<std::string> offered;
    FILE* shell = popen(("bash " + scratch.Path("run.bash")).c_str(), "r");
    char buffer[4096];
    while (shell != nullptr && std::fgets(buffer, sizeof buffer, shell) != nullptr) {
        std::string word = buffer;
        if (!word.empty() && word.back() == '\n') word.pop_back();
        if (!word.empty()) offered.push_back(word);
    }
    if (shell != nullptr) pclose(shell);
    return offered;
}

TEST(TarvexCli, BashCompletesCommandsOptionsModelsAndFiles) {
    const Scratch scratch;
    const std::string table = scratch.Path("table.csv");
    WriteAll(table, "");
    const std::string partial = scratch.Path("tab");
    using Words = std::vector<std::string>;
    const std::pair<Words, Words> cases[] = {
        {{"tarvex-cli", ""},
         {"ports", "find", "thresholds", "records", "factors", "history", "--help", "-h",
          "--version"}},
        {{"tarvex-cli", "rec"}, {"records"}},
        {{"tarvex-cli", "--"}, {"--help", "--version"}},
        {{"tarvex-cli", "thresholds", ""}, {"get", "set", "--help", "-h"}},
        {{"tarvex-cli", "records", "get", "--mo"}, {"--model"}},
        {{"tarvex-cli", "records", "get", "--model", "R"}, {"RQ7A", "RQ8A", "RV7B", "RQ8C"}},
        {{"tarvex-cli", "factors", "reset", "-m", "RQ8C", "--q"}, {"--quiet"}},
        {{"tarvex-cli", "thresholds", "set", "--model", "RQ8A", partial}, {table}},
        {{"tarvex-cli", "records", "get", "-o", partial}, {table}},
        {{"tarvex-cli", "records", "get", "--note", "t"}, {}},
        {{"tarvex-cli", "history", ""}, {"list", "show", "export", "delete", "--help", "-h"}},
        {{"tarvex-cli", "history", "list", "--model", "RQ8"}, {"RQ8A", "RQ8C"}},
    };
    for (const auto& [words, offered] : cases) {
        EXPECT_EQ(Completions(scratch, words), offered) << ::testing::PrintToString(words);
    }
}

// ---- several meters at once

// The arguments of one command for every stand-in in `meters`, each named by --port.
std::vector<std::string> OnEach(std::vector<std::string> command,
                                const std::vector<const CliFixture*>& meters,
                                const std::vector<std::string>& more = {}) {
    command.insert(command.end(), {"--model", meters.front()->meter.name, "--pause-scale", "0.5"});
    for (const CliFixture* m : meters) command.insert(command.end(), {"--port", m->sim.PortPath()});
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

// The summary line of the meter on `port`: port, identity, outcome.
bool Summarises(const Result& result, const std::string& port, const std::string& outcome) {
    return result.err.find("tarvex-cli: " + port + "  none  " + outcome) != std::string::npos;
}

// Each meter's records go to its own file, byte for byte what a run for that meter alone
// writes; the run ends with a line per meter.
TEST(TarvexCliEveryMeter, EachMetersRecordsGoToItsOwnFile) {
    const CliFixture a(kRq8aFrames), b(kRq8aFrames), c(kRq8aFrames);
    const Scratch out;
    const Result alone = a.Run({"records", "get"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const Result all =
        RunCli(OnEach({"records", "get"}, {&a, &b, &c}, {"-q", "-o", out.Path("{port}.csv")}));
    EXPECT_EQ(all.status, 0) << all.err;
    for (const CliFixture* m : {&a, &b, &c}) {
        const std::string port = m->sim.PortPath();
        std::string name = port.substr(1);
        std::replace(name.begin(), name.end(), '/', '_');
        EXPECT_EQ(ReadAll(out.Path(name + ".csv")), alone.out) << port;
        EXPECT_TRUE(Summarises(all, port, "done: 12 of 12 records read  ")) << all.err;
    }
    EXPECT_TRUE(all.out.empty()) << all.out;

    // --json: one object holding each meter's, which is what the meter's own run prints.
    const Result json = RunCli(OnEach({"records", "get"}, {&a, &b}, {"--json"}));
    EXPECT_EQ(json.status, 0) << json.err;
    const json::Value value = ParsedJson(json.out);
    EXPECT_EQ(json::Violations(Schema(), value), std::vector<std::string>());
    ASSERT_NE(value.Member("meters"), nullptr) << json.out;
    const json::Array* meters = value.Member("meters")->AsArray();
    ASSERT_NE(meters, nullptr);
    ASSERT_EQ(meters->size(), 2u);
    EXPECT_EQ(*meters->at(1).Member("port")->String(), b.sim.PortPath());
    EXPECT_EQ(*meters->at(1).Member("status")->Number(), 0);
    const Result own = b.Run({"records", "get"}, {"--json"});
    EXPECT_TRUE(*meters->at(1).Member("result") == ParsedJson(own.out));
}

// One meter unplugged in the middle of a Set, and one answering a write badly, stop only
// themselves: the others write and verify the whole table; each failed meter's lines say which
// rows went, and the exit status is theirs.
TEST(TarvexCliEveryMeter, AMeterUnpluggedOrAnsweringBadlyStopsOnlyItself) {
    CliFixture a(kRq8aText), b(kRq8aText), c(kRq8aText), d(kRq8aText);
    const std::string file = a.scratch.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A));
    const int search = c.SearchExchanges();
    // Each row goes out as three groups and its name; row 5's second group is exchange 17.
    c.sim.SetFaults({Fault{FaultKind::Unplug,
                           "",
                           static_cast<int>(c.sim.Requests().size()) + search + 4 * 4 + 1,
                           {}}});
    // Exchanges 0-1 are the search; each row is three groups and its name: 6 is row 2's first.
    b.sim.SetFaults({Fault{FaultKind::WrongLead, "threshold-set", 6, {}}});
    const Result set = RunCli(OnEach({"thresholds", "set", file, "--yes"}, {&a, &b, &c, &d}));
    EXPECT_EQ(set.status, 1) << set.err;
    const std::string unplugged = c.sim.PortPath();
    EXPECT_NE(set.err.find(unplugged + ": Written: No. 1-4. No. 5 may be partly written. Not "
                                       "written: No. 6-10."),
              std::string::npos)
        << set.err;
    EXPECT_TRUE(Summarises(set, unplugged,
                           "failed: unplugged: Written: No. 1-4. No. 5 may be partly written. "
                           "Not written: No. 6-10.  "))
        << set.err;
    EXPECT_NE(set.err.find(b.sim.PortPath() + ": Written: No. 1."), std::string::npos)
        << set.err;
    EXPECT_TRUE(Summarises(set, b.sim.PortPath(), "failed: bad answer: Written: No. 1.")) << set.err;
    for (const CliFixture* m : {&a, &d}) {
        EXPECT_TRUE(Summarises(set, m->sim.PortPath(),
                               "done: Written: No. 1-10. Read back: every cell as written.  "))
            << set.err;
        EXPECT_EQ(m->Count("threshold-set"), 30) << m->sim.PortPath();
    }
}

// A write asks nobody when it runs on several meters: it needs --yes (or --dry-run). Files that
// would be one, and a meter named twice (a link and its device), are found before anything is
// sent.
TEST(TarvexCliEveryMeter, WhatSeveralMetersCannotShareIsRefusedFirst) {
    const CliFixture a(kRq8aFrames), b(kRq8aFrames);
    const Scratch out;
    const std::string file = out.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A));
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::vector<std::string> more;
        const char* told;
    };
    const Case cases[] = {
        {"a Set without --yes", {"thresholds", "set", file}, {}, "give --yes, or --dry-run"},
        {"one file for both", {"records", "get"}, {"-o", out.Path("r.csv")}, "-o must hold"},
        {"no -o", {"records", "get"}, {}, "-o must hold"},
        {"two meters without an identity as {meter}",
         {"records", "get"},
         {"-o", out.Path("{meter}.csv")},
         "would both write"},
        {"standard input",
         {"thresholds", "set", "-", "--yes"},
         {},
         "standard input serves one meter"},
    };
    for (const Case& c : cases) {
        const Result refused = RunCli(OnEach(c.command, {&a, &b}, c.more));
        EXPECT_EQ(refused.status, 2) << c.name << refused.err;
        EXPECT_NE(refused.err.find(c.told), std::string::npos) << c.name << refused.err;
    }
    EXPECT_TRUE(a.sim.Requests().empty() && b.sim.Requests().empty()) << "something was sent";

    const std::string link = out.Path("meter-link");
    std::filesystem::create_symlink(a.sim.PortPath(), link);
    const Result once = RunCli({"find", "--model", "RQ8A", "--pause-scale", "0.5", "--port",
                                a.sim.PortPath(), "--port", link, "--port", b.sim.PortPath()});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(std::count(once.err.begin(), once.err.end(), '\n'), 2) << once.err;
    EXPECT_NE(
        once.out.find("# " + b.sim.PortPath() + " none\n" + b.sim.PortPath() + " frames none\n"),
        std::string::npos)
        << once.out;
}

// --every-meter runs on every listed port where a meter of the model answers, whichever command
// family it speaks; {meter} and a folder name each file by the meter's identity, made fit for a
// file name.
TEST(TarvexCliEveryMeter, EveryMeterIsFoundAndNamedByItsIdentity) {
    const CliFixture a(kRq8aFrames), b(kRq8aText);
    tarvex::test::PtyPair silent;
    const tarvex::test::PortSetup sysfs({});
    sysfs.PlugIntoAdapter(a.sim.PortPath(), {"0403", "6001", "A/B*1", "1-2"});
    sysfs.PlugIntoAdapter(b.sim.PortPath(), {"10c4", "ea60", "", "1-3.1"});
    const Scratch out;
    const std::string ports = silent.SlavePath() + ":" + a.sim.PortPath() + ":" + b.sim.PortPath();
    const auto every = [&](const std::string& output) {
        return RunCli({"records", "get", "--model", "RQ8A", "--every-meter", "--pause-scale", "0.5",
                       "--sysfs-root", sysfs.SysfsRoot(), "-q", "-o", output},
                      ports);
    };
    const Result named = every(out.Path("r-{meter}.csv"));
    EXPECT_EQ(named.status, 0) << named.err;
    const std::string fromA = a.Run({"records", "get"}).out;
    const std::string fromB = b.Run({"records", "get"}).out;
    EXPECT_EQ(ReadAll(out.Path("r-0403_6001_A_B_1.csv")), fromA);
    EXPECT_EQ(ReadAll(out.Path("r-10c4_ea60@1-3.1.csv")), fromB);
    EXPECT_NE(named.err.find(a.sim.PortPath() + "  0403:6001:A/B*1  done"), std::string::npos)
        << named.err;
    EXPECT_EQ(named.err.find(silent.SlavePath() + "  "), std::string::npos) << named.err;

    std::filesystem::create_directory(out.Path("folder"));
    EXPECT_EQ(every(out.Path("folder")).status, 0);
    EXPECT_EQ(ReadAll(out.Path("folder/10c4_ea60@1-3.1.csv")), fromB);
}

// ---- history

// A data folder the runs of one test share, and the kept uploads as `history list --json` gives
// them.
class SharedHistory {
  public:
    SharedHistory() { g_sharedDataDir = m_scratch.Path("data"); }
    ~SharedHistory() { g_sharedDataDir.clear(); }
    SharedHistory(const SharedHistory&) = delete;
    SharedHistory& operator=(const SharedHistory&) = delete;

    std::string Folder() const { return m_scratch.Path("data"); }
    std::string File() const { return Folder() + "/tarvex.sqlite"; }

    json::Array Uploads() const {
        const Result listed = RunCli({"history", "list", "--json"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        const json::Value value = ParsedJson(listed.out);
        EXPECT_EQ(json::Violations(Schema(), value), std::vector<std::string>());
        const json::Value* uploads = value.Member("uploads");
        return uploads != nullptr && uploads->AsArray() != nullptr ? *uploads->AsArray()
                                                                   : json::Array{};
    }

  private:
    Scratch m_scratch;
};

std::string IdOf(const json::Value& upload) {
    return std::to_string(static_cast<long long>(*upload.Member("id")->Number()));
}

// Every get command's upload is kept: `history show` gives back each member the get command
// printed, and the upload's own (kind, count, complete, operator lines).
TEST(TarvexCliHistory, EachUploadIsKeptWithEveryTextItGave) {
    struct Case {
        Meter meter;
        std::vector<std::string> command;
        const char* kind;
        const char* table;
        int count;
    };
    const Case cases[] = {
        {kRq7a, {"records", "get"}, "records", "records", 12},
        {kRq8aText, {"records", "get"}, "records", "records", 12},
        {kRv7b, {"thresholds", "get"}, "thresholds", "thresholds", 10},
        {kRq8cFrames, {"thresholds", "get"}, "thresholds", "thresholds", 10},
        {kRq8cText, {"factors", "get"}, "factors", "factors", 7},
    };
    for (const Case& c : cases) {
        const std::string what = Describe(c.meter) + " " + c.kind;
        const SharedHistory history;
        const CliFixture fixture(c.meter);
        const bool header = c.command[0] != "factors";
        const std::vector<std::string> lines =
            header ? std::vector<std::string>{"--json", "--company", "ACME",           "--user",
                                              "Jo",     "--note",    "Street 4, \"B\""}
                   : std::vector<std::string>{"--json"};
        const Result got = fixture.Run(c.command, lines);
        ASSERT_EQ(got.status, 0) << what << got.err;
        const json::Value uploaded = ParsedJson(got.out);

        const json::Array uploads = history.Uploads();
        ASSERT_EQ(uploads.size(), 1u) << what;
        const Result shown = RunCli({"history", "show", IdOf(uploads[0]), "--json"});
        ASSERT_EQ(shown.status, 0) << what << shown.err;
        const json::Value kept = ParsedJson(shown.out);
        EXPECT_EQ(json::Violations(Schema(), kept), std::vector<std::string>()) << what;
        for (const char* member : {"model", "port", "family", c.table}) {
            ASSERT_NE(kept.Member(member), nullptr) << what << member;
            EXPECT_TRUE(*kept.Member(member) == *uploaded.Member(member)) << what << member;
        }
        EXPECT_EQ(*kept.Member("kind")->String(), c.kind) << what;
        EXPECT_EQ(*kept.Member("count")->Number(), c.count) << what;
        EXPECT_TRUE(*kept.Member("complete") == json::Value{true}) << what;
        EXPECT_EQ(*kept.Member("note")->String(), header ? "Street 4, \"B\"" : "") << what;
        EXPECT_EQ(*kept.Member("company")->String(), header ? "ACME" : "") << what;
    }
}

// Two meters of one model behind two USB adapters (one with a serial number, one without): each
// upload is kept with its meter, the listing tells them apart and --meter lists one.
TEST(TarvexCliHistory, TwoMetersOfOneModelAreToldApart) {
    const SharedHistory history;
    const CliFixture first(kRq8aText);
    const CliFixture second(kRq8aText);
    const tarvex::test::PortSetup sysfs({});
    sysfs.PlugIntoAdapter(first.sim.PortPath(), {"0403", "6001", "A50285BI", "1-2"});
    sysfs.PlugIntoAdapter(second.sim.PortPath(), {"10c4", "ea60", "", "1-3.1"});
    for (const CliFixture* meter : {&first, &second, &first}) {
        const Result got =
            meter->Run({"records", "get"}, {"-q", "--sysfs-root", sysfs.SysfsRoot()});
        ASSERT_EQ(got.status, 0) << got.err;
    }
    const json::Array uploads = history.Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(*uploads[0].Member("meter")->String(), "0403:6001:A50285BI");
    EXPECT_EQ(*uploads[1].Member("meter")->String(), "10c4:ea60@1-3.1");
    EXPECT_EQ(*uploads[2].Member("meter")->String(), "0403:6001:A50285BI");

    const Result listed = RunCli({"history", "list"});
    EXPECT_NE(listed.out.find("  RQ8A  0403:6001:A50285BI  12 records\n"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("  RQ8A  10c4:ea60@1-3.1  12 records\n"), std::string::npos)
        << listed.out;
    const Result one = RunCli({"history", "list", "--meter", "10c4:ea60@1-3.1"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.rfind(IdOf(uploads[1]) + "  ", 0), 0u) << one.out;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;
}

// A kept upload exported gives the bytes the get command wrote, operator lines included; the
// listing is newest first, filtered by model; delete takes one upload away.
TEST(TarvexCliHistory, ExportGivesTheSameFileAndDeleteTakesTheUpload) {
    const SharedHistory history;
    const CliFixture rq8a(kRq8aFrames);
    const CliFixture rq7a(kRq7a);
    const std::vector<std::string> lines{"--company", "ACME", "--user", "Jo", "--note", "n"};
    const Result records = rq8a.Run({"records", "get"}, lines);
    const Result table = rq7a.Run({"thresholds", "get"}, lines);
    ASSERT_EQ(records.status, 0) << records.err;
    ASSERT_EQ(table.status, 0) << table.err;

    const json::Array uploads = history.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(*uploads[0].Member("model")->String(), "RQ7A");  // the newer
    EXPECT_EQ(*uploads[1].Member("model")->String(), "RQ8A");
    const std::string tableId = IdOf(uploads[0]);
    const std::string recordsId = IdOf(uploads[1]);

    const Scratch out;
    const Result exported = RunCli({"history", "export", recordsId, "-o", out.Path("r.csv")});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(ReadAll(out.Path("r.csv")), records.out);
    EXPECT_EQ(RunCli({"history", "export", tableId}).out, table.out);

    const Result listed = RunCli({"history", "list", "--model", "rq8a"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(recordsId + "  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  RQ8A  none  12 records  n\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("RQ7A"), std::string::npos) << listed.out;

    EXPECT_EQ(RunCli({"history", "delete", tableId}).status, 0);
    const Result again = RunCli({"history", "show", tableId});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "tarvex-cli: there is no kept upload " + tableId + ".\n");
    EXPECT_EQ(RunCli({"history", "delete", tableId}).status, 2);
    EXPECT_EQ(history.Uploads().size(), 1u);
}

// The meter unplugged after five records: the upload is kept as interrupted, with the five
// records the upload had read, as the stand-in holds them.
TEST(TarvexCliHistory, InterruptedUploadIsKeptWithWhatWasRead) {
    const SharedHistory history;
    const CliFixture whole(kRq8aText);
    const Result full = whole.Run({"records", "get", "--json"});
    ASSERT_EQ(full.status, 0) << full.err;
    const json::Array fullRecords = *ParsedJson(full.out).Member("records")->AsArray();
    ASSERT_EQ(fullRecords.size(), 12u);

    CliFixture fixture(kRq8aText);
    const int search = fixture.SearchExchanges();
    // The count, then records 1 to 5; the sixth record's request finds no meter.
    const int sixth = static_cast<int>(fixture.sim.Requests().size()) + search + 6;
    fixture.sim.SetFaults({Fault{FaultKind::Unplug, "", sixth, {}}});
    const Result cut = fixture.Run({"records", "get"});
    EXPECT_NE(cut.status, 0);

    const json::Array uploads = history.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_TRUE(*uploads[0].Member("complete") == json::Value{false});
    EXPECT_TRUE(*uploads[1].Member("complete") == json::Value{true});
    EXPECT_EQ(*uploads[0].Member("read")->Number(), 5);
    EXPECT_EQ(*uploads[1].Member("read")->Number(), 12);
    const Result listed = RunCli({"history", "list"});
    EXPECT_NE(listed.out.find("  RQ8A  none  5 of 12 records, interrupted"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("  RQ8A  none  12 records\n"), std::string::npos) << listed.out;
    const Result shown = RunCli({"history", "show", IdOf(uploads[0]), "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const json::Array kept = *ParsedJson(shown.out).Member("records")->AsArray();
    ASSERT_EQ(kept.size(), 12u);  // the count the meter gave
    for (std::size_t r = 0; r < 5; ++r) EXPECT_TRUE(kept[r] == fullRecords[r]) << r;
    // Record 6 was never read: its cells are empty.
    EXPECT_TRUE(*kept[5].Member("1310nm")->Member("power")->Member("text") == json::Value{""});
}

// The meter unplugged during row 5 of a threshold get: the upload is kept as interrupted with
// rows 1-4 as the meter gave them and no others (no placeholder name, no value), listed as 4 of
// 10 rows, and it cannot be exported as a threshold file that a set would write into a meter.
TEST(TarvexCliHistory, InterruptedThresholdsAreKeptWithTheRowsRead) {
    const SharedHistory history;
    const CliFixture whole(kRq8aText);
    const Result full = whole.Run({"thresholds", "get", "--json"});
    ASSERT_EQ(full.status, 0) << full.err;
    const json::Array fullRows = *ParsedJson(full.out).Member("thresholds")->AsArray();

    CliFixture fixture(kRq8aText);
    const int search = fixture.SearchExchanges();
    // Each row: three wavelengths and the name; row 5's second request finds no meter.
    const int fifthRow = static_cast<int>(fixture.sim.Requests().size()) + search + 4 * 4 + 1;
    fixture.sim.SetFaults({Fault{FaultKind::Unplug, "", fifthRow, {}}});
    const Result cut = fixture.Run({"thresholds", "get"});
    EXPECT_NE(cut.status, 0);
    EXPECT_TRUE(cut.out.empty()) << cut.out;

    const json::Array uploads = history.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const std::string id = IdOf(uploads[0]);
    EXPECT_TRUE(*uploads[0].Member("complete") == json::Value{false});
    EXPECT_EQ(*uploads[0].Member("count")->Number(), 4);
    const Result listed = RunCli({"history", "list"});
    EXPECT_NE(listed.out.find("  RQ8A  none  4 of 10 rows, interrupted"), std::string::npos)
        << listed.out;

    const Result shown = RunCli({"history", "show", id, "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const json::Array kept = *ParsedJson(shown.out).Member("thresholds")->AsArray();
    ASSERT_EQ(kept.size(), 10u);
    for (std::size_t r = 0; r < 4; ++r) EXPECT_TRUE(kept[r] == fullRows[r]) << r;
    for (std::size_t r = 4; r < 10; ++r) {
        EXPECT_TRUE(*kept[r].Member("name") == json::Value{""}) << r;
        EXPECT_TRUE(kept[r].Member("1310nm")->Member("pass")->IsNull()) << r;
    }
    // As a file it says what it lacks where the operator's note stands.
    const Result shownAsFile = RunCli({"history", "show", id});
    ASSERT_EQ(shownAsFile.status, 0) << shownAsFile.err;
    EXPECT_NE(shownAsFile.out.find("\r\nNOTE,Interrupted upload: 4 of 10 rows read.\r\n"),
              std::string::npos)
        << shownAsFile.out;

    const Scratch out;
    const Result exported = RunCli({"history", "export", id, "-o", out.Path("t.csv")});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("No. 5-10 were never read"), std::string::npos) << exported.err;
    EXPECT_FALSE(std::filesystem::exists(out.Path("t.csv")));
}

// Every write into the meter is kept beside the uploads: what it was to change (the command
// line never reads the meter first, so every value it sends is changed from "not known"), what
// the meter acknowledged, what the read-back found and how the write ended.
TEST(TarvexCliHistory, EachWriteIsKeptWithItsChangesAndEnding) {
    struct Case {
        const char* what;
        Meter meter;
        std::vector<Fault> faults;  // exchanges counted from the first after the run's search
        std::vector<std::string> command;  // "FILE": a threshold file of the model
        const char* target;
        const char* ending;
        int changes;
        const char* firstChange;  // item, before (null), after
        const char* acknowledged;
        const char* readBack;  // its start; nullptr: not read back
    };
    const Case cases[] = {
        {"done",
         kRq8aText,
         {},
         {"thresholds", "set", "FILE", "--yes"},
         "thresholds",
         "done",
         100,
         "No. 1 Name",
         "Written: No. 1-10.",
         "Holds every value sent."},
        // The meter answers rows 8-10 with another lead, but keeps them: the read-back says so.
        {"rows refused",
         kRv7b,
         {Fault{FaultKind::WrongLead, "threshold-set", 7, {}}},
         {"thresholds", "set", "FILE", "--yes"},
         "thresholds",
         "refused",
         180,
         "No. 1 1270nm PASS",
         "Written: No. 1-7. Refused by the meter: No. 8-10.",
         "Holds every value sent."},
        {"unplugged in row 5",
         kRq8aText,
         {Fault{FaultKind::Unplug, "", 4 * 4 + 1, {}}},
         {"thresholds", "set", "FILE", "--yes"},
         "thresholds",
         "unplugged",
         100,
         "No. 1 Name",
         "Written: No. 1-4. No. 5 may be partly written. Not written: No. 6-10.",
         nullptr},
        // The factors read back after a Set or Reset, every one the meter gives.
        {"factors",
         kRq8cText,
         {},
         {"factors", "set", "CW1490=1.5"},
         "factors",
         "done",
         1,
         "OLT:1490nm",
         "Taken by the meter: OLT:1490nm.",
         "Holds "},
        {"reset",
         kRq8aFrames,
         {},
         {"factors", "reset"},
         "factor reset",
         "done",
         4,
         "ONU:1310nm(CW)",
         "The meter took the reset.",
         "Holds "},
    };
    for (const Case& c : cases) {
        const SharedHistory history;
        CliFixture fixture(c.meter);
        std::vector<Fault> faults = c.faults;
        if (!faults.empty()) {
            const int search = fixture.SearchExchanges();
            const int start = static_cast<int>(fixture.sim.Requests().size()) + search;
            for (Fault& fault : faults) fault.fromExchange += start;
            fixture.sim.SetFaults(faults);
        }
        const Result set = fixture.Run(WithTableFile(fixture, c.meter, c.command),
                                       {"--note", "profile A"});
        // Success is what the read-back found, where it was made.
        EXPECT_EQ(set.status == 0, std::string(c.ending) == "done" || c.readBack != nullptr)
            << c.what << set.err;

        const json::Array kept = history.Uploads();
        ASSERT_EQ(kept.size(), 1u) << c.what << set.err;
        const Result shown = RunCli({"history", "show", IdOf(kept[0]), "--json"});
        ASSERT_EQ(shown.status, 0) << c.what << shown.err;
        const json::Value write = ParsedJson(shown.out);
        EXPECT_EQ(json::Violations(Schema(), write), std::vector<std::string>()) << c.what;
        EXPECT_EQ(*write.Member("kind")->String(), "set") << c.what;
        EXPECT_EQ(*write.Member("target")->String(), c.target) << c.what;
        EXPECT_EQ(*write.Member("ending")->String(), c.ending) << c.what;
        EXPECT_EQ(*write.Member("note")->String(), "profile A") << c.what;
        EXPECT_EQ(*write.Member("port")->String(), fixture.sim.PortPath()) << c.what;
        EXPECT_EQ(*write.Member("count")->Number(), c.changes) << c.what;
        const json::Array& changes = *write.Member("changes")->AsArray();
        ASSERT_EQ(changes.size(), static_cast<std::size_t>(c.changes)) << c.what;
        EXPECT_EQ(*changes[0].Member("item")->String(), c.firstChange) << c.what;
        EXPECT_TRUE(changes[0].Member("before")->IsNull()) << c.what;
        EXPECT_EQ(*write.Member("acknowledged")->String(), c.acknowledged) << c.what;
        // Whether the read-back found what was sent; null where none was made.
        if (c.readBack == nullptr) {
            EXPECT_TRUE(write.Member("readBack")->IsNull()) << c.what << shown.out;
            EXPECT_TRUE(write.Member("heldAsSent")->IsNull()) << c.what << shown.out;
        } else {
            EXPECT_EQ(write.Member("readBack")->String()->rfind(c.readBack, 0), 0u)
                << c.what << shown.out;
            EXPECT_TRUE(*write.Member("heldAsSent") == json::Value{true}) << c.what << shown.out;
        }
    }
}

// The lines of a listing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A stop signal between rows ends the write as stopped, kept with the rows it wrote; the
// listing shows it beside the first, done, write, and --kind set lists only the writes.
TEST(TarvexCliHistory, AStoppedSetIsKeptAsStoppedWithTheRowsWritten) {
    const SharedHistory history;
    CliFixture fixture(kRq8aText);
    ASSERT_EQ(fixture.Run({"thresholds", "get"}, {"-q", "-o", fixture.scratch.Path("got.csv")}).status,
              0);
    const std::string file = fixture.scratch.Path("table.csv");
    WriteAll(file, TableFile(DeviceType::RQ8A));
    ASSERT_EQ(fixture.Run({"thresholds", "set", file, "--yes"}, {"-q"}).status, 0);
    CliProcess run(fixture.Args({"thresholds", "set", file, "--yes"}));
    while (fixture.Count("threshold-set") < 30 + 7) {  // the first set's 30, then row 3's first
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait().status, 130);

    const Result listed = RunCli({"history", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = Lines(listed.out);
    ASSERT_EQ(lines.size(), 3u) << listed.out;
    EXPECT_NE(lines[0].find("  RQ8A  none  100 changes, thresholds set, stopped"), std::string::npos)
        << listed.out;
    EXPECT_NE(lines[1].find("  RQ8A  none  100 changes, thresholds set, done"), std::string::npos)
        << listed.out;
    EXPECT_NE(lines[2].find("  RQ8A  none  10 rows"), std::string::npos) << listed.out;
    const Result writes = RunCli({"history", "list", "--kind", "set"});
    EXPECT_EQ(Lines(writes.out), std::vector<std::string>(lines.begin(), lines.begin() + 2));

    const std::string stopped = lines[0].substr(0, lines[0].find(' '));
    const Result shown = RunCli({"history", "show", stopped});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\nNo. 1 1310nm PASS: not known -> -8.00\n"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("\nAcknowledged: Written: No. 1-3. Not written: No. 4-10.\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("\nRead back: not read back\n"), std::string::npos) << shown.out;
    const Result exported = RunCli({"history", "export", stopped});
    EXPECT_EQ(exported.status, 2);
    EXPECT_TRUE(exported.out.empty());
}

// An output that would replace the history, a file the command reads or another of its outputs
// is refused before the meter is asked, and so is a file named for an output --json never writes.
TEST(TarvexCliHistory, OutputsThatWouldReplaceWhatTheCommandNeedsAreRefused) {
    const SharedHistory history;
    const CliFixture fixture(kRq8aText);
    ASSERT_EQ(fixture.Run({"records", "get"}).status, 0);  // the history now holds an upload
    const std::string id = IdOf(history.Uploads()[0]);
    const Scratch out;
    const std::string bands = out.Path("t.csv");
    std::ofstream(bands) << "the threshold file the bands are read from\n";
    const std::string kept = ReadAll(history.File());
    const std::string same = out.Path("same.csv");
    struct Case {
        std::vector<std::string> args;
        bool meter;  // a command that would ask the meter
        std::string refusal;
    };
    const Case cases[] = {
        {{"history", "export", id, "-o", history.File()},
         false,
         "-o " + history.File() + " is the history database"},
        {{"records", "get", "--bands", bands, "--position", "2", "-b", out.Path("b.csv"), "-o",
          bands},
         true,
         "-o " + bands + " is --bands"},
        {{"records", "get", "--bands", bands, "--position", "2", "-b", same, "-o", same},
         true,
         "-o and -b name the same file"},
        {{"records", "get", "--json", "-o", out.Path("r.json")},
         true,
         "--json prints one JSON object on standard output; -o does not go with it."},
        {{"records", "get", "--bands-from-meter", "--position", "2", "--json", "-b",
          out.Path("b.csv")},
         true,
         "-b does not go with it"},
        {{"thresholds", "get", "--json", "-o", out.Path("t.json")}, true, "-o does not go with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::size_t requestsBefore = fixture.sim.Requests().size();
        const Result refused = c.meter ? fixture.Run(c.args) : RunCli(c.args);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_EQ(fixture.sim.Requests().size(), requestsBefore);
        EXPECT_EQ(ReadAll(history.File()), kept);
        EXPECT_EQ(ReadAll(bands), "the threshold file the bands are read from\n");
        EXPECT_FALSE(std::filesystem::exists(same));
    }
}

// A history that cannot be used never stops the upload: the file is written as ever, one line
// says why history is off, and the database is left as it was.
TEST(TarvexCliHistory, UnusableHistoryLeavesTheUploadAlone) {
    const CliFixture fixture(kRq8aFrames);
    const Result plain = fixture.Run({"records", "get"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    struct Case {
        const char* what;
        std::function<void(const SharedHistory&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"not a database",
         [](const SharedHistory& h) {
             std::filesystem::create_directories(h.Folder());
             WriteAll(h.File(), std::string(2048, 'x'));
         },
         "tarvex.sqlite is not a database."},
        {"read-only database",
         [](const SharedHistory& h) {
             ASSERT_EQ(RunCli({"history", "list"}).status, 0);  // makes an empty database
             chmod(h.File().c_str(), 0444);
         },
         "tarvex.sqlite is read-only."},
        {"read-only folder",
         [](const SharedHistory& h) {
             std::filesystem::create_directories(h.Folder());
             chmod(h.Folder().c_str(), 0555);
         },
         "tarvex.sqlite cannot be opened (unable to open database file)."},
    };
    for (const Case& c : cases) {
        const SharedHistory history;
        c.spoil(history);
        const std::string before = ReadAll(history.File());
        g_withoutFileOverride = true;
        const Result result = fixture.Run({"records", "get"});
        g_withoutFileOverride = false;
        EXPECT_EQ(result.status, 0) << c.what << result.err;
        EXPECT_EQ(result.out, plain.out) << c.what;
        EXPECT_EQ(result.err, plain.err + "tarvex-cli: history is off: " + history.Folder() + "/" +
                                  c.reason + "\n")
            << c.what;
        EXPECT_EQ(ReadAll(history.File()), before) << c.what;
        // A write goes all the same, and the history's state is said once.
        const std::string file = fixture.scratch.Path("table.csv");
        WriteAll(file, TableFile(DeviceType::RQ8A));
        const int rowsBefore = fixture.Count("threshold-set");
        g_withoutFileOverride = true;
        const Result set = fixture.Run({"thresholds", "set", file, "--yes"}, {"-q"});
        g_withoutFileOverride = false;
        EXPECT_EQ(set.status, 0) << c.what << set.err;
        EXPECT_EQ(fixture.Count("threshold-set") - rowsBefore, 10) << c.what;
        EXPECT_EQ(set.err, "tarvex-cli: history is off: " + history.Folder() + "/" + c.reason +
                               "\n")
            << c.what;
        EXPECT_EQ(ReadAll(history.File()), before) << c.what;
        chmod(history.Folder().c_str(), 0755);
    }
}

// tarvex-cli runs and another program's writer (as the window is) add uploads to one database
// at once: every one is kept.
TEST(TarvexCliHistory, ConcurrentWritersLoseNoUpload) {
    const SharedHistory shared;
    std::vector<std::unique_ptr<CliFixture>> meters;
    for (const Meter& m : {kRq8aFrames, kRq8cText, kRv7b}) {
        meters.push_back(std::make_unique<CliFixture>(m));
    }
    ASSERT_EQ(RunCli({"history", "list"}).status, 0);
    std::vector<std::unique_ptr<CliProcess>> runs;
    for (const auto& meter : meters) {
        runs.push_back(std::make_unique<CliProcess>(meter->Args({"records", "get"})));
    }
    constexpr int kWindowUploads = 30;
    std::thread window([&shared] {
        const auto opened = history::UploadHistory::Open(shared.File());
        ASSERT_TRUE(opened.history) << opened.error;
        for (int i = 0; i < kWindowUploads; ++i) {
            history::UploadFacts facts;
            facts.family = "frames";
            facts.note = "window " + std::to_string(i);
            EXPECT_TRUE(opened.history->AddPowerRecords(facts, {}));
        }
    });
    for (auto& run : runs) {
        const Result result = run->Wait();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("history is off"), std::string::npos) << result.err;
    }
    window.join();
    const json::Array uploads = shared.Uploads();
    EXPECT_EQ(uploads.size(), static_cast<std::size_t>(kWindowUploads + 3));
    int fromMeters = 0;
    for (const json::Value& upload : uploads) {
        fromMeters += *upload.Member("note")->String() == "" ? 1 : 0;
    }
    EXPECT_EQ(fromMeters, 3);
}

}  // namespace
