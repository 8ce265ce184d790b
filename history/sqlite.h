#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The little of SQLite the history needs: a connection and prepared statements with bound
// parameters. Failures are return values with SQLite's own reason.
namespace tarvex::history::sql {

class Statement;

class Database {
  public:
    // Opens `file` for reading and writing, creating it when missing; nothing and `error` set
    // when it cannot be opened.
    static std::optional<Database> Open(const std::filesystem::path& file, std::string& error);

    Database(Database&& other) noexcept;
    Database& operator=(Database&&) = delete;
    ~Database();

    // Runs `sql` (one or more statements without parameters); false with Error() on failure.
    bool Execute(std::string_view sql);
    // SQLite's reason for the last failure and its primary code.
    std::string Error() const;
    int ErrorCode() const;
    bool ReadOnly() const;
    // How long a statement waits for another connection's write to end before it fails.
    void SetBusyTimeout(int milliseconds);
    std::int64_t LastInsertId() const;
    int Changes() const;

    sqlite3* Handle() const { return m_db; }

  private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

class Statement {
  public:
    // Prepares `sql`; Valid() is false when SQLite refused it (the database says why).
    Statement(const Database& db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool Valid() const { return m_stmt != nullptr; }

    // Parameters count from 1; a string binds as text, Blob as a blob of its bytes, nothing as
    // NULL.
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void Bind(int index, std::string_view text);
    void Bind(int index, const std::optional<std::string>& text);
    void BindBlob(int index, std::string_view bytes);

    enum class Step { Row, Done, Failed };
    Step Next();
    // Runs a statement that returns no rows to its end; true when it did.
    bool Run() { return Next() == Step::Done; }
    // Clears the bindings' use so the statement can run again with new ones.
    void Reset();

    // Columns count from 0.
    bool IsNull(int column) const;
    std::int64_t Integer(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;  // a blob's bytes as they are

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace tarvex::history::sql
