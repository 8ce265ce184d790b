#include "history/schema.h"

#include <array>

namespace tarvex::history::schema {
namespace {

// Version 1: the uploads and their data. Texts are kept as the page showed them; a threshold
// row's name is a blob, as the meter's 8-bit text is no UTF-8.
constexpr const char* kFirstTables = R"sql(
CREATE TABLE uploads (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('records', 'thresholds', 'factors')),
    taken_utc INTEGER NOT NULL,
    model TEXT NOT NULL,
    family TEXT NOT NULL,
    port TEXT NOT NULL,
    item_count INTEGER NOT NULL,
    company TEXT NOT NULL,
    user_name TEXT NOT NULL,
    note TEXT NOT NULL,
    complete INTEGER NOT NULL
);
CREATE TABLE power_records (
    upload_id INTEGER NOT NULL REFERENCES uploads (id) ON DELETE CASCADE,
    record INTEGER NOT NULL,
    mode TEXT,
    power_1 TEXT, ref_1 TEXT,
    power_2 TEXT, ref_2 TEXT,
    power_3 TEXT, ref_3 TEXT,
    power_4 TEXT, ref_4 TEXT,
    power_5 TEXT, ref_5 TEXT,
    power_6 TEXT, ref_6 TEXT,
    PRIMARY KEY (upload_id, record)
) WITHOUT ROWID;
CREATE TABLE threshold_rows (
    upload_id INTEGER NOT NULL REFERENCES uploads (id) ON DELETE CASCADE,
    row INTEGER NOT NULL,
    name BLOB NOT NULL,
    PRIMARY KEY (upload_id, row)
) WITHOUT ROWID;
CREATE TABLE threshold_values (
    upload_id INTEGER NOT NULL,
    row INTEGER NOT NULL,
    position INTEGER NOT NULL,
    value REAL,
    PRIMARY KEY (upload_id, row, position),
    FOREIGN KEY (upload_id, row) REFERENCES threshold_rows (upload_id, row) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE TABLE factor_values (
    upload_id INTEGER NOT NULL REFERENCES uploads (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (upload_id, position)
) WITHOUT ROWID;
)sql";

// Version 2: the pages list one model's uploads of one kind, newest first, out of thousands.
constexpr const char* kListingIndex = R"sql(
CREATE INDEX uploads_listing ON uploads (kind, model, taken_utc, id);
)sql";

// Tarvex's mark in the database header ("Tarx"): a file with another program's tables is never
// taken over.
constexpr long long kApplicationId = 0x54617278;  // 1415672440, as step 3 sets it

// Version 3: an upload that ended early says how many of its counted records it read (NULL:
// all of them, or a kind whose count is what it read); the file carries Tarvex's mark.
constexpr const char* kRecordsRead = R"sql(
ALTER TABLE uploads ADD COLUMN read_count INTEGER;
PRAGMA application_id = 1415672440;
)sql";

// Version 4: which meter an upload came from, as its port's USB serial adapter names it ("none"
// for a port without one; NULL for uploads kept before it was known).
constexpr const char* kMeterIdentity = R"sql(
ALTER TABLE uploads ADD COLUMN meter TEXT;
)sql";

// Version 5: the writes into the meter are kept beside the uploads (kind 'set'), each with how it
// ended, whether its read-back found what was sent (NULL: not read back) and its change list; from
// here on an id is never given twice, even after its upload was deleted. The
// uploads table is made anew for both (its kind check and AUTOINCREMENT cannot be altered), its
// rows kept as they are: the program runs the steps with foreign keys off, so dropping the old
// table takes no data along.
constexpr const char* kWrites = R"sql(
CREATE TABLE uploads_5 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL CHECK (kind IN ('records', 'thresholds', 'factors', 'set')),
    taken_utc INTEGER NOT NULL,
    model TEXT NOT NULL,
    family TEXT NOT NULL,
    port TEXT NOT NULL,
    item_count INTEGER NOT NULL,
    company TEXT NOT NULL,
    user_name TEXT NOT NULL,
    note TEXT NOT NULL,
    complete INTEGER NOT NULL,
    read_count INTEGER,
    meter TEXT
);
INSERT INTO uploads_5 SELECT id, kind, taken_utc, model, family, port, item_count, company,
    user_name, note, complete, read_count, meter FROM uploads;
