// A German desktop (comma decimal point) changes no byte: every operation of every page sends
// the meter the same bytes, shows the same texts and saves the same CSV file as under "C".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "meter/pause.h"
#include "files/csvfile.h"
#include "sim/metersim.h"
#include "support/commalocale.h"
#include "support/pagescenarios.h"
#include "support/portsetup.h"
#include "support/scenariotest.h"

namespace {

using namespace tarvex;
using test::Scenario;

using Case = test::MeterCase;

// What one run gave the meter and the disk.
struct Outputs {
    std::vector<sim::Bytes> sent;
    test::PageOutcome outcome;
    std::string file;  // the CSV file as saved and read back
};

std::string SavedAndReadBack(const std::string& csv) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tarvex-locale-" + std::to_string(getpid()) + ".csv"))
                                 .string();
    EXPECT_EQ(files::Save(path, csv).status, files::SaveStatus::Saved);
    std::ifstream in(path, std::ios::binary);
    std::string file{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return file;
}

Outputs RunOnFreshMeter(const Case& c) {
    sim::MeterSim meter({test::ModelOf(c.scenario.type), c.family, 12, 1, false, {}});
    test::PortSetup ports({meter.PortPath()});
    Outputs run;
    run.outcome = test::RunScenario(c.scenario, ports.SysfsRoot());
    for (const auto& request : meter.Requests()) run.sent.push_back(request.bytes);
    if (!run.outcome.csv.empty()) run.file = SavedAndReadBack(run.outcome.csv);
    return run;
}

using CommaLocaleTest = test::ScenarioTest;

TEST_P(CommaLocaleTest, SameBytesToTheMeterAndTheFile) {
    const Outputs plain = RunOnFreshMeter(GetParam());
    ASSERT_FALSE(plain.sent.empty());
    Outputs german;
    {
        test::CommaLocale comma;
        ASSERT_TRUE(comma.Active());
        german = RunOnFreshMeter(GetParam());
    }
    EXPECT_EQ(german.sent, plain.sent);
    EXPECT_EQ(german.outcome.events, plain.outcome.events);
    EXPECT_EQ(german.file, plain.file);
    EXPECT_EQ(plain.file, plain.outcome.csv);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CommaLocaleTest, testing::ValuesIn(test::AllMeterCases()),
                         test::ScenarioTest::CaseName);

}  // namespace
