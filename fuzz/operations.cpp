/*
 * Runs a page scenario against a scripted meter and checks the events it leaves behind.
 * FuzzScenario picks the scenario from the first byte and turns the rest into replies; RunAgainst
 * sets up meter and port, runs the page and checks its ending.
 */
#include "operations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvex::fuzz {
namespace {

// Whatever the meter said, the operation gave its buttons back in one step, and after that
// showed at most its message.
void RequireCleanEnding(const std::vector<std::string>& events) {
    // Searched from the back, so `after` counts the events behind the last "end ": 0 if it is
    // last, 1 if a message follows.
    const auto lastEnd = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) {
        return e.rfind("end ", 0) == 0;
    });
    Require(lastEnd != events.rend(), "the operation gave its buttons back");
    const auto after = lastEnd - events.rbegin();
    Require(after == 0 || (after == 1 && events.back().rfind("message ", 0) == 0),
            "nothing but the message follows the buttons coming back");
}

}  // namespace

test::PageOutcome RunAgainst(const test::Scenario& scenario, Answerer answer) {
    // The port needs the meter's path, so the meter is made first; it is also destroyed last.
    ScriptedMeter meter(std::move(answer));
    const OnlyPort port(meter.PortPath());
    test::PageOutcome outcome = test::RunScenario(scenario, OnlyPort::SysfsRoot());
    RequireCleanEnding(outcome.events);
    return outcome;
}

Answerer RepliesFrom(FuzzInput& input) {
    // Holds a reference, so the input must outlive the returned function.
    return [&input](const Bytes&) -> std::optional<Bytes> {
        if (input.Empty()) return std::nullopt;
        return input.Piece();
    };
}

void FuzzScenario(std::span<const test::Scenario> scenarios, const std::uint8_t* data,
                  std::size_t size) {
    UseFastLink();
    FuzzInput input(data, size);
    const test::Scenario& scenario = scenarios[input.Byte() % scenarios.size()];
    RunAgainst(scenario, RepliesFrom(input));
}

}  // namespace tarvex::fuzz
