// The database schema and its migrations, in the dialect of each engine; the version reached is
// PRAGMA user_version in SQLite and the table schema_version in PostgreSQL.
#pragma once
#include <string>

namespace voxserver {

class Database;

// The schema version this program writes.
int SchemaVersion();
// Applies every migration above the database's version, all in one transaction. Refuses a
// database written by a newer program (its version is above SchemaVersion()).
bool MigrateSchema(Database& db, std::string& error);

} // namespace voxserver
