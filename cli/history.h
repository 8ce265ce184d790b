#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/tablejson.h"
#include "meter/devicetype.h"
#include "meter/writereport.h"
#include "records/powerrecords.h"
#include "thresholds/thresholdmodel.h"

// tarvex-cli's side of the upload history: every upload and every write a command makes is
// kept, and the history commands list, show, export and delete them. A build without SQLite (the
// Windows one) keeps nothing and says so for the history commands.
namespace tarvex::cli {

// An upload a command has made: the meter answered the search, so something may have been read.
struct UploadMade {
    DeviceType model = DeviceType::RQ8A;
    std::string family;
    std::string port;
    std::string meter;  // the port's identity (meter/portidentity.h)
    bool complete = false;
    const CsvOptions* header = nullptr;  // the operator lines given, when the command has them
};

// Keep the upload in the history. A history that cannot be opened or written is told once on
// standard error ("history is off: ...") and changes nothing else.
void KeepRecords(const UploadMade& upload, const power::PowerRecords& records);
// The first `rowsRead` rows of `table`: those the upload read.
void KeepThresholds(const UploadMade& upload, const threshold::ThresholdTable& table, int rowsRead);
void KeepFactors(const UploadMade& upload, const std::vector<FactorText>& factors);
// A write into the meter, with the meter's answers and the port of `upload`.
void KeepWrite(const UploadMade& upload, const WriteReport& write);

struct HistoryOptions {
    bool json = false;
    std::optional<DeviceType> model;  // list: only this model's uploads
    std::optional<std::string> meter;  // list: only this meter's uploads
    std::string kind;                  // list: only this kind ("set": the writes); "" every kind
    std::int64_t id = 0;
    std::string output;  // export: "" or "-" for standard output
};

// The history database's file; empty in a build that keeps no history.
std::string HistoryDatabaseFile();

int ListHistory(const HistoryOptions& options);
int ShowHistory(const HistoryOptions& options);
int ExportHistory(const HistoryOptions& options);
int DeleteHistory(const HistoryOptions& options);

}  // namespace tarvex::cli
