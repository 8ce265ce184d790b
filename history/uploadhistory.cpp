/*
 * Keeps uploads and writes in a SQLite file, lists them by filter and gives their contents back in
 * the form they were stored. Opening turns a path into a migrated, configured connection; the add,
 * list, find, load and delete methods then take one mutex and pass the work to Connection. An add
 * puts one row in uploads and the contents in tables keyed by its new id, in a single transaction.
 * A load finds that row, checks its kind and reads the contents within one read transaction.
 * Failures come back in a Result with a text, and unknownId marks an id without a usable row.
 */
#include "history/uploadhistory.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <system_error>

#include "history/schema.h"
#include "history/sqlite.h"

namespace tarvex::history {
namespace {

using Step = sql::Statement::Step;

// Long enough for another program's upload (one transaction of milliseconds) to be written.
constexpr int kBusyTimeoutMs = 10000;

// Indexed by the value of UploadKind, and also the text stored in the kind column. Reordering or
// renaming entries changes what existing rows mean, and a new enumerator needs its entry at the
// matching place.
constexpr std::array<const char*, 4> kKindNames{"records", "thresholds", "factors", "set"};

// The reason a database cannot be used, for the operator.
std::string Reason(const std::filesystem::path& file, const sql::Database& db) {
    const std::string name = file.string();
    // The code belongs to the connection's last failure, so this has to be asked before another
    // statement runs on `db`.
    switch (db.ErrorCode()) {
        case SQLITE_NOTADB:
            return name + " is not a database";
        case SQLITE_CORRUPT:
            return name + " is damaged (" + db.Error() + ")";
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return name + " cannot be written (" + db.Error() + ")";
        default:
            return name + ": " + db.Error();
    }
}

// Opens the file and sets the connection up in a fixed order: folder, open, write check, busy
// timeout, migration, foreign keys, log mode. The first step that fails ends it with `error` set,
// and the half-prepared connection closes as `db` goes out of scope.
std::optional<sql::Database> Prepare(const std::filesystem::path& file, std::string& error) {
    std::error_code made;
    // A folder that already exists is no error here; `made` is set only when the path could not be
    // created.
    std::filesystem::create_directories(file.parent_path(), made);
    if (made) {
        error = "the folder " + file.parent_path().string() + " cannot be made (" + made.message() +
                ")";
        return std::nullopt;
    }
    std::optional<sql::Database> db = sql::Database::Open(file, error);
    if (!db) {
        error = file.string() + " cannot be opened (" + error + ")";
        return std::nullopt;
    }
    // SQLite can fall back to a read-only connection when the file is write-protected, so a
    // successful open does not yet mean that uploads can be stored.
    if (db->ReadOnly()) {
        error = file.string() + " is read-only";
        return std::nullopt;
    }
    // Set before the migration, which may itself have to wait for another program's transaction.
    db->SetBusyTimeout(kBusyTimeoutMs);
    // Before the log is switched on, so a database this program must not use stays unchanged.
    if (const std::string migrated = schema::Migrate(*db); !migrated.empty()) {
        // A refusal that did not come from SQLite, such as a database of a newer version, leaves
        // the code at SQLITE_OK, and then only the migration's own text explains it. Otherwise the
        // code picks the wording.
        error = db->ErrorCode() == SQLITE_OK ? file.string() + ": " + migrated : Reason(file, *db);
        return std::nullopt;
    }
    // Deleting an upload takes its data along.
    if (!db->Execute("PRAGMA foreign_keys = ON")) {
        error = Reason(file, *db);
        return std::nullopt;
    }
    // Readers never wait for a writer with a write-ahead log.
    if (!db->Execute("PRAGMA journal_mode = WAL")) {
        error = Reason(file, *db);
        return std::nullopt;
    }
    return db;
}

template <typename T>
Result<T> NoUpload(std::int64_t id) {
    // The last field is unknownId, by which a caller tells a missing upload from a database that
    // failed.
    return {std::nullopt, "there is no kept upload " + std::to_string(id), true};
}

// One transaction: rolled back unless committed. A write takes the write lock at once, so it
// waits (busy timeout) for another writer instead of failing later; a read sees one state of
// the database throughout, whatever another connection deletes meanwhile.
class Transaction {
  public:
    // Write is the default because Add is the plain case; the loads ask for Read through
    // Reading().
    enum class Kind { Write, Read };
    explicit Transaction(sql::Database& db, Kind kind = Kind::Write)
        : m_db(db), m_open(db.Execute(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN")) {}
    // A copy would send a second ROLLBACK for the same transaction. Reading() can still return one
    // by value, since the object is built directly in the caller's variable.
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        // Also the normal end of a read transaction, which has nothing to commit.
        if (m_open) m_db.Execute("ROLLBACK");
    }
    bool Began() const { return m_open; }
    bool Commit() {
        // A COMMIT that fails leaves m_open true, so the destructor still rolls back and the
        // connection is free for the next BEGIN.
        m_open = !m_db.Execute("COMMIT");
        return !m_open;
    }

  private:
    sql::Database& m_db;
    bool m_open;
};

// A write's target and ending come along (NULL for an upload).
constexpr const char* kUploadColumns =
    "SELECT id, kind, taken_utc, model, family, port, item_count, company, user_name, note, "
    "complete, read_count, meter, target, ending, held_as_sent FROM uploads LEFT JOIN writes ON "
    "upload_id = id";

// A write's summary from the row's target and ending; nothing for an upload, or a write whose
// target or ending this program does not know.
std::optional<WriteSummary> WriteOfRow(const sql::Statement& row) {
    // The numbers are positions in kUploadColumns: 13 is target, 14 ending, 15 held_as_sent. A row
    // without a partner in writes has NULL in all three through the LEFT JOIN. Adding a column
    // anywhere but at the end shifts them here and in UploadOfRow.
    if (row.IsNull(13) || row.IsNull(14)) return std::nullopt;
    const std::optional<WriteTarget> target = WriteTargetNamed(row.Text(13));
    const std::optional<WriteEnding> ending = WriteEndingNamed(row.Text(14));
    if (!target || !ending) return std::nullopt;
    // Three states are kept apart: NULL stays empty, 0 becomes false and any other number true.
    std::optional<bool> held;
    if (!row.IsNull(15)) held = row.Integer(15) != 0;
    return WriteSummary{*target, *ending, held};
}

// The upload of the statement's current row; nothing for a kind or model this program does not
// know.
std::optional<KeptUpload> UploadOfRow(const sql::Statement& row) {
    // Text that cannot be mapped to a kind or model drops the row: List skips it and Find answers
    // as if the id did not exist.
    const std::optional<UploadKind> kind = KindNamed(row.Text(1));
    const std::optional<DeviceType> model = ModelNamed(row.Text(3));
    if (!kind || !model) return std::nullopt;
    KeptUpload upload;
    upload.id = row.Integer(0);
    upload.kind = *kind;
    upload.count = static_cast<int>(row.Integer(6));
    // The column holds whole seconds since the epoch, as Add wrote them.
    upload.facts.when = std::chrono::sys_seconds(std::chrono::seconds(row.Integer(2)));
    upload.facts.model = *model;
    upload.facts.family = row.Text(4);
    upload.facts.port = row.Text(5);
    upload.facts.company = row.Text(7);
    upload.facts.user = row.Text(8);
    upload.facts.note = row.Text(9);
    upload.facts.complete = row.Integer(10) != 0;
    if (!row.IsNull(11)) upload.readCount = static_cast<int>(row.Integer(11));
    upload.facts.meter = row.Text(12);
    upload.write = WriteOfRow(row);
    // LoadWrite reads upload.write without checking it, and relies on this line: an upload of kind
    // Write that gets out of here has its summary.
    if (upload.kind == UploadKind::Write && !upload.write) return std::nullopt;
    return upload;
}

// The listing's statement: only the filters given, so the listing index serves them.
std::string ListingSql(bool byKind, bool byModel, bool byMeter) {
    // The placeholders keep their numbers whichever filters are left out, so List can bind by
    // fixed index. With kind and meter given but no model, the text is " WHERE kind = ?1 AND meter
    // = ?3", and parameter 2 is never bound.
    std::string conditions;
    for (const auto& [given, condition] : {std::pair{byKind, "kind = ?1"},
                                           {byModel, "model = ?2"}, {byMeter, "meter = ?3"}}) {
        if (given) conditions += (conditions.empty() ? " WHERE " : " AND ") + std::string(condition);
    }
    // Times are whole seconds, so two uploads can share one; the id then puts the later insert
    // first and keeps the order stable.
    return kUploadColumns + conditions + " ORDER BY taken_utc DESC, id DESC";
}

// `when` broken down by `breakDown` (localtime_r or gmtime_r) and written as `format` says.
std::string TimeText(std::chrono::sys_seconds when,
                     std::tm* (*breakDown)(const std::time_t*, std::tm*), const char* format) {
    const std::time_t time = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    breakDown(&time, &parts);
    // Both formats in use need about 20 characters. strftime returns the length written, or 0 when
    // the text does not fit, so a longer format would give an empty string and not a cut one.
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace

// There is no range check: the value must be an enumerator that has an entry in kKindNames.
const char* KindName(UploadKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::string CountText(const KeptUpload& upload) {
    // A threshold table has ten rows: an interrupted one holds the rows it read.
    const bool rowsOfTen = upload.kind == UploadKind::Thresholds && !upload.facts.complete;
    // An interrupted threshold upload that kept 4 rows reads "4 of 10". For such a table count is
    // the number of rows kept, so the total has to come from kRowCount.
    if (rowsOfTen)
        return std::to_string(upload.count) + " of " + std::to_string(threshold::kRowCount);
    // Here count is the full size and readCount the part that arrived: 37 read out of 50 gives "37
    // of 50". Without a readCount the plain count is shown.
    if (upload.readCount) {
        return std::to_string(*upload.readCount) + " of " + std::to_string(upload.count);
    }
    return std::to_string(upload.count);
}

// The reverse of KindName. The match is exact, case included, so "Records" gives nothing.
std::optional<UploadKind> KindNamed(std::string_view name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == kKindNames[i]) return static_cast<UploadKind>(i);
    }
    return std::nullopt;
}

// Takes the first variable that is set and not empty: TARVEX_DATA_DIR is used as the folder
// itself, while the other two get a tarvex folder below them. With only HOME=/home/u the result is
// /home/u/.local/share/tarvex/tarvex.sqlite. With none set the path is empty, which Open turns
// into an error.
std::filesystem::path DefaultDatabasePath() {
    constexpr const char* kFileName = "tarvex.sqlite";
    const auto folderOf = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0' ? std::filesystem::path(value)
                                                  : std::filesystem::path();
    };
    if (auto own = folderOf("TARVEX_DATA_DIR"); !own.empty()) return own / kFileName;
    if (auto data = folderOf("XDG_DATA_HOME"); !data.empty()) return data / "tarvex" / kFileName;
    if (auto home = folderOf("HOME"); !home.empty()) {
        return home / ".local" / "share" / "tarvex" / kFileName;
    }
    return {};
}

// Follows the time zone of the running process, so the same upload can read differently on another
// machine.
std::string LocalTimeText(std::chrono::sys_seconds when) {
    return TimeText(when, localtime_r, "%Y-%m-%d %H:%M:%S");
}

// The final Z marks the text as UTC; the epoch itself gives "1970-01-01T00:00:00Z".
std::string UtcTimeText(std::chrono::sys_seconds when) {
    return TimeText(when, gmtime_r, "%Y-%m-%dT%H:%M:%SZ");
}

// The open database: the upload history's statements run on it.
class UploadHistory::Connection {
  public:
    explicit Connection(sql::Database db) : m_db(std::move(db)) {}

