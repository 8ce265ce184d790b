// The upload history's database: its tables and their versions, each kind of upload kept and
// given back exactly, the listing, deleting, and databases that cannot be used.
#include "history/uploadhistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

#include "history/schema.h"
#include "records/powercsv.h"
#include "support/fileoverride.h"
#include "thresholds/thresholdcsv.h"

namespace {

using namespace tarvex;
using namespace tarvex::history;
namespace fs = std::filesystem;

// Gives a file's bytes unchanged: binary mode and the stream buffer iterators skip no whitespace
// and translate nothing, so two results can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A scratch data folder, removed with its contents.
class HistoryTest : public ::testing::Test {
  protected:
    HistoryTest() {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tarvex-history-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    ~HistoryTest() override {
        // Removing entries needs write and search rights on the folder that holds them, so the
        // owner's rights are added back first. Only the scratch folder itself is opened up again:
        // a test that locks a subfolder has to leave it empty, as "locked" is further down.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }

    // Only names the database and creates nothing. The helpers and tests share this one path, so
    // opening a second time within a test meets the data already there.
    fs::path File() const { return m_dir / "tarvex.sqlite"; }

    // The database made by a fixture's SQL, as an older program left it.
    bool MadeFrom(const std::string& fixture) const {
        sqlite3* db = nullptr;
        const std::string sql = ReadAll(std::string(TARVEX_FIXTURES) + "/history/" + fixture);
        const bool made = sqlite3_open(File().c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // Closed on failure too, since sqlite3_open normally hands out a handle even when it
        // reports an error; closing a null handle does nothing.
        sqlite3_close(db);
        return made;
    }

    // Uses EXPECT because an ASSERT cannot return from a function that gives a value. A failed
    // open is recorded as a test failure and comes back as null, so callers assert the pointer
    // before they use it. The move is needed because a member of a local object is not moved out
    // by a plain return.
    std::unique_ptr<UploadHistory> OpenOrFail() {
        Opened opened = UploadHistory::Open(File());
        EXPECT_EQ(opened.error, "");
        return std::move(opened.history);
    }

    // One value of the database as a text, read past the history's own code.
    std::string Query(const std::string& sql) const {
        // A second, read-only connection sees only what has been committed, so a value found here
        // was really stored and not merely held by the open history. Errors are not reported on
        // their own: SQL that cannot be prepared gives "(no row)", just like an empty result,
        // while an SQL NULL gives "NULL".
        sqlite3* db = nullptr;
        sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        std::string value = "(no row)";
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement and is gone once it is finalized, so it is copied
            // into the string first.
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        // The statement goes before the connection, because sqlite3_close refuses to close a
        // connection that still has one.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees a database left by
    // another.
    fs::path m_dir;
};

// Facts about an upload with fixed company, user, port and family, so that a test names only what
// it is about. `utc` is in seconds since 1970; small numbers such as 1000 and 2000 serve where
// only the order in time counts. The meter is not set here, and tests that need one assign it
// afterwards.
UploadFacts Facts(DeviceType model, std::int64_t utc, std::string note = "", bool complete = true) {
    UploadFacts facts;
    facts.model = model;
    facts.family = "text";
    facts.port = "/dev/ttyUSB0";
    facts.company = "ACME, Inc.";
    facts.user = "Jo";
    facts.note = std::move(note);
    facts.complete = complete;
    facts.when = std::chrono::sys_seconds(std::chrono::seconds(utc));
    return facts;
}

// Fills the texts by position, starting at the first wavelength, and leaves the rest as they were
// made: Texts({"High"}, {"-0.01dBm"}) sets position 0 alone. The lists may be of different
// lengths, but neither may be longer than the field it is copied into.
power::RecordTexts Texts(const std::vector<std::string>& power, const std::vector<std::string>& ref,
                         std::optional<std::string> mode = {}) {
    power::RecordTexts texts;
    for (std::size_t w = 0; w < power.size(); ++w) texts.power[w] = power[w];
    for (std::size_t w = 0; w < ref.size(); ++w) texts.ref[w] = ref[w];
    texts.mode = std::move(mode);
    return texts;
}

// Every cell the grid shows, row by row.
template <typename Table>
std::vector<std::string> Cells(const Table& table, int columns, int rows) {
    // Works for both power records and threshold tables, as both offer CellText(column, row). The
    // cell of a column and row lands at row * columns + column, so with 7 columns the second row
    // starts at index 7.
    std::vector<std::string> cells;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) cells.push_back(table.CellText(col, row));
    }
    return cells;
}

TEST_F(HistoryTest, NewDatabaseHasEveryTableTheIndexAndAWriteAheadLog) {
    // The returned history is a temporary and is closed at the end of this line, so the queries
    // below read what was left in the file. The write-ahead log is among that: SQLite records WAL
    // mode in the database file itself.
    ASSERT_TRUE(OpenOrFail());
    EXPECT_EQ(Query("PRAGMA user_version"), "5");
    EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
    // The inner SELECT sorts the names before they are joined, which gives the text a fixed order.
    // Names starting with "sqlite_" are SQLite's own and are left out; uploads_listing is the
    // index, the others are tables.
    EXPECT_EQ(Query("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema "
                    "WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "factor_values power_records threshold_rows threshold_values uploads "
              "uploads_listing write_changes writes");
}

TEST_F(HistoryTest, FolderIsMadeWhenMissing) {
    // Two folders are missing here, "data" and "tarvex" inside it, so making only the last one
    // would not be enough.
    const fs::path nested = m_dir / "data" / "tarvex" / "tarvex.sqlite";
    const Opened opened = UploadHistory::Open(nested);
    EXPECT_EQ(opened.error, "");
    EXPECT_TRUE(fs::is_regular_file(nested));
}

TEST_F(HistoryTest, FirstVersionDatabaseIsBroughtForwardWithItsUploads) {
    ASSERT_TRUE(MadeFrom("version1.sql"));
    // An empty script would also run without an error but leave version 0, so this makes sure the
    // fixture really was loaded before the upgrade is judged.
    ASSERT_EQ(Query("PRAGMA user_version"), "1");
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    EXPECT_EQ(Query("PRAGMA user_version"), "5");
    EXPECT_EQ(Query("SELECT name FROM sqlite_schema WHERE type = 'index' AND name = "
                    "'uploads_listing'"),
              "uploads_listing");

    const auto listed = history->List(std::nullopt);
    // A result converts to true when it holds a value; otherwise its error text explains the
    // failure.
    ASSERT_TRUE(listed) << listed.error;
    ASSERT_EQ(listed.value->size(), 2u);
    const KeptUpload& records = listed.value->at(1);  // the older
    EXPECT_EQ(records.id, 1);
    EXPECT_EQ(records.kind, UploadKind::PowerRecords);
    EXPECT_EQ(records.count, 2);
    EXPECT_EQ(records.readCount, std::nullopt);  // not known before version 3
    EXPECT_EQ(records.facts.meter, "");          // not known before version 4
    EXPECT_FALSE(records.facts.complete);
    EXPECT_EQ(records.facts.when.time_since_epoch().count(), 1709631000);
    EXPECT_EQ(records.facts.company, "ACME");
    EXPECT_EQ(records.facts.note, "Street 4");

    const auto stored = history->LoadPowerRecords(1);
    ASSERT_TRUE(stored) << stored.error;
    // The page is made for the model the upload came from, since the model decides the columns. An
    // RQ8A has 7: the record's number, then two for each of three wavelengths.
    power::PowerRecords page(DeviceType::RQ8A);
    RestorePowerRecords(*stored.value, page);
    EXPECT_EQ(page.RecordCount(), 2);
    // REF, Power per wavelength, as the fixture's rows hold them.
    EXPECT_EQ(Cells(page, 7, 2),
              (std::vector<std::string>{"1", "-10.00dBm", "-12.34dBm", "-21.00dBm", "-20.50dBm",
                                        "-", "LO", "2", "", "0.50 uw", "", "", "", ""}));

    const auto factors = history->LoadFactors(2);
    ASSERT_TRUE(factors) << factors.error;
    EXPECT_EQ(
        *factors.value,
        (StoredFactors{
            {"CW1310", "0.25"}, {"BU1310", "-0.10"}, {"CW1490", "0.00"}, {"CW1550", "1.05"}}));
    // Reading old rows is not enough: a new upload has to fit into the upgraded tables too, with
    // the facts that the first version did not know.
    EXPECT_TRUE(history->AddFactors(Facts(DeviceType::RQ8A, 1709700000), *factors.value));
}

// The database of the version before writes were kept: every upload keeps its number and data,
// deleting one still takes its data along, and a number is never given twice from then on.
TEST_F(HistoryTest, Version4DatabaseIsBroughtForwardWithEveryUploadAndItsData) {
    ASSERT_TRUE(MadeFrom("version4.sql"));
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    EXPECT_EQ(Query("PRAGMA user_version"), "5");
    EXPECT_EQ(Query("PRAGMA foreign_key_check"), "(no row)");
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");

    const auto listed = history->List(std::nullopt);
    ASSERT_TRUE(listed) << listed.error;
    std::vector<std::int64_t> ids;
    for (const KeptUpload& upload : *listed.value) ids.push_back(upload.id);
    // The newest comes first, so upload 1, the power records, stands at index 2 of the list.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 1}));
    const KeptUpload& records = listed.value->at(2);
    EXPECT_EQ(records.readCount, 1);
    EXPECT_EQ(records.facts.meter, "0403:6001:A50285BI");
    // Only an upload of the kind Write carries this part; for one brought forward from version 4
    // it stays empty.
    EXPECT_FALSE(records.write);
    const auto stored = history->LoadPowerRecords(1);
    ASSERT_TRUE(stored) << stored.error;
    ASSERT_EQ(stored.value->records.size(), 1u);
    EXPECT_EQ(stored.value->records[0].texts.power[0], "-12.34dBm");
    EXPECT_EQ(*history->LoadFactors(2).value, (StoredFactors{{"CW1310", "0.25"}}));
    const auto table = history->LoadThresholds(3);
    ASSERT_TRUE(table) << table.error;
    ASSERT_EQ(table.value->rows.size(), 2u);
    EXPECT_EQ(table.value->rows[1].name, "OLT");
    // The floats are compared exactly, which works because -21.5 has an exact binary form.
    EXPECT_EQ(table.value->rows[1].values, std::vector<float>{-21.5F});

    // The rebuilt table still takes an upload's data along when it goes.
    ASSERT_TRUE(history->Delete(3));
    // Zero is right for the whole table, because upload 3 was the only one here that holds
    // thresholds.
    EXPECT_EQ(Query("SELECT count(*) FROM threshold_rows"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM threshold_values"), "0");
    // 3 was the highest number; neither it nor a later deleted one comes back.
    const auto fourth = history->AddFactors(Facts(DeviceType::RQ8A, 1797239000), {{"CW1310", "0"}});
    ASSERT_TRUE(fourth) << fourth.error;
    // With 3 deleted, the highest number left is 2, and a plain SQLite rowid would hand out 3
    // again. Getting 4 shows that the highest number ever given is remembered across the upgrade;
    // deleting 4 and getting 5 shows the same for a number given afterwards.
    EXPECT_EQ(*fourth.value, 4);
    ASSERT_TRUE(history->Delete(4));
    const auto fifth = history->AddFactors(Facts(DeviceType::RQ8A, 1797239100), {{"CW1310", "0"}});
    ASSERT_TRUE(fifth) << fifth.error;
    EXPECT_EQ(*fifth.value, 5);
}

// Every kind of write, with every ending, comes back as it was kept: its change list (a value
// not known kept as not known), the meter's answers and what the read-back found.
TEST_F(HistoryTest, AWriteComesBackWithItsChangeListAndEnding) {
    // What goes into one write and how it has to be listed. `held` is empty where no read-back was
    // judged, which differs from false, where the meter was found to hold something else.
    struct Case {
        WriteTarget target;
        std::vector<WriteChange> changes;
        WriteEnding ending;
        std::string acknowledged;
        std::string readBack;
        std::optional<bool> held;
        bool whole;  // listed as complete
    };
    // The first two cases differ in their read-back: both ended Done, but only the one whose
    // values were held counts as whole. The last has no changes and no answers, so empty lists and
    // texts have to survive as well.
    const Case cases[] = {
        {WriteTarget::Thresholds,
         {{"No. 3 1310nm PASS", "-20.00", "-21.00"}, {"No. 3 Name", "\"Pon\"", "\"OLT-A\""}},
         WriteEnding::Done,
         "Written: No. 1-10.",
         "Holds every value sent.",
         true,
         true},
        // Acknowledged, but not kept: no whole write.
        {WriteTarget::Thresholds,
         {{"No. 3 1310nm PASS", "-20.00", "-21.00"}},
         WriteEnding::Done,
         "Written: No. 1-10.",
         "Holds otherwise:\nNo. 3 1310nm PASS: sent -21.00, meter -20.00",
         false,
         false},
        {WriteTarget::Thresholds,
         {{"No. 1 1310nm PASS", std::nullopt, "-9.00"}},
         WriteEnding::Refused,
         "Written: No. 2-10. Refused by the meter: No. 1.",
         "",
         {},
         false},
        {WriteTarget::Thresholds,
         {{"No. 1 1310nm PASS", std::nullopt, "-9.00"}},
         WriteEnding::Stopped,
         "Written: No. 1-3. Not written: No. 4-10.",
         "",
         {},
         false},
        {WriteTarget::Factors,
         {{"1310nm CW", "0.25", "0.30 dB"}},
         WriteEnding::Unplugged,
         "Sent without an answer (the meter may hold it): 1310nm CW.",
         "",
         {},
         false},
        {WriteTarget::FactorReset,
         {{"1310nm CW", std::nullopt, "factory value"}},
         WriteEnding::Done,
         "The meter took the reset.",
         "Holds 1310nm CW 0.00 dB.",
         true,
         true},
        {WriteTarget::Factors, {}, WriteEnding::NoAnswer, "", "", {}, false},
    };
    // One history takes the cases in turn, so each write is also found among the ones kept before
    // it.
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    for (const Case& c : cases) {
        // WriteAbout sets up the report from the target and its changes; the ending and the
        // meter's answers are added here, as they are known only once a write is over.
        WriteReport write = WriteAbout(c.target, c.changes);
        write.ending = c.ending;
        write.acknowledged = c.acknowledged;
        write.readBack = c.readBack;
        write.heldAsSent = c.held;
        // The facts say "not complete" for each case on purpose. Two of the cases must still be
        // listed as complete, which shows that AddWrite works this out from the ending and the
        // read-back and does not take it from the facts.
        UploadFacts facts = Facts(DeviceType::RQ8A, 1797238800, "profile A", false);
        facts.meter = "0403:6001:A50285BI";
        const auto id = history->AddWrite(facts, write);
        ASSERT_TRUE(id) << id.error;
        const auto found = history->Find(*id.value);
        ASSERT_TRUE(found) << found.error;
        EXPECT_EQ(found.value->kind, UploadKind::Write);
        // A write's count is its number of changes, so the case without changes is listed with 0.
        EXPECT_EQ(found.value->count, static_cast<int>(c.changes.size()));
        EXPECT_EQ(found.value->facts.complete, c.whole);
        EXPECT_EQ(found.value->facts.note, "profile A");
        EXPECT_EQ(found.value->facts.meter, "0403:6001:A50285BI");
        ASSERT_TRUE(found.value->write);
        EXPECT_EQ(found.value->write->target, c.target);
        EXPECT_EQ(found.value->write->ending, c.ending);
        EXPECT_EQ(found.value->write->heldAsSent, c.held);
        const auto loaded = history->LoadWrite(*id.value);
        ASSERT_TRUE(loaded) << loaded.error;
        // Compares the whole report at once, which also covers the order of the changes and the
        // old values that are not known.
        EXPECT_EQ(*loaded.value, write);
        // An empty read-back is kept as NULL and not as an empty text. SQLite gives the result of
        // IS NULL as 1 or 0.
        EXPECT_EQ(Query("SELECT read_back IS NULL FROM writes WHERE upload_id = " +
                        std::to_string(*id.value)),
                  c.readBack.empty() ? "1" : "0");
    }
    // A write is no upload to load as one, nor an upload a write.
    const auto table = history->AddFactors(Facts(DeviceType::RQ8A, 1000), {{"CW1310", "0.25"}});
    // Number 1 is the first write kept by the loop, so loading it as thresholds has to fail.
    EXPECT_FALSE(history->LoadThresholds(1));
    EXPECT_EQ(history->LoadWrite(*table.value).error,
              "kept upload " + std::to_string(*table.value) + " holds factors, not set");
}

TEST_F(HistoryTest, WritesAreListedBesideUploadsAndDeletedWithTheirChanges) {
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    threshold::ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();
    // The upload is dated 1000 and the write 2000, so the listing has to put the write first.
    const auto upload = history->AddThresholds(Facts(DeviceType::RQ8A, 1000), StoreThresholds(table));
    // The empty braces stand for an old value that is not known.
    WriteReport write = WriteAbout(WriteTarget::Thresholds, {{"No. 1 Name", {}, "\"A\""},
                                                             {"No. 2 Name", {}, "\"B\""}});
    const auto set = history->AddWrite(Facts(DeviceType::RQ8A, 2000), write);
    ASSERT_TRUE(upload && set);
    // With no kind given, the listing mixes writes and uploads; the filter for UploadKind::Write
    // below then has to leave the threshold upload out.
    const auto every = history->List(std::nullopt, DeviceType::RQ8A);
    ASSERT_TRUE(every);
    ASSERT_EQ(every.value->size(), 2u);
    EXPECT_EQ(every.value->at(0).id, *set.value);  // the newer
    const auto writes = history->List(UploadKind::Write);
    ASSERT_TRUE(writes);
    ASSERT_EQ(writes.value->size(), 1u);
    EXPECT_EQ(writes.value->at(0).id, *set.value);
    EXPECT_EQ(CountText(writes.value->at(0)), "2");

    ASSERT_TRUE(history->Delete(*set.value));
    // The write's own row and its change rows lie in two tables, and both have to be empty after
    // the one Delete. The upload beside it has to stay loadable.
    EXPECT_EQ(Query("SELECT count(*) FROM writes"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM write_changes"), "0");
    EXPECT_FALSE(history->LoadWrite(*set.value));
    EXPECT_TRUE(history->LoadThresholds(*upload.value));
}

TEST_F(HistoryTest, PowerRecordsComeBackWithEveryTextAndTheSameFile) {
    struct Case {
        DeviceType type;
        std::vector<std::pair<int, power::RecordTexts>> records;
        int count;
    };
    // The models differ in how many wavelengths they fill (3, 6 and 5), and only the RQ7A records
    // carry a mode. The last case stores just record 2 of 3, so the gaps before it must stay gaps,
    // and its quotes and comma have to pass through both the database and the CSV text.
    const Case cases[] = {
        {DeviceType::RQ7A,
         {{0, Texts({"-12.34dBm", "HI", "-"}, {"-10.00dBm", "", "-5.00dBm"}, "CW")},
          {1, Texts({"0.50 uw", "-", "-"}, {"", "", ""}, "Burst")}},
         2},
        {DeviceType::RV7B,
         {{0, Texts({"-1.00dBm", "-2.00dBm", "-3.00dBm", "-4.00dBm", "-5.00dBm", "-6.00dBm"},
                    {"-10.00 db", "", "", "", "", "LOW"})},
          // Read in an earlier upload beyond this one's count: it still shows.
          {4, Texts({"High"}, {"-0.01dBm"})}},
         1},
        {DeviceType::RQ8C,
         {{2,
           Texts({"-7.77dBm", "Low", "", "", "-9.99dBm"}, {"\"quoted\", comma", "", "", "", ""})}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModelName(c.type));
        power::PowerRecords uploaded(c.type, 6);
        uploaded.Clear();
        // The count is set apart from the stored records, because the two need not agree: the RV7B
        // case counts 1 record but also holds one at index 4.
        uploaded.SetRecordCount(c.count);
        for (const auto& [record, texts] : c.records) uploaded.Store(record, texts);

        // Opened anew for each case on the same file. The history of the round before has been
        // closed by then, and its uploads are still in the database.
        auto history = OpenOrFail();
        ASSERT_TRUE(history);
        const auto id =
            history->AddPowerRecords(Facts(c.type, 1709640000), StorePowerRecords(uploaded));
        ASSERT_TRUE(id) << id.error;
        const auto stored = history->LoadPowerRecords(*id.value);
        ASSERT_TRUE(stored) << stored.error;
        power::PowerRecords reopened(c.type, 6);
        // No case stores anything at index 5, so this leftover shows up in the comparison of six
        // rows unless RestorePowerRecords clears the page first.
        reopened.Store(5, Texts({"left over"}, {"from before"}));
        RestorePowerRecords(*stored.value, reopened);

        EXPECT_EQ(reopened.RecordCount(), c.count);
        EXPECT_EQ(Cells(reopened, uploaded.ColumnCount(), 6),
                  Cells(uploaded, uploaded.ColumnCount(), 6));
        // The exported text is compared too, as it is what a user saves from a reopened upload.
        EXPECT_EQ(power::PowerCsv(reopened, "ACME", "Jo", "n"),
                  power::PowerCsv(uploaded, "ACME", "Jo", "n"));
    }
}

// What an upload read is kept with it: records read of the meter's count, rows read of ten.
TEST_F(HistoryTest, AnUploadThatEndedEarlyIsListedWithWhatItRead) {
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    power::PowerRecords whole(DeviceType::RQ8A, 20);
    // The meter's count is 12 though only record 0 has texts; the listing goes by the count and
    // not by the stored rows.
    whole.SetRecordCount(12);
    whole.Store(0, Texts({"-1.00dBm"}, {""}));
    // The copy keeps the count of 12 and is then marked as having read 2, which gives "2 of 12".
    power::PowerRecords cut = whole;
    cut.SetRecordsRead(2);
    threshold::ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();

    // Each case holds the result of an add that has already run. The entries of a braced list are
    // evaluated from first to last, so the uploads are made in the order written.
    struct Case {
        const char* what;
        Result<std::int64_t> id;
        std::string countText;
    };
    const Case cases[] = {
        {"records whole",
         history->AddPowerRecords(Facts(DeviceType::RQ8A, 1), StorePowerRecords(whole)), "12"},
        {"records cut",
         history->AddPowerRecords(Facts(DeviceType::RQ8A, 2, "", false), StorePowerRecords(cut)),
         "2 of 12"},
        {"rows cut",
         history->AddThresholds(Facts(DeviceType::RQ8A, 3, "", false), StoreThresholds(table, 4)),
         "4 of 10"},
        {"factors", history->AddFactors(Facts(DeviceType::RQ8A, 4), {{"CW1310", "0.25"}}), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.id) << c.id.error;
        const auto found = history->Find(*c.id.value);
        ASSERT_TRUE(found) << found.error;
        EXPECT_EQ(CountText(*found.value), c.countText);
    }
    // Picks the cut records by their place in the list, so the index has to follow if a case is
    // put before them.
    const auto stored = history->LoadPowerRecords(*cases[1].id.value);
    ASSERT_TRUE(stored) << stored.error;
    power::PowerRecords reopened(DeviceType::RQ8A, 20);
    RestorePowerRecords(*stored.value, reopened);
    // Both numbers come back, so a reopened upload can still say that it read 2 of 12.
    EXPECT_EQ(reopened.RecordCount(), 12);
    EXPECT_EQ(reopened.RecordsRead(), 2);
}

TEST_F(HistoryTest, ThresholdTableComesBackWithItsNameBytesValuesAndOrder) {
    threshold::ThresholdTable uploaded(DeviceType::RQ8C);
    uploaded.InitRows();
    uploaded.SetNameFromMeter(0, "Caf\xE9 \x01\xFF");  // 8-bit meter text, not UTF-8
    uploaded.SetNameFromMeter(9, "fifteen bytes!!");
    uploaded.SetValue(0, 0, -8.0f);
    uploaded.SetValue(0, 1, -12.5f);
    uploaded.SetValue(0, 2, -30.25f);
    uploaded.SetValue(3, 4, -std::numeric_limits<float>::infinity());  // blank, as linear 0
    uploaded.SetValue(3, 5, 0.1f);
    uploaded.SetValue(3, 14, -40.0f);  // last value of the row
    uploaded.SetValue(5, 3, -20.0f);   // Pass below Warn: the group is out of order
    uploaded.SetValue(5, 4, -10.0f);
    uploaded.SetValue(5, 5, -30.0f);
    // Judges the order after the last value is set, for the table as uploaded. The reopened table
    // gets no such call in this test, so RestoreThresholds has to bring the order marks back
    // itself.
    uploaded.CheckOrder();

    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    const auto id =
        history->AddThresholds(Facts(DeviceType::RQ8C, 1709640000), StoreThresholds(uploaded));
    ASSERT_TRUE(id) << id.error;
    // The count is that of the table's rows, 10, even though only some of them were changed here.
    EXPECT_EQ(Query("SELECT item_count FROM uploads"), "10");
    const auto stored = history->LoadThresholds(*id.value);
    ASSERT_TRUE(stored) << stored.error;
    threshold::ThresholdTable reopened(DeviceType::RQ8C);
    RestoreThresholds(*stored.value, reopened);

    EXPECT_EQ(reopened.Name(0), "Caf\xE9 \x01\xFF");
    EXPECT_EQ(reopened.Name(9), "fifteen bytes!!");
    // Row 1 was never named in this test, so "Pon" is the name InitRows gave it. The reopened
    // table is not initialised here, so the name has to come from the database.
    EXPECT_EQ(reopened.Name(1), "Pon");
    // Value 0 shows in column 2, so a value's column is its index plus 2: values 4 and 5 of row 3
    // are columns 6 and 7. Minus infinity has to survive storage to show as the blank " ".
    EXPECT_EQ(reopened.CellText(2, 0), "-8.00");
    EXPECT_EQ(reopened.CellText(6, 3), " ");
    EXPECT_EQ(reopened.CellText(7, 3), "0.10");
    // Values come in groups of three, so values 3 to 5 of row 5 are its group 1: -20, -10, -30
    // rises in the middle and is out of order. Group 0 of row 0 falls steadily from -8 over -12.5
    // to -30.25 and is in order.
    EXPECT_FALSE(reopened.OrderOk(5, 1));
    EXPECT_TRUE(reopened.OrderOk(0, 0));
    const int columns = reopened.Shape().columnCount;
    EXPECT_EQ(Cells(reopened, columns, threshold::kRowCount),
              Cells(uploaded, columns, threshold::kRowCount));
    EXPECT_EQ(threshold::ThresholdCsv(reopened, "ACME", "Jo", "n"),
              threshold::ThresholdCsv(uploaded, "ACME", "Jo", "n"));
}

TEST_F(HistoryTest, FactorsComeBackInOrderAsRead) {
    // The lambda stands in for reading the page's edit fields: an even id gives "0.25", an odd one
    // an empty text. The list has to hold four factors whichever ids the model uses, so an empty
    // field may not drop out.
    const StoredFactors read = StoreFactors(adjust::FactorsOf(DeviceType::RQ8A), [](int editId) {
        return editId % 2 == 0 ? "0.25" : std::string();
    });
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].key, "CW1310");
    EXPECT_EQ(read[3].key, "CW1550");
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    const auto id = history->AddFactors(Facts(DeviceType::RQ8A, 1709640000), read);
    ASSERT_TRUE(id) << id.error;
    const auto loaded = history->LoadFactors(*id.value);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(*loaded.value, read);
}

// Two meters of one model are told apart by their identity ("b" and "e" came from the second).
TEST_F(HistoryTest, ListingIsNewestFirstAndFiltersKindModelAndMeter) {
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    // Uploads without records are enough, since only the listing is tested.
    const StoredPowerRecords none;
    const auto fromMeter = [](UploadFacts facts, const char* meter) {
        facts.meter = meter;
        return facts;
    };
    const char* first = "0403:6001:A50285BI";
    const char* second = "0403:6001@1-2.3";
    // Added out of time order; two at the same second keep the order they were added in.
    const auto a = history->AddPowerRecords(fromMeter(Facts(DeviceType::RQ8A, 2000, "a"), first), none);
    const auto b = history->AddPowerRecords(
        fromMeter(Facts(DeviceType::RQ8A, 1000, "b", false), second), none);
    const auto c = history->AddPowerRecords(Facts(DeviceType::RQ8C, 3000, "c"), none);
    const auto d = history->AddPowerRecords(fromMeter(Facts(DeviceType::RQ8A, 2000, "d"), first), none);
    const auto e = history->AddFactors(fromMeter(Facts(DeviceType::RQ8A, 4000, "e"), second), {});
    // Joins the notes of the listed uploads into one string, so a single comparison checks both
    // which uploads are listed and in what order. A filter left as nullopt lets everything
    // through.
    const auto notes = [&](std::optional<UploadKind> kind, std::optional<DeviceType> model,
                           std::optional<std::string> meter = std::nullopt) {
        const auto uploads = history->List(kind, model, meter);
        std::string listed;
        for (const KeptUpload& upload : *uploads.value) listed += upload.facts.note;
        return listed;
    };
    // a and d share the second 2000, and d, added later, is listed before a; b is the oldest and
    // comes last though it was added second.
    EXPECT_EQ(notes(UploadKind::PowerRecords, DeviceType::RQ8A), "dab");
    EXPECT_EQ(notes(UploadKind::PowerRecords, std::nullopt), "cdab");
    EXPECT_EQ(notes(std::nullopt, DeviceType::RQ8A), "edab");
    EXPECT_EQ(notes(std::nullopt, std::nullopt), "ecdab");
    EXPECT_EQ(notes(UploadKind::Thresholds, std::nullopt), "");
    // c was kept without a meter, so it appears under neither identity.
    EXPECT_EQ(notes(std::nullopt, std::nullopt, first), "da");
    EXPECT_EQ(notes(std::nullopt, DeviceType::RQ8A, second), "eb");
    EXPECT_EQ(notes(UploadKind::PowerRecords, DeviceType::RQ8A, second), "b");
    // A meter that is not known gives an empty list and not an error.
    EXPECT_EQ(notes(std::nullopt, std::nullopt, "none"), "");
    EXPECT_EQ(history->Find(*e.value).value->facts.meter, second);

    const auto found = history->Find(*b.value);
    ASSERT_TRUE(found) << found.error;
    EXPECT_FALSE(found.value->facts.complete);
    EXPECT_EQ(found.value->facts.company, "ACME, Inc.");
    EXPECT_EQ(found.value->facts.user, "Jo");
    EXPECT_EQ(found.value->facts.port, "/dev/ttyUSB0");
    EXPECT_EQ(found.value->facts.family, "text");
    EXPECT_TRUE(history->Find(*a.value).value->facts.complete);
    EXPECT_TRUE(c && d && e);
}

TEST_F(HistoryTest, DeleteTakesTheUploadAndAllItsData) {
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    threshold::ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();
    const auto kept = history->AddThresholds(Facts(DeviceType::RQ8A, 1000), StoreThresholds(table));
    const auto gone = history->AddThresholds(Facts(DeviceType::RQ8A, 2000), StoreThresholds(table));
    ASSERT_TRUE(kept && gone);
    EXPECT_EQ(Query("SELECT count(*) FROM threshold_values"), "180");  // 2 × 10 rows × 9 values

    const auto deleted = history->Delete(*gone.value);
    // Delete answers with the number it removed.
    EXPECT_EQ(deleted.value, gone.value);
    EXPECT_EQ(Query("SELECT count(*) FROM threshold_rows"), "10");
    EXPECT_EQ(Query("SELECT count(*) FROM threshold_values"), "90");
    // Deleting the same upload again is an error that names the number, so a caller can tell it
    // from a deletion that did something.
    EXPECT_EQ(history->Delete(*gone.value).error,
              "there is no kept upload " + std::to_string(*gone.value));
    EXPECT_FALSE(history->LoadThresholds(*gone.value));
    EXPECT_TRUE(history->LoadThresholds(*kept.value));
}

TEST_F(HistoryTest, LoadingAsAnotherKindIsRefused) {
    auto history = OpenOrFail();
    ASSERT_TRUE(history);
    const auto id = history->AddFactors(Facts(DeviceType::RQ8A, 1000), {{"CW1310", "0.25"}});
    ASSERT_TRUE(id);
    const auto asRecords = history->LoadPowerRecords(*id.value);
    EXPECT_FALSE(asRecords);
    // The message names first what the upload holds and then what was asked for.
    EXPECT_EQ(asRecords.error,
              "kept upload " + std::to_string(*id.value) + " holds factors, not records");
    EXPECT_FALSE(history->LoadThresholds(*id.value));
}

// Files that cannot hold the history: refused with the reason, and left exactly as they were.
TEST_F(HistoryTest, UnusableDatabaseFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string contents;
        std::string reason;
    };
    // Taken from the schema, so this stays one version ahead when the tables change again.
    const std::string newerVersion = std::to_string(schema::CurrentVersion() + 1);
    std::string newer;
    {
        ASSERT_TRUE(OpenOrFail());
        sqlite3* db = nullptr;
        sqlite3_open(File().c_str(), &db);
        // Leaving WAL mode moves the log's contents into the main file and removes the extra
        // files, so the bytes read below are a whole database. It comes first, so the raised
        // version is written to that file too.
        const std::string makeNewer =
            "PRAGMA journal_mode = DELETE; PRAGMA user_version = " + newerVersion;
        sqlite3_exec(db, makeNewer.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        newer = ReadAll(File());
        // The file is removed again, as the same path serves for making the next contents and for
        // the cases themselves.
        fs::remove(File());
    }
    // Another program's SQLite files: one without a version, one with a version of its own.
    const auto foreignFile = [this](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(File().c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::string bytes = ReadAll(File());
        fs::remove(File());
        return bytes;
    };
    const std::string foreign = foreignFile("CREATE TABLE notes (body TEXT)");
    // This one has a table named like one of Tarvex's and a version within its range, so neither
    // the version nor a single table name may be enough to accept a file.
    const std::string foreignVersioned =
        foreignFile("CREATE TABLE uploads (x); PRAGMA user_version = 2");
    // Long enough to fill the 100-byte header that SQLite checks, so the file is judged by its
    // contents. An empty file would not do, as SQLite takes one for a new database.
    std::string text(4096, 'x');
    const Case cases[] = {
        {"foreign", foreign, "it holds another program's data, not a Tarvex history"},
        {"foreign with a version", foreignVersioned,
         "it holds another program's data, not a Tarvex history"},
        {"text", text, " is not a database"},
        {"newer", newer, "made by a newer Tarvex (tables of version " + newerVersion + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary and is closed at the end of this line, so the bytes are in the
        // file before Open reads it.
        std::ofstream(File(), std::ios::binary) << c.contents;
        const Opened opened = UploadHistory::Open(File());
        EXPECT_FALSE(opened.history);
        EXPECT_NE(opened.error.find(c.reason), std::string::npos) << opened.error;
        // Comparing the bytes shows that not even the version or the journal mode was changed
        // before the refusal.
        EXPECT_EQ(ReadAll(File()), c.contents);
        // One entry in the folder means that no log, shared-memory file or copy was left beside
        // the database.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
        fs::remove(File());
    }
}

// A read-only file and a folder that cannot be written, as any user meets them. Each runs in a
// child process that has given up root's override.
TEST_F(HistoryTest, ReadOnlyPlacesAreRefused) {
    ASSERT_TRUE(OpenOrFail());
    // Without a perm option the rights are replaced, not added to, so reading by the owner is all
    // that remains.
    fs::permissions(File(), fs::perms::owner_read);
    // The child tells its result by its exit code, 0 when the open was refused and 1 when it
    // worked, and the reason by its error output, which has to match the pattern. What it gives up
    // stays in the child, so the test process keeps its own rights.
    EXPECT_EXIT(
        {
            test::GiveUpFileOverride();
            const Opened opened = UploadHistory::Open(File());
            std::fprintf(stderr, "%s", opened.error.c_str());
            std::exit(opened.history ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "tarvex.sqlite is read-only");

    const fs::path locked = m_dir / "locked";
    fs::create_directory(locked);
    // The folder can be listed and entered, but nothing can be made in it. The path asked for lies
    // one folder deeper, so making that folder is the step that fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EXIT(
        {
            test::GiveUpFileOverride();
            const Opened opened = UploadHistory::Open(locked / "tarvex" / "tarvex.sqlite");
            std::fprintf(stderr, "%s", opened.error.c_str());
            std::exit(opened.history ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "the folder .*/locked/tarvex cannot be made");
    // The refused open must not leave anything half made. The destructor counts on this too, as
    // the locked folder has to be empty to be removed.
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(HistoryTest, DataFolderFollowsTheEnvironment) {
    // A null pointer means that the variable is not set, and "" that it is set but empty.
    struct Case {
        const char* dataDir;
        const char* xdgDataHome;
        const char* home;
        const char* path;
    };
    // The program's own variable wins and is used as it is, while the other two get a "tarvex"
    // folder added. The third case shows that an empty variable counts as not set. With nothing to
    // go by, the path is empty.
    const Case cases[] = {
        {"/t/own", "/t/xdg", "/t/home", "/t/own/tarvex.sqlite"},
        {nullptr, "/t/xdg", "/t/home", "/t/xdg/tarvex/tarvex.sqlite"},
        {"", "", "/t/home", "/t/home/.local/share/tarvex/tarvex.sqlite"},
        {nullptr, nullptr, nullptr, ""},
    };
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    // Copied into a string, because the pointer from getenv may no longer hold once the variable
    // is changed.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        set("TARVEX_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdgDataHome);
        set("HOME", c.home);
        EXPECT_EQ(DefaultDatabasePath().string(), c.path);
    }
    unsetenv("TARVEX_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    // The empty path is what DefaultDatabasePath gives when nothing is set, and Open turns it into
    // a reason a user can read.
    EXPECT_EQ(UploadHistory::Open(fs::path()).error, "no data folder is known (HOME is not set)");
}

// Writers of their own, each with its own connection, adding at once: every upload is kept.
TEST_F(HistoryTest, ConcurrentWritersLoseNoUpload) {
    // Makes the tables and closes again before the threads start, so they compete only over adding
    // uploads and not over creating the database.
    ASSERT_TRUE(OpenOrFail());
    constexpr int kWriters = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> writers;
    // Shared by the threads, hence atomic. They only count what went wrong, and the test judges
    // the number after they have ended.
    std::atomic<int> failures = 0;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w, &failures] {
            const Opened opened = UploadHistory::Open(File());
            if (!opened.history) {
                ++failures;
                return;
            }
            StoredPowerRecords records;
            records.recordCount = 1;
            records.records.push_back({0, Texts({"-1.00dBm"}, {""})});
            for (int i = 0; i < kEach; ++i) {
                // Writer and round make the note unique, as in "3/24", so a lost or doubled upload
                // shows in the count of distinct notes: 4 writers with 25 each give 100.
                const std::string note = std::to_string(w) + "/" + std::to_string(i);
                // A writer that finds the database locked by another has to wait for its turn
                // inside this call, since an error here counts as a failure.
                if (!opened.history->AddPowerRecords(Facts(DeviceType::RQ8A, i, note), records)) {
                    ++failures;
                }
            }
        });
    }
    // All writers have to end before the counter and the tables are read; destroying a thread that
    // was not joined would also end the program.
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Query("SELECT count(DISTINCT note) FROM uploads"), "100");
    // Each upload carries one record, so 100 rows show that no upload was kept without its data.
    EXPECT_EQ(Query("SELECT count(*) FROM power_records"), "100");
}

TEST(TimeText, ShowsTheLocalDateAndTimeAndUtc) {
    // The C library reads TZ anew when tzset is called. The machine needs the data of this zone,
    // or the local times come out as UTC.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2024-03-05 09:30:00 UTC is 10:30 in Berlin (winter time), 2024-07-01 12:00:00 is 14:00.
    EXPECT_EQ(LocalTimeText(std::chrono::sys_seconds(std::chrono::seconds(1709631000))),
              "2024-03-05 10:30:00");
    EXPECT_EQ(LocalTimeText(std::chrono::sys_seconds(std::chrono::seconds(1719835200))),
              "2024-07-01 14:00:00");
    EXPECT_EQ(UtcTimeText(std::chrono::sys_seconds(std::chrono::seconds(1709631000))),
              "2024-03-05T09:30:00Z");
    // Back to the machine's own zone, so tests that run later in this process are not left in
    // Berlin time.
    unsetenv("TZ");
    tzset();
}

}  // namespace

// How a kept write's state reads, and when it counts as whole: a read-back that found the meter
// holding something else is said, and no write is whole unless it ended done.
TEST(WriteState, SaysTheEndingAndAReadBackThatFoundOtherwise) {
    struct Case {
        WriteEnding ending;
        std::optional<bool> held;
        const char* text;
        bool whole;
    };
    // A write that ended Done without a read-back counts as whole, as nothing speaks against it.
    // The refused one has held = true and still is not whole: the ending decides first, and the
    // read-back can only take away from Done.
    const Case cases[] = {
        {WriteEnding::Done, true, "done", true},
        {WriteEnding::Done, std::nullopt, "done", true},
        {WriteEnding::Done, false, "done, read back otherwise", false},
        {WriteEnding::Refused, true, "refused", false},
        {WriteEnding::Stopped, std::nullopt, "stopped", false},
        {WriteEnding::NoAnswer, std::nullopt, "no answer", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteStateText(c.ending, c.held), c.text);
        EXPECT_EQ(WriteWhole(c.ending, c.held), c.whole) << c.text;
    }
}
