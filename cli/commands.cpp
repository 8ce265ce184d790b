#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

#include "cli/consolehost.h"
#include "cli/everymeter.h"
#include "cli/history.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/tablejson.h"
#include "factors/adjustfactors.h"
#include "files/csvfile.h"
#include "files/filereplace.h"
#include "files/printabletext.h"
#include "meter/meterlink.h"
#include "meter/meteroperation.h"
#include "meter/portlist.h"
#include "meter/wire.h"
#include "records/powerbandscsv.h"
#include "records/powercsv.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdfile.h"
#include "thresholds/thresholdoperations.h"
#include "thresholds/thresholdverify.h"

namespace tarvex::cli {
namespace {

// A bar on a terminal; lines elsewhere only when asked for, so a script's log stays quiet.
ProgressShown ProgressOf(const MeterOptions& options) {
    if (options.oneOfSeveral) return ProgressShown::None;
    if (isatty(STDERR_FILENO) == 1) return ProgressShown::Bar;
    return options.progress ? ProgressShown::Lines : ProgressShown::None;
}

// After the ports tried and why each failed (the host shows them with the message).
void HintNoMeter() {
    std::fprintf(stderr,
                 "Check the USB cable, switch the meter on, check --model, or name the port with "
                 "--port.\n");
}

// Outputs that may be written: with --json the result goes to standard output, so a file named
// for it would stay unwritten; no output may replace an input, the history or another output.
// The exit status: done, or a usage error (then told).
int CheckOutputs(bool json, const std::vector<NamedFile>& outputs,
                 const std::vector<NamedFile>& inputs = {}) {
    for (const NamedFile& output : outputs) {
        if (json && !output.path.empty() && output.path != "-") {
            Tell("--json prints one JSON object on standard output; " + output.name +
                 " does not go with it.");
            return kExitUsage;
        }
    }
    if (const auto clash = OutputClash(outputs, inputs)) {
        Tell(*clash);
        return kExitUsage;
    }
    return kExitDone;
}

int ExitOf(std::optional<Outcome> outcome) {
    switch (outcome.value_or(Outcome::Cancelled)) {
        case Outcome::Done:
            return kExitDone;
        case Outcome::NoMeter:
            return kExitNoMeter;
        case Outcome::Cancelled:
            return kExitInterrupted;
        case Outcome::Incomplete:
        case Outcome::HungUp:
        case Outcome::Stopped:
        case Outcome::BadReply:
        case Outcome::NoReply:
            return kExitMeterFailed;
    }
    return kExitMeterFailed;
}

// A run for one meter of several says its outcome in a few words, for the line that run ends with.
void SayOutcome(const MeterOptions& meter, const std::string& outcome) {
    if (meter.oneOfSeveral) Tell(kOutcomeLead + outcome);
}

// One page's link and a console host for it.
struct Session {
    Session(const MeterOptions& options, PageKind page, Answer answer = Answer::Cancel)
        : meter(options),
          link(options.model, page, options.sysfsRoot),
          host(answer, ProgressOf(options), options.quiet) {
        if (!options.port.empty()) link.SearchOnly(options.port);
    }

    // Runs `operation` (which ends by telling the host its outcome) until it ends or a stop
    // signal cancels it; the exit status it leads to.
    int Run(StopSignals& signals, const std::function<void()>& operation) {
        const int messagesBefore = host.MessageCount();
        if (signals.RunCancellable(operation)) {
            Tell("interrupted; nothing more was sent.");
            return kExitInterrupted;
        }
        if (host.DryRunShown()) {
            Tell("dry run: nothing was sent.");
            return kExitDone;
        }
        const int status = ExitOf(host.Ended());
        if (host.Ended() == Outcome::NoMeter) HintNoMeter();
        if (host.Ended() == Outcome::HungUp) {
            Tell("the meter's port " + link.PortName() +
                 " went away during the operation: the meter was unplugged or switched off.");
        }
        // A meter that went silent leaves the page without a message; say what to do.
        if (host.Ended() == Outcome::NoReply && host.MessageCount() == messagesBefore) {
            Tell("the meter on " + link.PortName() +
                 " stopped answering. Check that it is switched on and not busy, then run the "
                 "command again.");
        }
        return status;
    }

    // The model, port and family members every JSON object begins with.
    void JsonHeader(json::Writer& out) const {
        json::UploadSource(out, meter.model, link.PortName(), link.FamilyName(),
                           link.MeterIdentity());
    }

