// tarvex-cli: what the Tarvex window does with a meter, from a script.
#include <CLI/CLI.hpp>
#include <map>

#include "cli/commands.h"
#include "meter/pause.h"

namespace {

using namespace tarvex;
using namespace tarvex::cli;

const std::map<std::string, DeviceType> kModels{{"RQ7A", DeviceType::RQ7A},
                                                {"RQ8A", DeviceType::RQ8A},
                                                {"RV7B", DeviceType::RV7B},
                                                {"RQ8C", DeviceType::RQ8C}};

// What the command line gave, filled in by the parser.
struct Arguments {
    MeterOptions meter;
    CsvOptions csv;
    std::string file;
    bool yes = false;
    std::vector<std::string> assignments;
    double pauseScale = 1.0;
};

void AddMeterOptions(CLI::App& command, Arguments& args, bool json) {
    command.add_option("--model,-m", args.meter.model, "Meter model: RQ7A, RQ8A, RV7B or RQ8C")
        ->required()
        ->transform(CLI::CheckedTransformer(kModels, CLI::ignore_case));
    command.add_option("--port,-p", args.meter.port,
                       "Serial port of the meter (a name under /dev or a path); skips the search");
    if (json) command.add_flag("--json", args.meter.json, "Print one JSON object");
}

void AddCsvOptions(CLI::App& command, Arguments& args) {
    command.add_option("--output,-o", args.csv.output,
                       "CSV file to write (default: standard output)");
    command.add_option("--company", args.csv.company, "Company name for the file's COMPANY line");
    command.add_option("--user", args.csv.user, "User name for the file's USER line");
    command.add_option("--note", args.csv.note, "Note for the file's NOTE line");
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so every thread leaves Ctrl+C to the one that waits for it.
    StopSignals signals;

    CLI::App app{
        "Reads and writes a PON optical power meter's threshold table, stored power "
        "records and adjust factors, as the Tarvex window does."};
    app.require_subcommand(1);
    app.fallthrough();  // the hidden test option may follow the subcommands
    Arguments args;
    // Link time scale for the tool's own tests; never for a real meter.
    app.add_option("--pause-scale", args.pauseScale)->group("")->check(CLI::Range(0.001, 1.0));
    std::function<int()> run;

    CLI::App* ports = app.add_subcommand("ports", "List the serial ports searched, in order");
    ports->callback([&run] { run = [] { return ListPorts(); }; });

    CLI::App* find = app.add_subcommand("find", "Search for the meter; print its port and family");
    AddMeterOptions(*find, args, true);
    find->callback([&] { run = [&] { return FindMeter(signals, args.meter); }; });

    CLI::App* thresholds = app.add_subcommand("thresholds", "The threshold table");
    thresholds->require_subcommand(1);
    CLI::App* thresholdsGet = thresholds->add_subcommand("get", "Read the table; write it as CSV");
    AddMeterOptions(*thresholdsGet, args, true);
    AddCsvOptions(*thresholdsGet, args);
    thresholdsGet->callback(
        [&] { run = [&] { return GetThresholds(signals, args.meter, args.csv); }; });
    CLI::App* thresholdsSet = thresholds->add_subcommand(
        "set", "Write a threshold CSV file into the meter, then check it");
    AddMeterOptions(*thresholdsSet, args, false);
    thresholdsSet->add_option("FILE", args.file, "Threshold CSV file as 'thresholds get' writes it")
        ->required();
    thresholdsSet->add_flag("--yes,-y", args.yes, "Answer the confirmation with yes");
    thresholdsSet->callback(
        [&] { run = [&] { return SetThresholds(signals, args.meter, args.file, args.yes); }; });

    CLI::App* records = app.add_subcommand("records", "The stored power records");
    records->require_subcommand(1);
    CLI::App* recordsGet = records->add_subcommand("get", "Read every record; write them as CSV");
    AddMeterOptions(*recordsGet, args, true);
    AddCsvOptions(*recordsGet, args);
    recordsGet->callback([&] { run = [&] { return GetRecords(signals, args.meter, args.csv); }; });

    CLI::App* factors = app.add_subcommand("factors", "The adjust factors (RQ8A, RQ8C)");
    factors->require_subcommand(1);
    CLI::App* factorsGet = factors->add_subcommand("get", "Read the factors");
    AddMeterOptions(*factorsGet, args, true);
    factorsGet->callback([&] { run = [&] { return GetFactors(signals, args.meter); }; });
    CLI::App* factorsSet =
        factors->add_subcommand("set", "Set the factors given; the others keep their values");
    AddMeterOptions(*factorsSet, args, true);
    factorsSet
        ->add_option("KEY=VALUE", args.assignments,
                     "A factor and its value in dB, e.g. CW1310=0.25")
        ->required();
    factorsSet->callback(
        [&] { run = [&] { return SetFactors(signals, args.meter, args.assignments); }; });
    CLI::App* factorsReset = factors->add_subcommand("reset", "Reset the factors to the factory's");
    AddMeterOptions(*factorsReset, args, true);
    factorsReset->callback([&] { run = [&] { return ResetFactors(signals, args.meter); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? kExitDone : kExitUsage;
    }
    if (args.pauseScale != 1.0) SetPauseScaleForTests(args.pauseScale);
    return run ? run() : kExitUsage;
}
