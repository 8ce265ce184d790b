// tarvex-cli: what the Tarvex window does with a meter, from a script.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/everymeter.h"
#include "cli/history.h"
#include "cli/meterport.h"
#include "cli/output.h"
#include "cli/usage.h"
#include "files/printabletext.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "meter/portlist.h"

namespace {

using namespace tarvex;
using namespace tarvex::cli;

// What the command line gave, filled in by the parser.
struct Arguments {
    // Shared by every meter command: the parser fills most of it, main adds the model once the
    // name is known, and ChooseMeters adds the port.
    MeterOptions meter;
    std::optional<std::string> model;  // as given; checked once the line is parsed
    // Filled by -o and by the operator lines. A command that writes into the meter has no -o but
    // still gets this for the operator lines its history entry keeps.
    CsvOptions csv;
    BandOptions bands;
    InputFile file;
    HistoryOptions history;
    bool yes = false;
    std::vector<std::string> assignments;
    // 1.0 means the option was not given: main then leaves the pauses alone.
    double pauseScale = 1.0;
    bool allPorts = false;
    bool paced = false;
    MeterChoice choice;    // the meters a command runs on
    CommandShape shape;    // what the chosen meter command is, for a run on several meters
    MemberOptions member;  // set in the run for one meter of several
};

// The chosen command, run once the stop signals are taken over.
using Command = std::function<int(StopSignals&)>;

// The model names as prose for the help texts and the unknown-model message: commas between names
// and "or" before the last, so three names A, B, C give "A, B or C". Index 0 is tested first, so a
// single name would get no "or".
std::string ModelList() {
    std::string list;
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        list += std::string(i == 0                        ? ""
                            : i + 1 == kModelNames.size() ? " or "
                                                          : ", ") +
                kModelNames[i];
    }
    return list;
}

// The flag is only stored here. main acts on it after the parse, before the command runs.
void AddAllPortsOption(CLI::App& command, Arguments& args) {
    command.add_flag("--all-ports", args.allPorts,
                     "Search every serial port, not only USB serial adapters");
}

void AddDryRunOption(CLI::App& command, Arguments& args) {
    command.add_flag("--dry-run", args.meter.dryRun,
                     "Find the meter and list what would change; send nothing");
}

// The name is stored as typed instead of being checked by the parser, so main can answer an
// unknown one with its own message listing the models. Whether the option is required is left to
// the caller: the meter commands demand it, "history list" takes it as a filter.
CLI::Option* AddModelOption(CLI::App& command, Arguments& args, const std::string& what) {
    return command
        .add_option_function<std::string>(
            "--model,-m", [&args](const std::string& name) { args.model = name; },
            what + ModelList())
        ->type_name("MODEL");
}

// `json` is false only for "thresholds set", which offers no --json.
void AddMeterOptions(CLI::App& command, Arguments& args, bool json) {
    AddModelOption(command, args, "Meter model: ")->required();
    // The option fills a vector, and CLI11 would let one -p take several values in a row.
    // allow_extra_args(false) limits each -p to one, so in "thresholds set -p ttyUSB0 new.csv" the
    // file name stays the FILE argument and is not taken as a second port.
    command
        .add_option("--port,-p", args.choice.ports,
                    "Serial port of the meter (a name under /dev or a path); skips the search. "
                    "Given more than once: every port named, each meter at the same time")
        ->type_name("PORT")
        ->allow_extra_args(false);
    // Together with the -p list this decides in ChooseMeters, through SeveralMeters, whether the
    // command runs once here or once per meter.
    command.add_flag("--every-meter", args.choice.everyMeter,
                     "Run on every port where a meter of the model answers, all at the same time");
    AddAllPortsOption(command, args);
    if (json) command.add_flag("--json", args.meter.json, "Print one JSON object");
    command.add_flag("--quiet,-q", args.meter.quiet,
                     "Leave out the messages that say the operation went well");
    command.add_flag("--progress", args.meter.progress,
                     "Print \"progress N/M\" lines when standard error is not a terminal");
    command.add_flag(
        "--paced", args.paced,
        "Wait the meter's described settle time on every exchange (as TARVEX_PACED=1)");
}

