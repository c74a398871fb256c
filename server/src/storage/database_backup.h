// A consistent copy of a live SQLite database, taken while the server writes to it (SQLite's
// online backup, one snapshot of every page), and its way back into a new database file. Both
// write only new files, made 0600 since they hold voters' details.
#pragma once
#include <cstdint>
#include <string>

namespace voxserver {

// What a PostgreSQL database is backed up with: its own tools, on a snapshot of their own.
inline constexpr char PostgresBackupAdvice[] =
    "a PostgreSQL database is backed up with pg_dump: pg_dump --format=custom --file FILE 'URL' "
    "(restored with pg_restore --dbname 'URL' FILE into a new database)";

struct BackupReport {
    int64_t pages = 0;
    int64_t votes = 0; // votes in the copy
};

// Copies the SQLite database at from into to, a file that must not exist; the copy is checked
// (integrity_check) before it counts. On failure nothing is left at to.
bool BackupDatabase(const std::string& from, const std::string& to, BackupReport& report,
                    std::string& error);
// Makes to, a database file that must not exist (nor its -wal or -shm), from the backup from,
// which must be a whole SQLite database of this server.
bool RestoreDatabase(const std::string& from, const std::string& to, BackupReport& report,
                     std::string& error);

} // namespace voxserver
