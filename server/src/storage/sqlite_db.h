// The SQLite engine: a database file in WAL mode with full synchronous commits.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "storage/database.h"

namespace voxserver {

// Opens (creating when absent) the database at path with foreign keys on, a busy timeout of
// busyWait and the schema brought up to date. nullptr on failure, with an error that says why in
// an operator's words (read-only, locked, missing folder).
std::unique_ptr<Database> OpenSqlite(const std::string& path, std::string& error,
                                     std::chrono::milliseconds busyWait = std::chrono::seconds(10));
// A connection that only reads a database OpenSqlite has prepared.
std::unique_ptr<Database> OpenSqliteForReading(const std::string& path, std::string& error);

} // namespace voxserver
