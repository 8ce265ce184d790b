/*
 * Owns a SQLite connection and the prepared statements that run on it, turning result codes into
 * return values. A Statement is prepared on a Database, bound, stepped with Next, read column by
 * column, and Reset before another run. The reason for a failure stays on the connection, so it
 * has to be read before the next call there replaces it. Statements must be destroyed before their
 * Database, because sqlite3_close refuses to close a connection that still has one.
 */
#include "history/sqlite.h"

#include <sqlite3.h>

namespace tarvex::history::sql {

std::optional<Database> Database::Open(const std::filesystem::path& file, std::string& error) {
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open still leaves a handle unless memory ran out, and that handle has to be
        // closed too. The message is copied first, since closing frees it.
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

// The moved-from object holds null, which sqlite3_close ignores, so the connection is closed once.
Database::Database(Database&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }

Database::~Database() { sqlite3_close(m_db); }

bool Database::Execute(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    return sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Database::Error() const { return sqlite3_errmsg(m_db); }

// With extended codes switched on in Open, the low byte is the primary code: 1032 & 0xFF gives 8,
// SQLITE_READONLY.
int Database::ErrorCode() const { return sqlite3_errcode(m_db) & 0xFF; }

bool Database::ReadOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

void Database::SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(m_db, milliseconds); }

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::Changes() const { return sqlite3_changes(m_db); }

Statement::Statement(const Database& db, std::string_view sql) {
    if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::Bind(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }

void Statement::Bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

void Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // statement runs.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::Bind(int index, const std::optional<std::string>& text) {
    if (text) {
        Bind(index, std::string_view(*text));
    } else {
        sqlite3_bind_null(m_stmt, index);
    }
}

void Statement::BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

Statement::Step Statement::Next() {
    switch (sqlite3_step(m_stmt)) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            return Step::Failed;
    }
}

void Statement::Reset() {
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old bindings; clearing makes them NULL, so no value carries over
    // into the next row.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

double Statement::Real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string Statement::Text(int column) const {
    // The blob call first: asking for the size after it keeps a blob's bytes as they are.
    const void* bytes = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

}  // namespace tarvex::history::sql