// The operator lines: heading the file written (`file`), or kept with a write in the history.
void AddHeaderOptions(CLI::App& command, Arguments& args, bool file) {
    struct Line {
        const char* option;
        std::string* value;
        const char* what;
        const char* line;  // the file's line
    };
    // Each row points at a string inside `args`, and the option is bound to that string, not to
    // the row. The rows may vanish after the loop, but `args` must outlive the parse.
    for (const Line& line : {Line{"--company", &args.csv.company, "Company name", "COMPANY"},
                             Line{"--user", &args.csv.user, "User name", "USER"},
                             Line{"--note", &args.csv.note, "Note", "NOTE"}}) {
        // Only the help text differs, for example "Company name for the file's COMPANY line". The
        // values land in the same csv fields either way.
        const std::string where = file ? std::string(" for the file's ") + line.line + " line"
                                       : std::string(" kept with the write in the history");
        command.add_option(line.option, *line.value, line.what + where);
    }
}

void AddCsvOptions(CLI::App& command, Arguments& args) {
    command
        .add_option("--output,-o", args.csv.output, "CSV file to write (default: standard output)")
        ->type_name("FILE");
    AddHeaderOptions(command, args, true);
}

// Used by "records get" alone. A file named with -b also keeps the command from running on several
// meters, see ChooseMeters.
void AddBandOptions(CLI::App& command, Arguments& args) {
    command
        .add_option("--bands", args.bands.thresholdFile,
                    "Place each power in the bands of a position of this threshold CSV file")
        ->type_name("FILE");
    command.add_flag("--bands-from-meter", args.bands.fromMeter,
                     "Place each power in the bands of a position of the meter's own table");
    // The parser refuses a position outside 1 to 10, so the command never sees one given out of
    // range.
    command.add_option("--position", args.bands.position, "The position (No.) of the bands")
        ->check(CLI::Range(1, 10))
        ->type_name("N");
    command
        .add_option("--bands-csv,-b", args.bands.csvOutput,
                    "CSV file of each record's power, band and margin per wavelength")
        ->type_name("FILE");
}

