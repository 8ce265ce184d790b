#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/storedforms.h"
#include "meter/devicetype.h"
#include "meter/writereport.h"

// Every upload the program made, kept in one SQLite database in the user's data folder, so that
// a download from a meter whose memory was cleared since can still be looked at, saved and
// reused; and every write into a meter, with what it changed and how it ended. The window and
// tarvex-cli may write the same database at once. Uploads and writes share one numbering, and a
// number is never given twice (since the database's version 5).
namespace tarvex::history {

// A kept upload's kind; Write: a Set or Reset into the meter.
enum class UploadKind { PowerRecords, Thresholds, AdjustFactors, Write };

// "records", "thresholds", "factors", "set": the kind's name in the database and on the command
// line.
const char* KindName(UploadKind kind);
std::optional<UploadKind> KindNamed(std::string_view name);

// What is known of an upload besides its data.
struct UploadFacts {
    DeviceType model = DeviceType::RQ8A;
    std::string family;  // "aa", "frames" or "text"
    std::string port;
    // Which meter: the port's USB serial adapter ("none" without one; empty for an upload kept
    // before this was known).
    std::string meter;
    // The header fields at the time of the upload.
    std::string company;
    std::string user;
    std::string note;
    bool complete = true;  // false: the upload ended early and holds what was read
    std::chrono::sys_seconds when =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

// What the listing shows of a kept write.
struct WriteSummary {
    WriteTarget target = WriteTarget::Thresholds;
    WriteEnding ending = WriteEnding::Done;
    std::optional<bool> heldAsSent;  // what the read-back found; nothing: not read back
};

// One kept upload or write as the history lists it.
struct KeptUpload {
    std::int64_t id = 0;
    UploadKind kind = UploadKind::PowerRecords;
    int count = 0;                 // records, rows or factors; a write's changes
    std::optional<int> readCount;  // records read, when the upload ended before the last
    UploadFacts facts;             // a write's `complete`: it is whole (WriteWhole)
    std::optional<WriteSummary> write;  // a write's (kind Write only)
};

// The upload's count as the listings show it: "12", or "2 of 12" (records) and "4 of 10" (rows)
// for an upload that ended early.
std::string CountText(const KeptUpload& upload);

// A value, or why there is none (for the operator: a sentence without a final stop).
template <typename T>
struct Result {
    std::optional<T> value;
    std::string error;
    bool unknownId = false;  // the error is that no kept upload has the id asked for

    explicit operator bool() const { return value.has_value(); }
};

class UploadHistory;

// An open history, or why history is off.
struct Opened {
    std::unique_ptr<UploadHistory> history;
    std::string error;
};

// Where the database lives: $TARVEX_DATA_DIR/tarvex.sqlite when that is set, else
// $XDG_DATA_HOME/tarvex/tarvex.sqlite ($HOME/.local/share when XDG_DATA_HOME is not set); empty
// when neither names a folder.
std::filesystem::path DefaultDatabasePath();

// The time of an upload in local time, "2024-03-05 14:07:09", and in UTC, "2024-03-05T13:07:09Z".
std::string LocalTimeText(std::chrono::sys_seconds when);
std::string UtcTimeText(std::chrono::sys_seconds when);

// Each call may run on any thread; calls on one UploadHistory run one after another. Several
// UploadHistory objects (threads, processes) may use one database at once: a writer waits for
// another's transaction to end.
class UploadHistory {
  public:
    // Opens the database at `file`, creating it and its folder when needed, and brings its
    // tables up to date. Fails (with the reason) when the folder cannot be made, the file cannot
    // be written, is not a database, is damaged or was made by a newer program.
    static Opened Open(const std::filesystem::path& file);
    // Open(DefaultDatabasePath()).
    static Opened OpenDefault();

    ~UploadHistory();
    UploadHistory(const UploadHistory&) = delete;
    UploadHistory& operator=(const UploadHistory&) = delete;

    const std::filesystem::path& File() const { return m_file; }

    // Each upload is written in one transaction; its id.
    Result<std::int64_t> AddPowerRecords(const UploadFacts& facts,
                                         const StoredPowerRecords& records);
    Result<std::int64_t> AddThresholds(const UploadFacts& facts, const StoredThresholds& table);
    Result<std::int64_t> AddFactors(const UploadFacts& facts, const StoredFactors& factors);
    // A write and its change list, in one transaction (facts.complete is taken from the write:
    // WriteWhole).
    Result<std::int64_t> AddWrite(UploadFacts facts, const WriteReport& write);

    // The kept uploads of `kind` (every kind when none), of `model` and of `meter` (an identity
    // as UploadFacts holds it) only when given, newest first.
    Result<std::vector<KeptUpload>> List(std::optional<UploadKind> kind,
                                         std::optional<DeviceType> model = std::nullopt,
                                         const std::optional<std::string>& meter = std::nullopt);
    Result<KeptUpload> Find(std::int64_t id);

    // An upload's data; an error when the id is unknown or holds another kind.
    Result<StoredPowerRecords> LoadPowerRecords(std::int64_t id);
    Result<StoredThresholds> LoadThresholds(std::int64_t id);
    Result<StoredFactors> LoadFactors(std::int64_t id);
    Result<WriteReport> LoadWrite(std::int64_t id);

    // Deletes the upload and its data; its id, or an error when there is no such upload.
    Result<std::int64_t> Delete(std::int64_t id);

  private:
    class Connection;
    UploadHistory(std::filesystem::path file, std::unique_ptr<Connection> connection);

    const std::filesystem::path m_file;
    std::mutex m_mutex;  // guards m_connection: one statement runs at a time on it
    std::unique_ptr<Connection> m_connection;
};

}  // namespace tarvex::history
