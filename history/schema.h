#pragma once

#include <span>
#include <string>

#include "history/sqlite.h"

// The history's tables, version by version. A database carries its version in PRAGMA
// user_version; opening one runs the steps it has not had yet, together in one transaction, so
// any older database is brought forward whole and none is ever changed backwards.
namespace tarvex::history::schema {

// Step i makes version i + 1 out of version i.
std::span<const char* const> Steps();
int CurrentVersion();

// Brings `db` to the current version; the reason when it cannot (a newer program's database, a
// file that is not a database, a step that failed). Leaves foreign keys off: the caller turns
// them on afterwards.
std::string Migrate(sql::Database& db);

}  // namespace tarvex::history::schema