// The commands and their options, each setting `run` when the line chooses it.
void AddCommands(CLI::App& app, Arguments& args, Command& run) {
    // A callback does not do the work: it stores in `run` what main calls later, once the model,
    // port, pacing and stop signals are settled. The stored functions hold `args` by reference and
    // so see values filled in after the parse.
    CLI::App* ports = app.add_subcommand("ports", "List the serial ports searched, in order");
    AddAllPortsOption(*ports, args);
    ports->callback([&run] { run = [](StopSignals&) { return ListPorts(); }; });

    CLI::App* find = app.add_subcommand("find", "Search for the meter; print its port and family");
    AddMeterOptions(*find, args, true);
    find->callback([&] {
        // The shape is read only when ChooseMeters hands the command to RunOnEveryMeter. Its
        // second value is true for the two commands with -o, its third for "thresholds set" alone.
        args.shape = {PageKind::Threshold, false, false};
        run = [&](StopSignals& s) { return FindMeter(s, args.meter); };
    });

    CLI::App* thresholds = app.add_subcommand("thresholds", "The threshold table");
    // "thresholds" by itself is a usage error: one of its subcommands must follow. "records",
    // "factors" and "history" do the same.
    thresholds->require_subcommand(1);
    CLI::App* thresholdsGet = thresholds->add_subcommand("get", "Read the table; write it as CSV");
    AddMeterOptions(*thresholdsGet, args, true);
    AddCsvOptions(*thresholdsGet, args);
    thresholdsGet->callback([&] {
        args.shape = {PageKind::Threshold, true, false};
        run = [&](StopSignals& s) { return GetThresholds(s, args.meter, args.csv); };
    });
    CLI::App* thresholdsSet = thresholds->add_subcommand(
        "set", "Write a threshold CSV file into the meter, then check it");
    AddMeterOptions(*thresholdsSet, args, false);
    // A path of "-" is handled outside this command: ChooseMeters refuses it for several meters,
    // and main reads standard input into args.file before the command starts.
    thresholdsSet
        ->add_option("FILE", args.file.path,
                     "Threshold CSV file as 'thresholds get' writes it; - for standard input")
        ->required()
        ->type_name("FILE");
    thresholdsSet->add_flag("--yes,-y", args.yes, "Answer the confirmation with yes");
    AddDryRunOption(*thresholdsSet, args);
    AddHeaderOptions(*thresholdsSet, args, false);
    thresholdsSet->callback([&] {
        args.shape = {PageKind::Threshold, false, true};
        // args.file is held by reference, so the contents main reads from standard input after the
        // parse reach SetThresholds.
        run = [&](StopSignals& s) {
            return SetThresholds(s, args.meter, args.file, args.yes, args.csv);
        };
    });

    CLI::App* records = app.add_subcommand("records", "The stored power records");
    records->require_subcommand(1);
    CLI::App* recordsGet = records->add_subcommand("get", "Read every record; write them as CSV");
    AddMeterOptions(*recordsGet, args, true);
    AddCsvOptions(*recordsGet, args);
    AddBandOptions(*recordsGet, args);
    recordsGet->callback([&] {
        args.shape = {PageKind::OpticalPower, true, false};
        run = [&](StopSignals& s) { return GetRecords(s, args.meter, args.csv, args.bands); };
    });

    CLI::App* factors = app.add_subcommand("factors", "The adjust factors (RQ8A, RQ8C)");
    factors->require_subcommand(1);
    CLI::App* factorsGet = factors->add_subcommand("get", "Read the factors");
    AddMeterOptions(*factorsGet, args, true);
    factorsGet->callback([&] {
        args.shape = {PageKind::AdjustValue, false, false};
        run = [&](StopSignals& s) { return GetFactors(s, args.meter); };
    });
    CLI::App* factorsSet =
        factors->add_subcommand("set", "Set the factors given; the others keep their values");
    AddMeterOptions(*factorsSet, args, true);
    // Takes one or more assignments, kept as typed: the parser checks neither the keys nor the
    // values.
    factorsSet
        ->add_option("KEY=VALUE", args.assignments,
                     "A factor and its value in dB, e.g. CW1310=0.25")
        ->required();
    AddDryRunOption(*factorsSet, args);
    AddHeaderOptions(*factorsSet, args, false);
    factorsSet->callback([&] {
        args.shape = {PageKind::AdjustValue, false, false};
        run = [&](StopSignals& s) {
            return SetFactors(s, args.meter, args.assignments, args.csv);
        };
    });
    CLI::App* factorsReset = factors->add_subcommand("reset", "Reset the factors to the factory's");
    AddMeterOptions(*factorsReset, args, true);
    AddDryRunOption(*factorsReset, args);
    AddHeaderOptions(*factorsReset, args, false);
    factorsReset->callback([&] {
        args.shape = {PageKind::AdjustValue, false, false};
        run = [&](StopSignals& s) { return ResetFactors(s, args.meter, args.csv); };
    });
}

