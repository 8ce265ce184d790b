#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/bands.h"
#include "cli/stopsignals.h"
#include "meter/devicetype.h"

// The commands of tarvex-cli. Each drives the core operation its page button drives, through a
// console host, and returns the tool's exit status.
namespace tarvex::cli {

enum ExitCode : int {
    kExitDone = 0,
    kExitMeterFailed = 1,  // the meter refused, answered badly or not at all
    kExitUsage = 2,
    kExitNoMeter = 3,
    kExitFileError = 4,
    kExitInterrupted = 130,  // Ctrl+C: 128 + SIGINT
};

// What every meter command is given on the command line.
struct MeterOptions {
    DeviceType model = DeviceType::RQ8A;
    std::string port;  // empty: search every port
    bool json = false;
    bool quiet = false;     // no message that only says the operation went well
    bool progress = false;  // "progress N/M" lines when standard error is not a terminal
    bool dryRun = false;    // a write lists what it would change and sends nothing
    bool oneOfSeveral = false;  // a run for one meter of several: no progress bar
    std::string sysfsRoot = "/sys";
};

// The operator lines of a CSV file and where it goes ("" or "-": standard output).
struct CsvOptions {
    std::string output;
    std::string company;
    std::string user;
    std::string note;
};

// The FILE of `thresholds set`: a path, or "-" for standard input, whose contents are read ahead
// by ReadStandardInput.
struct InputFile {
    std::string path;
    std::string contents;  // standard input's, for "-"
};

// Reads standard input into `file` (as much as a threshold file may hold); the exit status.
int ReadStandardInput(InputFile& file);

int ListPorts();
int FindMeter(StopSignals& signals, const MeterOptions& meter);
int GetThresholds(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv);
// The writes are kept in the history with the operator lines of `header`.
// `confirmed`: --yes was given; otherwise the operator is asked on the terminal.
int SetThresholds(StopSignals& signals, const MeterOptions& meter, const InputFile& file,
                  bool confirmed, const CsvOptions& header = {});
// `bands`: the threshold position the records are placed against, when one is asked for.
int GetRecords(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv,
               const BandOptions& bands = {});
int GetFactors(StopSignals& signals, const MeterOptions& meter);
int ResetFactors(StopSignals& signals, const MeterOptions& meter, const CsvOptions& header = {});
// `assignments`: "KEY=VALUE" texts.
int SetFactors(StopSignals& signals, const MeterOptions& meter,
               const std::vector<std::string>& assignments, const CsvOptions& header = {});

}  // namespace tarvex::cli
