#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "meter/devicetype.h"
#include "sim/meterdata.h"

// Every operation of every page as one table: run end to end on a fresh page against whatever
// meter the port list leads to (the stand-in, or a fuzzer's scripted meter).
namespace tarvex::test {

enum class Operation { AdjustUpload, AdjustSet, AdjustReset, ThresholdUpload, ThresholdSet,
                       PowerUpload };

struct Scenario {
    const char* name;
    DeviceType type;
    Operation operation;
};

std::span<const Scenario> AdjustScenarios();
std::span<const Scenario> ThresholdScenarios();
std::span<const Scenario> PowerScenarios();
// All of them, Adjust value page first.
std::vector<Scenario> AllScenarios();

// A scenario on a stand-in of one command family; every family its device type speaks.
struct MeterCase {
    Scenario scenario;
    sim::Family family;
};
std::vector<MeterCase> AllMeterCases();
// "adjust_set_rq8a_text": for test names.
std::string NameOf(const MeterCase& c);
// How a test framework prints one.
void PrintTo(const MeterCase& c, std::ostream* out);
sim::Model ModelOf(DeviceType type);

// What the operator saw and what a Save would write once the operation ended.
struct PageOutcome {
    std::vector<std::string> events;  // the host's calls in order (see RecordingHost::Events)
    std::string csv;  // the page's CSV file (the Threshold and Optical Power pages; else empty)
};

// The values a Set sends: each factor, or every threshold cell.
inline constexpr const char* kFactorTyped = "-0.25";
inline constexpr const char* kThresholdTyped = "-12.5";

// One page of the scenario's device type, its port list read from `sysfsRoot` and the
// environment (see PortSetup); it keeps its link, tables and host across operations.
class ScenarioPage {
  public:
    ScenarioPage(const Scenario& scenario, const std::string& sysfsRoot);
    ~ScenarioPage();
    ScenarioPage(const ScenarioPage&) = delete;
    ScenarioPage& operator=(const ScenarioPage&) = delete;

    // Runs `operation` (one of this page's); the outcome holds only this operation's events.
    PageOutcome Run(Operation operation);
    // The scenario's own operation.
    PageOutcome Run();
    // The page's Upload.
    PageOutcome Upload();
    bool PortOpen() const;

    class Page;

  private:
    const Scenario m_scenario;
    std::unique_ptr<Page> m_page;
};

// Runs the operation on a fresh page.
PageOutcome RunScenario(const Scenario& scenario, const std::string& sysfsRoot);

}  // namespace tarvex::test
