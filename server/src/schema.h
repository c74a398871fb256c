// The database schema and its migrations; PRAGMA user_version holds the version reached.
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