DROP TABLE uploads;
ALTER TABLE uploads_5 RENAME TO uploads;
CREATE INDEX uploads_listing ON uploads (kind, model, taken_utc, id);
CREATE TABLE writes (
    upload_id INTEGER PRIMARY KEY REFERENCES uploads (id) ON DELETE CASCADE,
    target TEXT NOT NULL,
    ending TEXT NOT NULL,
    acknowledged TEXT NOT NULL,
    read_back TEXT,
    held_as_sent INTEGER
);
CREATE TABLE write_changes (
    upload_id INTEGER NOT NULL REFERENCES writes (upload_id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    item TEXT NOT NULL,
    before TEXT,
    after TEXT NOT NULL,
    PRIMARY KEY (upload_id, position)
) WITHOUT ROWID;
)sql";

constexpr std::array<const char*, 5> kSteps{kFirstTables, kListingIndex, kRecordsRead,
                                            kMeterIdentity, kWrites};

// The version `db` carries, or nothing when it cannot be read (`error` says why).
std::optional<int> VersionOf(sql::Database& db) {
    sql::Statement version(db, "PRAGMA user_version");
    if (!version.Valid() || version.Next() != sql::Statement::Step::Row) return std::nullopt;
    return static_cast<int>(version.Integer(0));
}

std::optional<long long> Number(sql::Database& db, const char* query) {
    sql::Statement statement(db, query);
    if (!statement.Valid() || statement.Next() != sql::Statement::Step::Row) return std::nullopt;
    return statement.Integer(0);
}

// Why `db` is not Tarvex's history at `version`: a new file holds no tables; versions 1 and 2
// were made before the mark and hold Tarvex's uploads table; later ones carry the mark.
std::string NotTarvexs(sql::Database& db, int version) {
    const auto tables = Number(db, "SELECT count(*) FROM sqlite_schema");
    const auto uploads = Number(db,
                                "SELECT count(*) FROM pragma_table_info('uploads') WHERE name IN "
                                "('kind', 'taken_utc', 'item_count', 'complete')");
    const auto mark = Number(db, "PRAGMA application_id");
    if (!tables || !uploads || !mark) return db.Error();
    const bool ours =
        version == 0 ? *tables == 0
                     : *mark == kApplicationId || (version <= 2 && *mark == 0 && *uploads == 4);
    return ours ? std::string() : "it holds another program's data, not a Tarvex history";
}

bool RunStep(sql::Database& db, int step) {
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(step + 1);
    return db.Execute(kSteps[static_cast<std::size_t>(step)]) && db.Execute(setVersion);
}

}  // namespace

std::span<const char* const> Steps() { return kSteps; }

int CurrentVersion() { return static_cast<int>(kSteps.size()); }

std::string Migrate(sql::Database& db) {
    // Off outside the transaction (inside one it cannot change): a step that makes a table anew
    // drops the old one, which must not take its rows' data along.
    if (!db.Execute("PRAGMA foreign_keys = OFF")) return db.Error();
    // Taken before the version is read, so two programs opening a new database at once do not
    // both create its tables.
    if (!db.Execute("BEGIN IMMEDIATE")) return db.Error();
    const std::optional<int> version = VersionOf(db);
    std::string error;
    if (!version) {
        error = db.Error();
    } else if (error = NotTarvexs(db, *version); error.empty() && *version > CurrentVersion()) {
        error =
            "it was made by a newer Tarvex (tables of version " + std::to_string(*version) + ")";
    }
    for (int step = version.value_or(0); error.empty() && step < CurrentVersion(); ++step) {
        if (!RunStep(db, step)) error = db.Error();
    }
    if (!error.empty()) {
        db.Execute("ROLLBACK");
        return error;
    }
    return db.Execute("COMMIT") ? std::string() : db.Error();
}

}  // namespace tarvex::history::schema