    // The upload the operation made, when the meter answered the search; nothing otherwise.
    std::optional<UploadMade> Upload(const CsvOptions* header = nullptr) const {
        if (link.PortName().empty() || host.Ended() == Outcome::NoMeter) return std::nullopt;
        return UploadMade{meter.model, link.FamilyName(), link.PortName(), link.MeterIdentity(),
                          host.Ended() == Outcome::Done, header};
    }

    const MeterOptions& meter;
    CMeterLink link;
    ConsoleHost host;
};

// A write goes once the command line or the operator said so; a dry run only lists it.
Answer WriteAnswer(const MeterOptions& meter) { return meter.dryRun ? Answer::DryRun : Answer::Ok; }

// Keeps the write the operation made, when it sent something.
void KeepWriteOf(const Session& session, const std::optional<WriteReport>& write,
                 const CsvOptions& header) {
    if (!write) return;
    if (const auto made = session.Upload(&header)) KeepWrite(*made, *write);
}

// ---- thresholds

// What an upload read whole, from row 1 on: the table, an interrupted one too.
using RowsRead = threshold::ThresholdOperations::UploadedRows;

// Reads the meter's table into `table`; the exit status. `read` (when given) is then shown what
// the upload read whole.
int UploadTable(StopSignals& signals, Session& session, threshold::ThresholdTable& table,
                const std::function<void(const RowsRead&)>& read = {}) {
    table.InitRows();
    threshold::ThresholdOperations operations(session.meter.model, session.link, session.host,
                                              {&table, [] { return -1; }, {}});
    const int status = session.Run(signals, [&operations] { operations.UploadThresholds(); });
    if (read) read(operations.LastUpload());
    return status;
}

// A message box text on one line: "Fail\n\nWavelength ..." reads "Fail: Wavelength ...".
std::string OneLine(std::string text) {
    for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, ": ");
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, ", ");
    return text;
}

// The refusal of a row that cannot be written whatever the meter speaks: a blank cell (any, on
// the AA models, whose frames carry whole rows; otherwise in a group not wholly blank), or on
// RQ8A and RQ8C a value out of its wavelength's limits. The AA models' Set, as the window's,
// consults no limits.
std::optional<std::string> RowRefusal(const threshold::TableShape& shape,
                                      const threshold::SentRow& row, DeviceType type) {
    const bool aaFrames = type == DeviceType::RQ7A || type == DeviceType::RV7B;
    if (auto blank = threshold::BlankRefusal(shape, row.values, row.row, aaFrames)) return blank;
    if (aaFrames) return std::nullopt;
    return threshold::RangeRefusal(shape, row.values);
}

// How messages name the file.
std::string NameOf(const InputFile& file) {
    return file.path == "-" ? "standard input" : file.path;
}

// The file's rows, checked before anything is sent.
std::optional<threshold::ThresholdTable> TableFromFile(const InputFile& file, DeviceType type) {
    const std::string path = NameOf(file);
    const threshold::ThresholdFileRead read =
        file.path == "-" ? threshold::ParseThresholdCsv(file.contents, type)
                         : threshold::ReadThresholdFile(file.path, type);
    if (!read.rows) {
        Tell(path + ": " + read.error.Message() + "\nNothing was sent.");
        return std::nullopt;
    }
    threshold::ThresholdTable table(type);
    threshold::LoadThresholdRows(table, *read.rows);
    for (const threshold::SentRow& row : threshold::SentRowsOf(table)) {
        if (auto refusal = RowRefusal(table.Shape(), row, type)) {
            Tell(path + ": line " + std::to_string(read.rows->lines[row.row]) + ": " +
                 OneLine(*refusal) + "\nNothing was sent.");
            return std::nullopt;
        }
    }
    return table;
}

// Reads the table back and names every cell the meter did not take; `write` (when the Set made
// one) is told what the read-back found, for the history.
int VerifySet(StopSignals& signals, const MeterOptions& meter,
              const threshold::ThresholdTable& sent, std::optional<WriteReport>& write) {
    Session session(meter, PageKind::Threshold);
    threshold::ThresholdTable readBack(meter.model);
    if (const int status = UploadTable(signals, session, readBack); status != kExitDone) {
        Tell("the table could not be read back to check it.");
        if (write) write->readBack = threshold::kNotReadBack;
        return status;
    }
    const auto mismatches = threshold::CompareReadBack(threshold::SentRowsOf(sent), readBack);
    if (write) {
        write->readBack = threshold::ReadBackFinding(readBack.Shape(), mismatches);
        write->heldAsSent = mismatches.empty();
    }
    for (const threshold::CellMismatch& mismatch : mismatches) {
        Tell("not taken: " + threshold::MismatchText(readBack.Shape(), mismatch));
    }
    if (mismatches.empty()) return kExitDone;
    Tell("the meter did not take " + std::to_string(mismatches.size()) + " cell(s).");
    return kExitMeterFailed;
}

