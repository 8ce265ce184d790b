#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/stopsignals.h"
#include "meter/meterlink.h"

// Several meters at once: each meter's command runs in a tarvex-cli of its own ("a member"), on
// its own port and link, none waiting for another; a meter that fails stops only itself. Each
// result goes to its own file; the run ends with one line per meter on standard error.
namespace tarvex::cli {

// Which meters a command runs on.
struct MeterChoice {
    std::vector<std::string> ports;  // --port, given once or more
    bool everyMeter = false;         // --every-meter: every port where a meter of the model answers
};

// A member's message that is its outcome in a few words ("12 records read"), for the line the
// run over several meters ends with, not passed on: "tarvex-cli: outcome: ...".
inline constexpr const char* kOutcomeLead = "outcome: ";

// What a member run is told by the run that started it (hidden options).
struct MemberOptions {
    std::string port;    // the one port it works on
    std::string output;  // its -o, resolved from the template
};

inline bool SeveralMeters(const MeterChoice& choice) {
    return choice.everyMeter || choice.ports.size() > 1;
}

// What the command is, for the run over several meters.
struct CommandShape {
    PageKind page = PageKind::Threshold;  // whose probe finds the meters
    bool writesFile = false;              // takes -o (thresholds get, records get)
    bool asksFirst = false;  // asks on the terminal unless --yes (thresholds set): never asked here
};

// Runs the command given by `argv` once per meter, at the same time, and waits for every one.
// The exit status is the worst of the meters' (the highest); usage errors are found before
// anything is sent.
// `answered`: --yes or --dry-run was given.
int RunOnEveryMeter(StopSignals& signals, int argc, char** argv, const MeterChoice& choice,
                    const MeterOptions& meter, const std::string& output, const CommandShape& shape,
                    bool answered);

}  // namespace tarvex::cli
