// The SQLite engine: a database file in WAL mode with full synchronous commits.
#pragma once
#include <memory>
#include <string>

#include "database.h"

namespace voxserver {

// Opens (creating when absent) the database at path with foreign keys on, a busy timeout and
// the schema brought up to date. nullptr on failure.
std::unique_ptr<Database> OpenSqlite(const std::string& path, std::string& error);
// A connection that only reads a database OpenSqlite has prepared.
std::unique_ptr<Database> OpenSqliteForReading(const std::string& path, std::string& error);

} // namespace voxserver
