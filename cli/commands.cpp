#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

#include "cli/consolehost.h"
#include "cli/json.h"
#include "meter/meterlink.h"
#include "meter/meteroperation.h"
#include "meter/portlist.h"
#include "meter/wire.h"
#include "pages/adjust/adjustfactors.h"
#include "pages/csvfile.h"
#include "pages/filereplace.h"
#include "pages/power/powerbandscsv.h"
#include "pages/power/powercsv.h"
#include "pages/power/powerrecords.h"
#include "pages/power/powerupload.h"
#include "pages/printabletext.h"
#include "pages/threshold/thresholdcsv.h"
#include "pages/threshold/thresholdfile.h"
#include "pages/threshold/thresholdoperations.h"
#include "pages/threshold/thresholdverify.h"

namespace tarvex::cli {
namespace {

// The command family the search found: AA frames, two-letter frames or text commands.
const char* FamilyOf(const CMeterLink& link, PageKind page) {
    const bool aaFrames = page != PageKind::AdjustValue &&
                          (link.Device() == DeviceType::RQ7A || link.Device() == DeviceType::RV7B);
    if (aaFrames) return "aa";
    return link.TextProtocol() ? "text" : "frames";
}

// A bar on a terminal; lines elsewhere only when asked for, so a script's log stays quiet.
ProgressShown ProgressOf(const MeterOptions& options) {
    if (isatty(STDERR_FILENO) == 1) return ProgressShown::Bar;
    return options.progress ? ProgressShown::Lines : ProgressShown::None;
}

// A message on standard error, "tarvex-cli: " before it. Meter names, file lines and paths in
// it never carry a control character to the terminal.
void Tell(const std::string& message) {
    std::fprintf(stderr, "tarvex-cli: %s\n", text::Printable(message, "\n").c_str());
}

// Writes `output` byte for byte to standard output (a terminal gets no control characters but
// tabs and line ends); a failed write is told, with the system's reason.
int WriteStdout(const std::string& output) {
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    const std::string shown = terminal ? text::Printable(output, "\t\r\n") : output;
    errno = 0;
    if (std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size() &&
        std::fflush(stdout) == 0) {
        return kExitDone;
    }
    const int error = errno;
    Tell("standard output could not be written" +
         (error != 0 ? ": " + std::generic_category().message(error) : std::string()) + ".");
    return kExitFileError;
}

// After the ports tried and why each failed (the host shows them with the message).
void HintNoMeter() {
    std::fprintf(stderr,
                 "Check the USB cable, switch the meter on, check --model, or name the port with "
                 "--port.\n");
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

// One page's link and a console host for it.
struct Session {
    Session(const MeterOptions& options, PageKind page, bool confirmed = false)
        : meter(options),
          kind(page),
          link(options.model, page, options.sysfsRoot),
          host(confirmed, ProgressOf(options), options.quiet) {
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
        out.Key("model");
        out.Raw(json::String(ModelName(meter.model)));
        out.Key("port");
        out.Raw(json::String(link.PortName()));
        out.Key("family");
        out.Raw(json::String(FamilyOf(link, kind)));
    }

    const MeterOptions& meter;
    const PageKind kind;
    CMeterLink link;
    ConsoleHost host;
};

// Writes `contents` to standard output, or to the file `path` as the page's Save does.
int WriteOutput(const std::string& path, const std::string& contents) {
    if (path.empty() || path == "-") return WriteStdout(contents);
    const files::SaveResult result = files::Save(path, contents);
    if (result.status == files::SaveStatus::Saved) return kExitDone;
    Tell(csv::SaveFailureMessage(result, path));
    return kExitFileError;
}

int WriteJson(json::Writer& out) {
    out.EndObject();
    return WriteStdout(out.Text() + "\n");
}

// ---- thresholds

void JsonThresholds(json::Writer& out, const threshold::ThresholdTable& table) {
    const threshold::TableShape& shape = table.Shape();
    static constexpr const char* kMembers[] = {"pass", "warn", "fail"};
    out.Key("thresholds");
    out.BeginArray();
    for (int r = 0; r < threshold::kRowCount; ++r) {
        out.BeginObject();
        out.Key("no");
        out.Raw(table.CellText(0, r));
        if (shape.hasName) {
            out.Key("name");
            out.Raw(json::String(table.CellText(1, r)));
        }
        for (int g = 0; g < shape.GroupCount(); ++g) {
            out.Key(std::string(shape.wavelengths[g]) + "nm");
            out.BeginObject();
            for (int member = 0; member < 3; ++member) {
                out.Key(kMembers[member]);
                out.Raw(json::Number(table.CellText(shape.FirstValueColumn() + 3 * g + member, r)));
            }
            out.EndObject();
        }
        out.EndObject();
    }
    out.EndArray();
}

// Reads the meter's table into `table`; the exit status.
int UploadTable(StopSignals& signals, Session& session, threshold::ThresholdTable& table) {
    table.InitRows();
    threshold::ThresholdOperations operations(session.meter.model, session.link, session.host,
                                              {&table, [] { return -1; }, {}});
    return session.Run(signals, [&operations] { operations.UploadThresholds(); });
}

// A message box text on one line: "Fail\n\nWavelength ..." reads "Fail: Wavelength ...".
std::string OneLine(std::string text) {
    for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, ": ");
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, ", ");
    return text;
}

// The refusal of a row that cannot be written whatever the meter speaks: a value out of its
// wavelength's limits, or a blank cell (any, on the AA models, whose frames carry whole rows;
// otherwise in a group not wholly blank).
std::optional<std::string> RowRefusal(const threshold::TableShape& shape,
                                      const threshold::SentRow& row, DeviceType type) {
    const bool wholeRows = type == DeviceType::RQ7A || type == DeviceType::RV7B;
    if (auto blank = threshold::BlankRefusal(shape, row.values, row.row, wholeRows)) return blank;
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

// Reads the table back and names every cell the meter did not take.
int VerifySet(StopSignals& signals, const MeterOptions& meter,
              const threshold::ThresholdTable& sent) {
    Session session(meter, PageKind::Threshold);
    threshold::ThresholdTable readBack(meter.model);
    if (const int status = UploadTable(signals, session, readBack); status != kExitDone) {
        Tell("the table could not be read back to check it.");
        return status;
    }
    const auto mismatches = threshold::CompareReadBack(threshold::SentRowsOf(sent), readBack);
    for (const threshold::CellMismatch& mismatch : mismatches) {
        Tell("not taken: " + threshold::MismatchText(readBack.Shape(), mismatch));
    }
    if (mismatches.empty()) return kExitDone;
    Tell("the meter did not take " + std::to_string(mismatches.size()) + " cell(s).");
    return kExitMeterFailed;
}

// ---- records

// A record's cells by name, following the grid: per wavelength its REF and Power columns (and
// the band, when asked for), and on RQ7A the CW/Burst column after the first pair.
void JsonRecord(json::Writer& out, const power::PowerRecords& records, int row,
                const power::PlacedRecords* placed) {
    out.BeginObject();
    out.Key("no");
    out.Raw(records.CellText(0, row));
    int col = 1;
    const std::vector<std::string>& wavelengths = power::WavelengthsOf(records.Device());
    for (std::size_t w = 0; w < wavelengths.size(); ++w) {
        out.Key(wavelengths[w]);
        out.BeginObject();
        out.Key("ref");
        out.Raw(json::Power(records.CellText(col++, row)));
        out.Key("power");
        out.Raw(json::Power(records.CellText(col++, row)));
        if (placed != nullptr) {
            JsonBand(out, placed->bands.cells[row][w], placed->position.limits[w]);
        }
        out.EndObject();
        if (records.Device() == DeviceType::RQ7A && col == 3) {
            out.Key("mode");
            out.Raw(json::String(records.CellText(col++, row)));
        }
    }
    out.EndObject();
}

int WriteJsonRecords(const Session& session, const power::PowerRecords& records,
                     const power::PlacedRecords* placed, const std::string& bandSource) {
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    if (placed != nullptr) JsonBandSummary(out, *placed, bandSource);
    out.Key("records");
    out.BeginArray();
    for (int row = 0; row < records.RecordCount(); ++row) JsonRecord(out, records, row, placed);
    out.EndArray();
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

// The factors as the meter last reported them: "KEY VALUE" lines, or the JSON object.
int PrintFactors(const Session& session) {
    const auto factors = adjust::FactorsOf(session.meter.model);
    if (!session.meter.json) {
        std::string lines;
        for (const adjust::Factor& factor : factors) {
            const std::string value = session.host.Text(factor.editId);
            if (!value.empty()) lines += std::string(factor.key) + " " + value + "\n";
        }
        return WriteStdout(lines);
    }
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    out.Key("factors");
    out.BeginObject();
    for (const adjust::Factor& factor : factors) {
        out.Key(factor.key);
        out.Raw(json::Number(session.host.Text(factor.editId)));
    }
    out.EndObject();
    return WriteJson(out);
}

// Runs one of the Adjust value operations, then prints the factors it read back.
int RunFactorOperation(StopSignals& signals, Session& session,
                       void (adjust::AdjustFactorOperations::*operation)()) {
    adjust::AdjustFactorOperations operations(session.meter.model, session.link, session.host);
    const int status =
        session.Run(signals, [&operations, operation] { (operations.*operation)(); });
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
        return WriteStdout(session.link.PortName() + " " +
                           FamilyOf(session.link, PageKind::Threshold) + "\n");
    }
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    return WriteJson(out);
}

int GetThresholds(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv) {
    Session session(meter, PageKind::Threshold);
    threshold::ThresholdTable table(meter.model);
    if (const int status = UploadTable(signals, session, table); status != kExitDone) {
        return status;
    }
    if (!meter.json) {
        return WriteOutput(csv.output,
                           threshold::ThresholdCsv(table, csv.company, csv.user, csv.note));
    }
    json::Writer out;
    out.BeginObject();
    session.JsonHeader(out);
    JsonThresholds(out, table);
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
                  bool confirmed) {
    const std::optional<threshold::ThresholdTable> table = TableFromFile(file, meter.model);
    if (!table) return kExitFileError;
    if (!confirmed) {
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
    Session session(meter, PageKind::Threshold, true);
    threshold::ThresholdTable sending = *table;
    threshold::ThresholdOperations operations(meter.model, session.link, session.host,
                                              {&sending, [] { return -1; }, {}});
    const int status = session.Run(signals, [&operations] { operations.SetEveryRow(); });
    // A failure's message names the rows already; a stop or success says them here.
    if (status == kExitInterrupted || (status == kExitDone && !meter.quiet)) {
        Tell(operations.LastSet().Summary());
    }
    if (status != kExitDone) return status;
    return VerifySet(signals, meter, *table);
}

int GetRecords(StopSignals& signals, const MeterOptions& meter, const CsvOptions& csv,
               const BandOptions& bands) {
    if (const auto refusal = BandUsageError(bands, meter.json)) {
        Tell(*refusal);
        return kExitUsage;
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
    return RunFactorOperation(signals, session, &adjust::AdjustFactorOperations::UploadFactors);
}

int ResetFactors(StopSignals& signals, const MeterOptions& meter) {
    if (!HasFactors(meter.model)) return RefuseFactors(meter.model);
    Session session(meter, PageKind::AdjustValue);
    return RunFactorOperation(signals, session, &adjust::AdjustFactorOperations::ResetFactors);
}

int SetFactors(StopSignals& signals, const MeterOptions& meter,
               const std::vector<std::string>& assignments) {
    if (!HasFactors(meter.model)) return RefuseFactors(meter.model);
    Session session(meter, PageKind::AdjustValue);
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
    return RunFactorOperation(signals, session, &adjust::AdjustFactorOperations::SetGivenFactors);
}

}  // namespace tarvex::cli