// ---- records

int WriteJsonRecords(const Session& session, const power::PowerRecords& records,
                     const power::PlacedRecords* placed, const std::string& bandSource) {
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    if (placed != nullptr) JsonBandSummary(out, *placed, bandSource);
    json::Records(out, records, placed);
    return WriteJson(out);
}

// The position the records are placed against: from the threshold file, or from the table the
// meter holds, read first. Nothing is read from the meter when the file cannot be used.
int ReadBandPosition(StopSignals& signals, const MeterOptions& meter, const BandOptions& options,
                     std::optional<power::PositionLimits>& position) {
    threshold::ThresholdTable table(meter.model);
    table.InitRows();
    if (options.fromMeter) {
        Session session(meter, PageKind::Threshold);
        if (const int status = UploadTable(signals, session, table); status != kExitDone) {
            return status;
        }
    } else {
        const threshold::ThresholdFileRead read =
            threshold::ReadThresholdFile(options.thresholdFile, meter.model);
        if (!read.rows) {
            Tell(options.thresholdFile + ": " + read.error.Message() + "\nNo record was read.");
            return kExitFileError;
        }
        threshold::LoadThresholdRows(table, *read.rows);
    }
    position = power::PositionOf(table, options.position);
    return kExitDone;
}

// ---- factors

bool HasFactors(DeviceType type) { return type == DeviceType::RQ8A || type == DeviceType::RQ8C; }

int RefuseFactors(DeviceType type) {
    Tell(std::string("the ") + ModelName(type) + " has no adjust factors (RQ8A and RQ8C have).");
    return kExitUsage;
}

// The factors as the meter last reported them, in the page's order.
std::vector<FactorText> FactorTexts(const Session& session) {
    std::vector<FactorText> texts;
    for (const adjust::Factor& factor : adjust::FactorsOf(session.meter.model)) {
        texts.push_back({factor.key, session.host.Text(factor.editId)});
    }
    return texts;
}

// The factors: "KEY VALUE" lines, or the JSON object.
int PrintFactors(const Session& session) {
    if (!session.meter.json) return WriteStdout(FactorLines(FactorTexts(session)));
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    json::Factors(out, FactorTexts(session));
    return WriteJson(out);
}

// Runs one of the Adjust value operations, then prints the factors it read back.
// `ended` (when given) is shown the operations once they have run.
using FactorsEnded = std::function<void(const adjust::AdjustFactorOperations&)>;
int RunFactorOperation(StopSignals& signals, Session& session,
                       void (adjust::AdjustFactorOperations::*operation)(),
                       const FactorsEnded& ended = {}) {
    adjust::AdjustFactorOperations operations(session.meter.model, session.link, session.host);
    const int status =
        session.Run(signals, [&operations, operation] { (operations.*operation)(); });
    if (ended) ended(operations);
    if (session.host.DryRunShown()) return status;
    return status == kExitDone ? PrintFactors(session) : status;
}

}  // namespace

int ListPorts() {
    std::vector<std::string> ports;
    ListSerialPorts(ports);
    std::string lines;
    for (const std::string& port : ports) lines += port + "\n";
    return WriteStdout(lines);
}

int FindMeter(StopSignals& signals, const MeterOptions& meter) {
    Session session(meter, PageKind::Threshold);
    bool found = false;
    if (signals.RunCancellable([&session, &found] {
            const auto inUse = session.link.Use();
            found = session.link.ConnectMeter();
            session.link.ClosePort();
        })) {
        return kExitInterrupted;
    }
    if (!found) {
        session.host.ShowDetailedMessage(kNoMeterMessage, session.link.ConnectFailureDetails());
        HintNoMeter();
        return kExitNoMeter;
    }
    if (!meter.json) {
        return WriteStdout(session.link.PortName() + " " + session.link.FamilyName() + " " +
                           session.link.MeterIdentity() + "\n");
    }
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    return WriteJson(out);
}

