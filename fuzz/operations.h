#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "meter/devicetype.h"
#include "scriptedmeter.h"

// Every page operation, run end to end against a scripted meter: the reply handling of the
// Adjust value, Threshold and Optical Power pages as the program runs it.
namespace tarvex::fuzz {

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

// Runs the operation on a fresh page against a meter that answers with `answer`.
void RunScenario(const Scenario& scenario, Answerer answer);

// The fuzzer's replies, in order; silence once they run out.
Answerer RepliesFrom(FuzzInput& input);

// One fuzz input of a page's target: its first byte picks the scenario, the rest are replies.
void FuzzScenario(std::span<const Scenario> scenarios, const std::uint8_t* data, std::size_t size);

}  // namespace tarvex::fuzz
