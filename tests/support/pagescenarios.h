#pragma once

#include <span>
#include <string>
#include <vector>

#include "meter/devicetype.h"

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

// What the operator saw and what a Save would write once the operation ended.
struct PageOutcome {
    std::vector<std::string> events;  // the host's calls in order (see RecordingHost::Events)
    std::string csv;  // the page's CSV file (the Threshold and Optical Power pages; else empty)
};

// The values a Set sends: each factor, or every threshold cell of the first row.
inline constexpr const char* kFactorTyped = "-0.25";
inline constexpr const char* kThresholdTyped = "-12.5";

// Runs the operation on a fresh page whose port list is read from `sysfsRoot` and the
// environment (see PortSetup).
PageOutcome RunScenario(const Scenario& scenario, const std::string& sysfsRoot);

}  // namespace tarvex::test