// The kept uploads: each command names one by its ID, but the listing.
void AddHistoryCommands(CLI::App& app, Arguments& args, Command& run) {
    CLI::App* history = app.add_subcommand("history", "The uploads kept from the meter");
    history->require_subcommand(1);
    // The ID is required and must be positive, so the default 0 of HistoryOptions never reaches
    // show, export or delete.
    const auto addId = [&args](CLI::App& command) {
        command.add_option("ID", args.history.id, "The kept upload's number, as listed")
            ->required()
            ->check(CLI::PositiveNumber);
    };
    const auto addJson = [&args](CLI::App& command) {
        command.add_flag("--json", args.history.json, "Print one JSON object");
    };

    CLI::App* list =
        history->add_subcommand("list", "List the kept uploads and writes, newest first");
    // Not required here: without -m, args.history.model stays unset and no model filter applies.
    AddModelOption(*list, args, "Only this model's uploads: ");
    // An empty kind stands for every kind and can only come from leaving the option out, since
    // IsMember refuses any other text than the four.
    list->add_option("--kind", args.history.kind,
                     "Only uploads of this kind (records, thresholds, factors), or the writes "
                     "into the meter (set)")
        ->check(CLI::IsMember({"records", "thresholds", "factors", "set"}))
        ->type_name("KIND");
    list->add_option("--meter", args.history.meter,
                     "Only the uploads of this meter, as find and the list name it (\"none\": "
                     "from a port without an identity)")
        ->type_name("ID");
    addJson(*list);
    list->callback([&] { run = [&](StopSignals&) { return ListHistory(args.history); }; });

    CLI::App* show =
        history->add_subcommand("show", "Print a kept upload: its line of the list and its data");
    addId(*show);
    addJson(*show);
    show->callback([&] { run = [&](StopSignals&) { return ShowHistory(args.history); }; });

    // The output goes to args.history.output, not to the csv options of the meter commands, so the
    // file name ChooseMeters puts in for one meter of several does not touch it.
    CLI::App* exportFile =
        history->add_subcommand("export", "Write a kept upload as the CSV file its page saves");
    addId(*exportFile);
    exportFile
        ->add_option("--output,-o", args.history.output,
                     "CSV file to write (default: standard output)")
        ->type_name("FILE");
    exportFile->callback([&] { run = [&](StopSignals&) { return ExportHistory(args.history); }; });

    CLI::App* remove = history->add_subcommand("delete", "Delete a kept upload");
    addId(*remove);
    remove->callback([&] { run = [&](StopSignals&) { return DeleteHistory(args.history); }; });
}

// The one port given, the meters a run over several starts one run each for, or the one meter
// such a run was started for. False when the line asks for what several meters cannot share.
bool ChooseMeters(Arguments& args, Command& run, int argc, char** argv) {
    // Tested before SeveralMeters, so a run started for one meter never starts runs of its own,
    // even if its line also holds --every-meter or several -p. Its output name replaces -o only
    // when one was passed.
    if (!args.member.port.empty()) {
        args.meter.port = args.member.port;
        if (!args.member.output.empty()) args.csv.output = args.member.output;
        args.meter.oneOfSeveral = true;
        return true;
    }
    // The history commands and "ports" come this way too, with no ports given. An empty list
    // leaves args.meter.port at its default, so front() is never called on it.
    if (!SeveralMeters(args.choice)) {
        if (!args.choice.ports.empty()) args.meter.port = args.choice.ports.front();
        return true;
    }
    // Standard input can be read only once, and one -b file cannot hold the results of several
    // meters. main calls this before it reads standard input, so a refused line does not wait on a
    // pipe. FILE and -b belong to different commands, so at most one of the two applies.
    if (args.file.path == "-" || !args.bands.csvOutput.empty()) {
        Tell(std::string(args.file.path == "-" ? "standard input" : "-b") +
             " serves one meter: with several, name a file (-o may hold {meter} or {port}).");
        return false;
    }
    // Replaces the function the callback stored: this process then only runs the others, from the
    // same argc and argv. A dry run counts as confirmed because it sends nothing.
    run = [&args, argc, argv](StopSignals& signals) {
        return RunOnEveryMeter(signals, argc, argv, args.choice, args.meter, args.csv.output,
                               args.shape, args.yes || args.meter.dryRun);
    };
    return true;
}

// A line the parser refused: what was misspelt when a name was, else the parser's own words.
int RefuseLine(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    // argv + 1 leaves out the program's name. This comes before the parser's message because a
    // misspelt name can otherwise show up as some other complaint, such as a missing subcommand.
    if (const auto unknown = UnknownName(app, std::vector<std::string>(argv + 1, argv + argc))) {
        std::fprintf(stderr, "tarvex-cli: %s\n", unknown->c_str());
        return kExitUsage;
    }
    // CLI11 also throws for --help and --version, and the --completion option throws Success
    // itself. exit() prints what is due and returns 0 for these, which becomes kExitDone; its
    // various error codes all become kExitUsage.
    const int status = app.exit(error);
    return status == 0 ? kExitDone : kExitUsage;
}

}  // namespace