int GetThresholds(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv) {
    if (const int status = CheckOutputs(meter.json, {{"-o", csv.output}}); status != kExitDone) {
        return status;
    }
    Session session(meter, PageKind::Threshold);
    threshold::ThresholdTable table(meter.model);
    // An interrupted upload is kept with the rows it read, and only those.
    const int status = UploadTable(signals, session, table, [&](const RowsRead& read) {
        if (const auto upload = session.Upload(&csv))
            KeepThresholds(*upload, read.table, read.rows);
        SayOutcome(meter, std::to_string(read.rows) + " of " +
                              std::to_string(threshold::kRowCount) + " rows read");
    });
    if (status != kExitDone) return status;
    if (!meter.json) {
        return WriteOutput(csv.output,
                           threshold::ThresholdCsv(table, csv.company, csv.user, csv.note));
    }
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    json::Thresholds(out, table);
    return WriteJson(out);
}

int ReadStandardInput(InputFile& file) {
    constexpr std::size_t kMaxBytes = std::size_t{1} << 20;  // as much as a threshold file holds
    file.contents.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        file.contents.append(buffer, got);
        if (file.contents.size() > kMaxBytes) {
            Tell(
                "standard input is larger than a threshold file can be (1 MiB).\nNothing was "
                "sent.");
            return kExitFileError;
        }
    }
    if (std::ferror(stdin) == 0) return kExitDone;
    Tell("standard input could not be read: " + std::generic_category().message(errno) +
         ".\nNothing was sent.");
    return kExitFileError;
}

int SetThresholds(StopSignals& signals, const MeterOptions& meter, const InputFile& file,
                  bool confirmed, const CsvOptions& header) {
    const std::optional<threshold::ThresholdTable> table = TableFromFile(file, meter.model);
    if (!table) return kExitFileError;
    if (!confirmed && !meter.dryRun) {
        if (isatty(STDIN_FILENO) != 1) {
            std::fprintf(stderr,
                         "tarvex-cli: setting the threshold table needs a confirmation: "
                         "give --yes, or run it on a terminal. Nothing was sent.\n");
            return kExitUsage;
        }
        const std::optional<bool> answer =
            signals.AskYesNo(std::string(threshold::kConfirmSet) + " (" + ModelName(meter.model) +
                             ", every row from " + text::Printable(NameOf(file)) + ")");
        if (!answer) return kExitInterrupted;
        if (!*answer) {
            Tell("nothing was sent.");
            return kExitMeterFailed;
        }
    }
    Session session(meter, PageKind::Threshold, WriteAnswer(meter));
    threshold::ThresholdTable sending = *table;
    threshold::ThresholdOperations operations(meter.model, session.link, session.host,
                                              {&sending, [] { return -1; }, {}});
    const int status = session.Run(signals, [&operations] { operations.SetEveryRow(); });
    if (session.host.DryRunShown()) return status;
    // A failure's message names the rows already; a stop or success says them here.
    const std::string summary = operations.LastSet().Summary();
    if (status == kExitInterrupted || (status == kExitDone && !meter.quiet)) Tell(summary);
    std::optional<WriteReport> write = operations.LastWrite();
    if (status != kExitDone) {
        KeepWriteOf(session, write, header);
        // How it ended, when it sent something: "unplugged: Written: No. 1-4. ...".
        SayOutcome(meter, write ? WriteEndingName(write->ending) + (": " + summary) : summary);
        return status;
    }
    const int verified = VerifySet(signals, meter, *table, write);
    KeepWriteOf(session, write, header);
    SayOutcome(meter, summary + (verified == kExitDone ? " Read back: every cell as written."
                                                       : " Read back: not as written."));
    return verified;
}