    // Writes the upload's row and, through `writeData`, its data, in one transaction.
    Result<std::int64_t> Add(UploadKind kind, const UploadFacts& facts, int count,
                             std::optional<int> readCount,
                             const std::function<bool(std::int64_t id)>& writeData) {
        // Declared before the statement so that it is destroyed after it: the rollback then runs
        // with the insert already finalized. On a failed return the Result takes SQLite's reason
        // first, before the rollback can replace it.
        Transaction transaction(m_db);
        if (!transaction.Began()) return Failure<std::int64_t>();
        sql::Statement insert(m_db,
                              "INSERT INTO uploads (kind, taken_utc, model, family, port, "
                              "item_count, company, user_name, note, complete, read_count, meter) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        if (!insert.Valid()) return Failure<std::int64_t>();
        // The casts in these Bind calls choose the overload. A plain string would fit both
        // string_view and optional<string>, and an int both int64_t and double, which the compiler
        // rejects as ambiguous.
        insert.Bind(1, std::string_view(KindName(kind)));
        insert.Bind(2, static_cast<std::int64_t>(facts.when.time_since_epoch().count()));
        insert.Bind(3, std::string_view(ModelName(facts.model)));
        insert.Bind(4, std::string_view(facts.family));
        insert.Bind(5, std::string_view(facts.port));
        insert.Bind(6, static_cast<std::int64_t>(count));
        insert.Bind(7, std::string_view(facts.company));
        insert.Bind(8, std::string_view(facts.user));
        insert.Bind(9, std::string_view(facts.note));
        insert.Bind(10, static_cast<std::int64_t>(facts.complete ? 1 : 0));
        // Left unbound, the fresh statement's parameter is NULL.
        if (readCount) insert.Bind(11, static_cast<std::int64_t>(*readCount));
        // A meter that is not known is stored as NULL, not as empty text. The listing's "meter =
        // ?3" is never true for NULL, so such uploads appear only when no meter filter is given.
        if (!facts.meter.empty()) insert.Bind(12, std::string_view(facts.meter));
        if (!insert.Run()) return Failure<std::int64_t>();
        // Taken before writeData runs, because its inserts into the other tables can change the
        // connection's last id.
        const std::int64_t id = m_db.LastInsertId();
        // When writeData fails the commit is never tried, and the transaction's destructor removes
        // the uploads row along with whatever data was already written.
        if (!writeData(id) || !transaction.Commit()) return Failure<std::int64_t>();
        return {id, {}};
    }

    // Runs inside Add's transaction, like the other Write methods, and so may stop half-way with
    // false. The insert names no columns, so its 15 values must follow the table's column order.
    bool WriteRecords(std::int64_t id, const StoredPowerRecords& records) {
        sql::Statement insert(m_db,
                              "INSERT INTO power_records VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                              "?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        if (!insert.Valid()) return false;
        for (const StoredRecord& record : records.records) {
            insert.Bind(1, id);
            insert.Bind(2, static_cast<std::int64_t>(record.record));
            insert.Bind(3, record.texts.mode);
            // Power and reference alternate from parameter 4: w = 0 fills 4 and 5, w = 5 fills 14
            // and 15, the last ones. A missing text binds NULL explicitly, so nothing of the
            // previous record remains in the reused statement.
            for (int w = 0; w < power::kMaxWavelengths; ++w) {
                insert.Bind(4 + 2 * w, record.texts.power[w]);
                insert.Bind(5 + 2 * w, record.texts.ref[w]);
            }
            if (!insert.Run()) return false;
            insert.Reset();
        }
        return true;
    }

    bool WriteThresholds(std::int64_t id, const StoredThresholds& table) {
        sql::Statement row(m_db, "INSERT INTO threshold_rows VALUES (?1, ?2, ?3)");
        sql::Statement value(m_db, "INSERT INTO threshold_values VALUES (?1, ?2, ?3, ?4)");
        if (!row.Valid() || !value.Valid()) return false;
        // Rows are numbered from 0 in the table's order, and LoadThresholds uses that number as an
        // index.
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            row.Bind(1, id);
            row.Bind(2, static_cast<std::int64_t>(r));
            // The name is 8-bit meter text and need not be valid UTF-8; as a blob its bytes come
            // back unchanged.
            row.BindBlob(3, table.rows[r].name);
            if (!row.Run()) return false;
            row.Reset();
            const std::vector<float>& values = table.rows[r].values;
            for (std::size_t position = 0; position < values.size(); ++position) {
                value.Bind(1, id);
                value.Bind(2, static_cast<std::int64_t>(r));
                value.Bind(3, static_cast<std::int64_t>(position));
                // Each float fits a double exactly, so the cast back on loading gives the same
                // value. SQLite stores a NaN as NULL, which LoadThresholds reads as kEmptyValue.
                value.Bind(4, static_cast<double>(values[position]));
                if (!value.Run()) return false;
                value.Reset();
            }
        }
        return true;
    }

    bool WriteFactors(std::int64_t id, const StoredFactors& factors) {
        sql::Statement insert(m_db, "INSERT INTO factor_values VALUES (?1, ?2, ?3, ?4)");
        if (!insert.Valid()) return false;
        // The position is stored because the order of the factors is part of what was kept;
        // LoadFactors sorts by it.
        for (std::size_t position = 0; position < factors.size(); ++position) {
            insert.Bind(1, id);
            insert.Bind(2, static_cast<std::int64_t>(position));
            insert.Bind(3, std::string_view(factors[position].key));
            insert.Bind(4, std::string_view(factors[position].value));
            if (!insert.Run()) return false;
            insert.Reset();
        }
        return true;
    }

    // Stores one head row in writes and one row per change, numbered from 0. The target and ending
    // go in as names, which WriteOfRow must be able to map back, or the write can no longer be
    // found.
    bool WriteWrite(std::int64_t id, const WriteReport& write) {
        sql::Statement head(m_db, "INSERT INTO writes VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        sql::Statement change(m_db, "INSERT INTO write_changes VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!head.Valid() || !change.Valid()) return false;
        head.Bind(1, id);
        head.Bind(2, std::string_view(WriteTargetName(write.target)));
        head.Bind(3, std::string_view(WriteEndingName(write.ending)));
        head.Bind(4, std::string_view(write.acknowledged));
        // Left unbound, the fresh statement's parameters are NULL: not read back.
        if (!write.readBack.empty()) head.Bind(5, std::string_view(write.readBack));
        // NULL, 0 and 1 stand for not known, not held and held; binding 0 for an empty value would
        // turn "not known" into a mismatch.
        if (write.heldAsSent) head.Bind(6, static_cast<std::int64_t>(*write.heldAsSent ? 1 : 0));
        if (!head.Run()) return false;
        for (std::size_t position = 0; position < write.changes.size(); ++position) {
            const WriteChange& cell = write.changes[position];
            change.Bind(1, id);
            change.Bind(2, static_cast<std::int64_t>(position));
            change.Bind(3, std::string_view(cell.item));
            change.Bind(4, cell.before);  // NULL: not known
            change.Bind(5, std::string_view(cell.after));
            if (!change.Run()) return false;
            change.Reset();
        }
        return true;
    }

    Result<std::vector<KeptUpload>> List(std::optional<UploadKind> kind,
                                         std::optional<DeviceType> model,
                                         const std::optional<std::string>& meter) {
        sql::Statement select(m_db,
                              ListingSql(kind.has_value(), model.has_value(), meter.has_value()));
        if (!select.Valid()) return Failure<std::vector<KeptUpload>>();
        // The indexes match the fixed placeholder numbers in ListingSql, and a parameter is bound
        // only when its condition is in the text.
        if (kind) select.Bind(1, std::string_view(KindName(*kind)));
        if (model) select.Bind(2, std::string_view(ModelName(*model)));
        if (meter) select.Bind(3, std::string_view(*meter));
        std::vector<KeptUpload> uploads;
        Step step;
        while ((step = select.Next()) == Step::Row) {
            if (auto upload = UploadOfRow(select)) uploads.push_back(std::move(*upload));
        }
        // A failure part-way discards the rows gathered so far, so a shortened list is never taken
        // for the whole one.
        if (step == Step::Failed) return Failure<std::vector<KeptUpload>>();
        return {std::move(uploads), {}};
    }

    Result<KeptUpload> Find(std::int64_t id) {
        sql::Statement select(m_db, std::string(kUploadColumns) + " WHERE id = ?1");
        if (!select.Valid()) return Failure<KeptUpload>();
        select.Bind(1, id);
        // The id is matched by at most one upload, so a single step decides: a row, no row, or an
        // error whose reason Failure() fetches.
        switch (select.Next()) {
            case Step::Row:
                if (auto upload = UploadOfRow(select)) return {std::move(*upload), {}};
                return NoUpload<KeptUpload>(id);
            case Step::Done:
                return NoUpload<KeptUpload>(id);
            case Step::Failed:
                break;
        }
        return Failure<KeptUpload>();
    }

    // Runs `select` (its first parameter the upload's id), handing each row to `take`.
    bool ReadRows(std::int64_t id, const char* select,
                  const std::function<void(const sql::Statement&)>& take) {
        // `take` sees the statement only while it stands on that row and has to copy what it
        // needs. On false some rows may already have been handed over, so the caller must drop
        // what it collected.
        sql::Statement statement(m_db, select);
        if (!statement.Valid()) return false;
        statement.Bind(1, id);
        Step step;
        while ((step = statement.Next()) == Step::Row) take(statement);
        return step == Step::Done;
    }

    Result<std::int64_t> Delete(std::int64_t id) {
        // A single statement is its own transaction in SQLite, and the rows in the other tables go
        // with it through the foreign keys, so no Transaction is needed.
        sql::Statement remove(m_db, "DELETE FROM uploads WHERE id = ?1");
        if (!remove.Valid()) return Failure<std::int64_t>();
        remove.Bind(1, id);
        if (!remove.Run()) return Failure<std::int64_t>();
        // SQLite's change count leaves out rows removed by foreign key actions, so 0 means that no
        // upload had this id.
        if (m_db.Changes() == 0) return NoUpload<std::int64_t>(id);
        return {id, {}};
    }

    // Reads the connection's last error, so it must be called right after the failing step. It
    // leaves unknownId alone, unlike NoUpload.
    template <typename T>
    Result<T> Failure() const {
        return {std::nullopt, m_db.Error()};
    }

    // An upload and its rows read together.
    Transaction Reading() { return Transaction(m_db, Transaction::Kind::Read); }

  private:
    // Transactions and the callbacks' statements work on this object, so it has to outlive them.
    sql::Database m_db;
};

UploadHistory::UploadHistory(std::filesystem::path file, std::unique_ptr<Connection> connection)
    : m_file(std::move(file)), m_connection(std::move(connection)) {}

// Defined here, where Connection is a complete type, because destroying the unique_ptr needs its
// destructor.
UploadHistory::~UploadHistory() = default;

Opened UploadHistory::Open(const std::filesystem::path& file) {
    // DefaultDatabasePath gives an empty path when no variable names a folder.
    if (file.empty()) return {nullptr, "no data folder is known (HOME is not set)"};
    std::string error;
    std::optional<sql::Database> db = Prepare(file, error);
    if (!db) return {nullptr, error};
    return {std::unique_ptr<UploadHistory>(
                new UploadHistory(file, std::make_unique<Connection>(std::move(*db)))),
            {}};
}

Opened UploadHistory::OpenDefault() { return Open(DefaultDatabasePath()); }

Result<std::int64_t> UploadHistory::AddPowerRecords(const UploadFacts& facts,
                                                    const StoredPowerRecords& records) {
    // The last error, the last insert id and the open transaction all belong to the one
    // connection, so a second thread must stay out until the Result is built. The Connection
    // methods take no lock themselves.
    const std::lock_guard lock(m_mutex);
    return m_connection->Add(
        UploadKind::PowerRecords, facts, records.recordCount, records.recordsRead,
        [&](std::int64_t id) { return m_connection->WriteRecords(id, records); });
}

Result<std::int64_t> UploadHistory::AddThresholds(const UploadFacts& facts,
                                                  const StoredThresholds& table) {
    const std::lock_guard lock(m_mutex);
    // The count is the number of rows kept, which CountText sets against kRowCount when the upload
    // was not complete.
    return m_connection->Add(
        UploadKind::Thresholds, facts, static_cast<int>(table.rows.size()), std::nullopt,
        [&](std::int64_t id) { return m_connection->WriteThresholds(id, table); });
}

Result<std::int64_t> UploadHistory::AddFactors(const UploadFacts& facts,
                                               const StoredFactors& factors) {
    const std::lock_guard lock(m_mutex);
    return m_connection->Add(
        UploadKind::AdjustFactors, facts, static_cast<int>(factors.size()), std::nullopt,
        [&](std::int64_t id) { return m_connection->WriteFactors(id, factors); });
}

Result<std::int64_t> UploadHistory::AddWrite(UploadFacts facts, const WriteReport& write) {
    // Whatever the caller put in complete is replaced by what the ending and the check of the held
    // values say. `facts` is taken by value, so the caller's copy does not change.
    facts.complete = WriteWhole(write.ending, write.heldAsSent);
    const std::lock_guard lock(m_mutex);
    return m_connection->Add(
        UploadKind::Write, facts, static_cast<int>(write.changes.size()), std::nullopt,
        [&](std::int64_t id) { return m_connection->WriteWrite(id, write); });
}

Result<std::vector<KeptUpload>> UploadHistory::List(std::optional<UploadKind> kind,
                                                    std::optional<DeviceType> model,
                                                    const std::optional<std::string>& meter) {
    const std::lock_guard lock(m_mutex);
    return m_connection->List(kind, model, meter);
}

Result<KeptUpload> UploadHistory::Find(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    return m_connection->Find(id);
}

namespace {

// The upload `id` when it is of `kind`; otherwise why it cannot be loaded as one.
Result<KeptUpload> OfKind(Result<KeptUpload> found, UploadKind kind) {
    // A lookup that already failed passes through with its own error; only an upload that was
    // found can be of the wrong kind.
    if (found && found.value->kind != kind) {
        return {std::nullopt, "kept upload " + std::to_string(found.value->id) + " holds " +
                                  KindName(found.value->kind) + ", not " + KindName(kind)};
    }
    return found;
}

}  // namespace

Result<StoredPowerRecords> UploadHistory::LoadPowerRecords(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    // Opened before Find, so the upload's row and its records come from the same state even if
    // another program deletes the upload in between. Declared after the lock, it ends before the
    // mutex is released.
    const Transaction reading = m_connection->Reading();
    const Result<KeptUpload> upload = OfKind(m_connection->Find(id), UploadKind::PowerRecords);
    if (!upload) return {std::nullopt, upload.error, upload.unknownId};
    StoredPowerRecords stored;
    // The count comes from the uploads row, not from the records read: only records holding a text
    // are stored, so there can be fewer of them.
    stored.recordCount = upload.value->count;
    stored.recordsRead = upload.value->readCount;
    const auto take = [&stored](const sql::Statement& row) {
        StoredRecord record;
        record.record = static_cast<int>(row.Integer(0));
        if (!row.IsNull(1)) record.texts.mode = row.Text(1);
        // Columns count from 0, so the pairs start at 2: w = 0 reads 2 and 3, w = 5 reads 12 and
        // 13. NULL leaves the text unset, which keeps it distinct from an empty one.
        for (int w = 0; w < power::kMaxWavelengths; ++w) {
            if (!row.IsNull(2 + 2 * w)) record.texts.power[w] = row.Text(2 + 2 * w);
            if (!row.IsNull(3 + 2 * w)) record.texts.ref[w] = row.Text(3 + 2 * w);
        }
        stored.records.push_back(std::move(record));
    };
    if (!m_connection->ReadRows(id,
                                "SELECT record, mode, power_1, ref_1, power_2, ref_2, power_3, "
                                "ref_3, power_4, ref_4, power_5, ref_5, power_6, ref_6 "
                                "FROM power_records WHERE upload_id = ?1 ORDER BY record",
                                take)) {
        return m_connection->Failure<StoredPowerRecords>();
    }
    return {std::move(stored), {}};
}

Result<StoredThresholds> UploadHistory::LoadThresholds(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    const Transaction reading = m_connection->Reading();
    const Result<KeptUpload> upload = OfKind(m_connection->Find(id), UploadKind::Thresholds);
    if (!upload) return {std::nullopt, upload.error, upload.unknownId};
    StoredThresholds stored;
    const auto takeRow = [&stored](const sql::Statement& row) {
        stored.rows.push_back({row.Text(0), {}});
    };
    // Rows are kept as 0 to 9, so a value's row number is the row's index.
    const auto takeValue = [&stored](const sql::Statement& row) {
        const auto r = static_cast<std::size_t>(row.Integer(0));
        // A value whose row has no entry is skipped. A negative number becomes a very large index
        // in the cast and is caught here too.
        if (r >= stored.rows.size()) return;
        stored.rows[r].values.push_back(row.IsNull(1) ? threshold::kEmptyValue
                                                      : static_cast<float>(row.Real(1)));
    };
    // The names must be read first, since takeValue adds only to rows that exist already; || runs
    // the two queries in that order and skips the second when the first fails.
    if (!m_connection->ReadRows(
            id, "SELECT name FROM threshold_rows WHERE upload_id = ?1 ORDER BY row", takeRow) ||
        !m_connection->ReadRows(id,
                                "SELECT row, value FROM threshold_values WHERE upload_id = ?1 "
                                "ORDER BY row, position",
                                takeValue)) {
        return m_connection->Failure<StoredThresholds>();
    }
    return {std::move(stored), {}};
}

Result<StoredFactors> UploadHistory::LoadFactors(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    const Transaction reading = m_connection->Reading();
    const Result<KeptUpload> upload = OfKind(m_connection->Find(id), UploadKind::AdjustFactors);
    if (!upload) return {std::nullopt, upload.error, upload.unknownId};
    StoredFactors stored;
    // The rows arrive sorted by position, so appending restores the order in which the factors
    // were stored.
    const auto take = [&stored](const sql::Statement& row) {
        stored.push_back({row.Text(0), row.Text(1)});
    };
    if (!m_connection->ReadRows(
            id, "SELECT key, value FROM factor_values WHERE upload_id = ?1 ORDER BY position",
            take)) {
        return m_connection->Failure<StoredFactors>();
    }
    return {std::move(stored), {}};
}

Result<WriteReport> UploadHistory::LoadWrite(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    const Transaction reading = m_connection->Reading();
    const Result<KeptUpload> upload = OfKind(m_connection->Find(id), UploadKind::Write);
    if (!upload) return {std::nullopt, upload.error, upload.unknownId};
    // The target, ending and held state were already decoded by Find; the two queries below add
    // only the texts and the changes.
    WriteReport write = WriteAbout(upload.value->write->target, {});
    write.ending = upload.value->write->ending;
    write.heldAsSent = upload.value->write->heldAsSent;
    const auto takeHead = [&write](const sql::Statement& row) {
        write.acknowledged = row.Text(0);
        if (!row.IsNull(1)) write.readBack = row.Text(1);
    };
    const auto takeChange = [&write](const sql::Statement& row) {
        std::optional<std::string> before;
        // NULL means the earlier value was not known and stays empty, apart from an earlier value
        // that was an empty text.
        if (!row.IsNull(1)) before = row.Text(1);
        write.changes.push_back({row.Text(0), std::move(before), row.Text(2)});
    };
    if (!m_connection->ReadRows(
            id, "SELECT acknowledged, read_back FROM writes WHERE upload_id = ?1", takeHead) ||
        !m_connection->ReadRows(id,
                                "SELECT item, before, after FROM write_changes "
                                "WHERE upload_id = ?1 ORDER BY position",
                                takeChange)) {
        return m_connection->Failure<WriteReport>();
    }
    return {std::move(write), {}};
}

// Does not look at the kind, so it also removes an upload whose kind or model Find cannot map.
Result<std::int64_t> UploadHistory::Delete(std::int64_t id) {
    const std::lock_guard lock(m_mutex);
    return m_connection->Delete(id);
}

}  // namespace tarvex::history