// The order matters: parse, check the model, choose the meters, read standard input, set the
// search and pacing, then take over the stop signals and run.
int main(int argc, char** argv) {
    CLI::App app{
        "Reads and writes a PON optical power meter's threshold table, stored power "
        "records and adjust factors, as the Tarvex window does.",
        "tarvex-cli"};
    app.require_subcommand(1);
    app.fallthrough();  // the hidden test option may follow the subcommands
    app.set_version_flag("--version", std::string("tarvex-cli ") + TARVEX_VERSION);
    // The options and the stored command hold references into this object, so it has to live until
    // `run` has returned.
    Arguments args;
    // Link time scale for the tool's own tests; never for a real meter.
    app.add_option("--pause-scale", args.pauseScale)->group("")->check(CLI::Range(0.001, 1.0));
    // Where the tool's own tests keep the USB adapters their stand-ins sit behind.
    app.add_option("--sysfs-root", args.meter.sysfsRoot)->group("");
    // What a run over several meters tells the run it starts for each one.
    app.add_option("--member-port", args.member.port)->group("");
    app.add_option("--member-output", args.member.output)->group("");
    // Empty until a subcommand's callback sets it, which is tested before it is called.
    Command run;
    AddCommands(app, args, run);
    AddHistoryCommands(app, args, run);
    // Hidden: the build makes the installed completion script with it.
    app.add_option_function<std::string>("--completion",
                                         [&app](const std::string&) {
                                             // This runs during the parse, when every command has
                                             // been registered, so the script covers them all.
                                             // Throwing Success ends the parse at once, so no
                                             // subcommand is needed, and the catch below turns it
                                             // into a normal exit.
                                             std::cout << BashCompletion(app);
                                             throw CLI::Success();
                                         })
        ->group("")
        ->check(CLI::IsMember({"bash"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return RefuseLine(app, error, argc, argv);
    }
    // Both places are set because the parser does not say here which kind of command was chosen:
    // the meter commands read the first, "history list" the second.
    if (args.model) {
        const std::optional<DeviceType> model = ModelNamed(*args.model);
        if (!model) {
            std::fprintf(stderr, "tarvex-cli: unknown model '%s'; the models are %s.\n",
                         text::Printable(*args.model).c_str(), ModelList().c_str());
            return kExitUsage;
        }
        args.meter.model = *model;
        args.history.model = *model;
    }
    if (args.pauseScale != 1.0) SetPauseScaleForTests(args.pauseScale);
    // ChooseMeters may replace `run`, so it comes after the parse and before the call. When it
    // returns false it has already told the reason.
    if (!run || !ChooseMeters(args, run, argc, argv)) return kExitUsage;
    // Read while Ctrl+C still ends the program: a pipe that never ends cannot hold it.
    if (args.file.path == "-") {
        // A failed read ends the program with its own status before any port is touched.
        if (const int status = ReadStandardInput(args.file); status != kExitDone) return status;
    }
    // Both settings are only ever switched on here. Without the flags nothing is called, so pacing
    // asked for by TARVEX_PACED is not overruled.
    if (args.allPorts) SetSearchEveryPort(true);
    if (args.paced) AskDescribedPacing(true);
    // The port remembered from an earlier run is noted before the command starts, and kept here to
    // compare with afterwards.
    const std::string keptPort = ReadMeterPort();
    NoteMeterPort(keptPort);
    // Before any thread exists, so every thread leaves Ctrl+C to the one that waits for it.
    StopSignals signals;
    const int status = run(signals);
    // Written only when the run ended with a different, non-empty port: with ttyUSB0 kept, finding
    // ttyUSB1 replaces it, while finding ttyUSB0 again or nothing leaves it as it was. The status
    // is not consulted, so a port found by a command that then failed is remembered too.
    if (const std::string found = LastMeterPort(); found != keptPort && !found.empty()) {
        KeepMeterPort(found);
    }
    return status;
}