int GetRecords(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv,
               const BandOptions& bands) {
    if (const auto refusal = BandUsageError(bands, meter.json)) {
        Tell(*refusal);
        return kExitUsage;
    }
    if (const int status = CheckOutputs(meter.json, {{"-o", csv.output}, {"-b", bands.csvOutput}},
                                        {{"--bands", bands.thresholdFile}});
        status != kExitDone) {
        return status;
    }
    std::optional<power::PositionLimits> position;
    if (bands.Wanted()) {
        if (const int status = ReadBandPosition(signals, meter, bands, position);
            status != kExitDone) {
            return status;
        }
    }
    Session session(meter, PageKind::OpticalPower);
    power::PowerRecords records(meter.model);
    // Records read of the count, alike for every wire variant (the upload's own bar is a
    // percentage on some and missing on RV7B).
    session.host.CountProgressItself();
    records.onRecordStored = [&session, &records, stored = 0](int) mutable {
        session.host.ShowProgress(++stored, records.RecordCount());
    };
    power::PowerUpload upload(session.link, session.host, records);
    const int status = session.Run(signals, [&upload] { upload.UploadRecords(); });
    if (const auto made = session.Upload(&csv)) KeepRecords(*made, records);
    SayOutcome(meter, std::to_string(records.RecordsRead().value_or(records.RecordCount())) +
                          " of " + std::to_string(records.RecordCount()) + " records read");
    // An incomplete upload still gives what it read; its message said what is missing.
    if (status != kExitDone && session.host.Ended() != Outcome::Incomplete) return status;
    if (records.RecordCount() == 0) {
        Tell("the meter holds no records; nothing was written.");
        return kExitMeterFailed;
    }
    std::optional<power::PlacedRecords> placed;
    if (position) placed = power::PlacedRecords{*position, power::BandsOf(records, *position)};
    const power::PlacedRecords* placedOrNone = placed ? &*placed : nullptr;
    const std::string bandSource = bands.fromMeter ? "meter" : bands.thresholdFile;
    int written =
        meter.json
            ? WriteJsonRecords(session, records, placedOrNone, bandSource)
            : WriteOutput(csv.output, power::PowerCsv(records, csv.company, csv.user, csv.note));
    if (written == kExitDone && placed && !meter.json) {
        written = WriteOutput(bands.csvOutput, power::BandsCsv(placed->position, placed->bands));
    }
    return written != kExitDone ? written : status;
}

int GetFactors(StopSignals& signals, const MeterOptions& meter) {
    if (!HasFactors(meter.model)) return RefuseFactors(meter.model);
    Session session(meter, PageKind::AdjustValue);
    // Only the factors the meter gave are kept (four of RQ8C's seven over frames; those read
    // before an interrupted read).
    return RunFactorOperation(
        signals, session, &adjust::AdjustFactorOperations::UploadFactors,
        [&session](const adjust::AdjustFactorOperations& operations) {
            std::vector<FactorText> read;
            for (const adjust::Factor& factor : operations.FactorsRead()) {
                read.push_back({factor.key, session.host.Text(factor.editId)});
            }
            if (const auto upload = session.Upload()) KeepFactors(*upload, read);
        });
}

int ResetFactors(StopSignals& signals, const MeterOptions& meter, const CsvOptions& header) {
    if (!HasFactors(meter.model)) return RefuseFactors(meter.model);
    Session session(meter, PageKind::AdjustValue, WriteAnswer(meter));
    return RunFactorOperation(signals, session, &adjust::AdjustFactorOperations::ResetFactors,
                              [&](const adjust::AdjustFactorOperations& operations) {
                                  KeepWriteOf(session, operations.LastWrite(), header);
                              });
}

int SetFactors(StopSignals& signals, const MeterOptions& meter,
               const std::vector<std::string>& assignments, const CsvOptions& header) {
    if (!HasFactors(meter.model)) return RefuseFactors(meter.model);
    Session session(meter, PageKind::AdjustValue, WriteAnswer(meter));
    const auto factors = adjust::FactorsOf(meter.model);
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        const std::string key = assignment.substr(0, equals);
        const auto factor = std::find_if(factors.begin(), factors.end(),
                                         [&key](const adjust::Factor& f) { return key == f.key; });
        if (equals == std::string::npos || factor == factors.end()) {
            std::string keys;
            for (const adjust::Factor& f : factors) keys += std::string(" ") + f.key;
            Tell("\"" + assignment + "\" is not KEY=VALUE with a key of the " +
                 ModelName(meter.model) + ":" + keys);
            return kExitUsage;
        }
        const std::string value = assignment.substr(equals + 1);
        if (!wire::ParseTypedValue(value)) {
            Tell(key + ": \"" + value + "\" is not a plain decimal number the meter can hold.");
            return kExitUsage;
        }
        session.host.SetText(factor->editId, value);
    }
    // A stop or a silent meter leaves no message of the operation's own: say what the meter may
    // now hold.
    return RunFactorOperation(signals, session, &adjust::AdjustFactorOperations::SetGivenFactors,
                              [&](const adjust::AdjustFactorOperations& operations) {
                                  const auto ended = session.host.Ended();
                                  const bool unsaid = !ended || ended == Outcome::Cancelled ||
                                                      ended == Outcome::NoReply;
                                  if (unsaid && !operations.WriteSentSoFar().empty())
                                      Tell(operations.WriteSentSoFar());
                                  KeepWriteOf(session, operations.LastWrite(), header);
                              });
}

}  // namespace tarvex::cli
