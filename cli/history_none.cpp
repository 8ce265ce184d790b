#include "cli/history.h"
#include "cli/output.h"

// A build without SQLite: nothing is kept, and the history commands say so.
namespace tarvex::cli {
namespace {

int Unavailable() {
    Tell("history is not available in this build.");
    return kExitUsage;
}

}  // namespace

void KeepRecords(const UploadMade&, const power::PowerRecords&) {}
void KeepThresholds(const UploadMade&, const threshold::ThresholdTable&, int) {}
void KeepFactors(const UploadMade&, const std::vector<FactorText>&) {}
void KeepWrite(const UploadMade&, const WriteReport&) {}

std::string HistoryDatabaseFile() { return {}; }

int ListHistory(const HistoryOptions&) { return Unavailable(); }
int ShowHistory(const HistoryOptions&) { return Unavailable(); }
int ExportHistory(const HistoryOptions&) { return Unavailable(); }
int DeleteHistory(const HistoryOptions&) { return Unavailable(); }

}  // namespace tarvex::cli
