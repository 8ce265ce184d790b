#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scriptedmeter.h"
#include "support/pagescenarios.h"

// Every page operation, run end to end against a scripted meter: the reply handling of the
// Adjust value, Threshold and Optical Power pages as the program runs it.
namespace tarvex::fuzz {

// Runs the operation on a fresh page against a meter that answers with `answer`, and checks
// that it ended cleanly whatever the meter said.
test::PageOutcome RunAgainst(const test::Scenario& scenario, Answerer answer);

// The fuzzer's replies, in order; silence once they run out.
Answerer RepliesFrom(FuzzInput& input);

// One fuzz input of a page's target: its first byte picks the scenario, the rest are replies.
void FuzzScenario(std::span<const test::Scenario> scenarios, const std::uint8_t* data,
                  std::size_t size);

}  // namespace tarvex::fuzz
