#include "storage/database_backup.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "base/private_file.h"
#include "storage/database.h"

namespace voxserver {
namespace {

// How long a copy waits for a lock before it gives up (a snapshot needs none in WAL mode; a
// database in recovery or in rollback mode may hold one for a moment).
constexpr std::chrono::seconds LockPatience{30};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool Open(const std::string& path, int flags, Connection& connection, std::string& error) {
    int rc = sqlite3_open_v2(path.c_str(), &connection.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " +
                (connection.db ? sqlite3_errmsg(connection.db) : sqlite3_errstr(rc));
        return false;
    }
    sqlite3_busy_timeout(connection.db, 5000);
    return true;
}

// Every page of from into to, read in one transaction of from: a snapshot as of its start.
bool CopyPages(sqlite3* from, sqlite3* to, int64_t& pages, std::string& error) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        error = sqlite3_errmsg(to);
        return false;
    }
    auto giveUp = std::chrono::steady_clock::now() + LockPatience;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > giveUp) {
            break;
        }
        sqlite3_sleep(50);
    }
    pages = sqlite3_backup_pagecount(backup);
    int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        error = std::string("the copy failed: ") +
                sqlite3_errstr(rc != SQLITE_DONE ? rc : finished) + " (" + sqlite3_errmsg(to) + ")";
        return false;
    }
    return true;
}

// The first column of the first row of sql; "" when there is none.
std::string FirstValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
}

// A whole database of this server: its integrity check passes and it has votes.
bool Sound(sqlite3* db, const std::string& path, BackupReport& report, std::string& error) {
    std::string check = FirstValue(db, "PRAGMA integrity_check");
    if (check != "ok") {
        error = path + " fails its integrity check: " + (check.empty() ? "not a database" : check);
        return false;
    }
    std::string votes = FirstValue(db, "SELECT COUNT(*) FROM votes");
    if (votes.empty()) {
        error = path + " is not a voxserver database (it has no votes table)";
        return false;
    }
    report.votes = std::stoll(votes);
    return true;
}

// The file made for a copy, and its journal, removed unless the copy is kept.
struct NewFile {
    std::string path;
    bool keep = false;
    ~NewFile() {
        if (!keep && !path.empty()) {
            unlink(path.c_str());
            unlink((path + "-journal").c_str());
        }
    }
};

bool CopyInto(sqlite3* from, const std::string& to, BackupReport& report, std::string& error) {
    if (!CreateNewPrivateFile(to, error)) {
        return false;
    }
    NewFile made{to};
    Connection copy;
    if (!Open(to, SQLITE_OPEN_READWRITE, copy, error) ||
        !CopyPages(from, copy.db, report.pages, error) || !Sound(copy.db, to, report, error)) {
        return false;
    }
    made.keep = true;
    return true;
}

} // namespace

bool BackupDatabase(const std::string& from, const std::string& to, BackupReport& report,
                    std::string& error) {
    if (IsPostgresLocation(from)) {
        error = PostgresBackupAdvice;
        return false;
    }
    if (IsPostgresLocation(to)) {
        error = "a backup is an SQLite file: --to takes its path";
        return false;
    }
    if (!Exists(from)) {
        error = "no database at " + from;
        return false;
    }
    Connection source;
    // Read-write (without creating) so that a database in WAL mode can be read whether or not
    // a server has it open; nothing is written to it.
    return Open(from, SQLITE_OPEN_READWRITE, source, error) &&
           CopyInto(source.db, to, report, error);
}

bool RestoreDatabase(const std::string& from, const std::string& to, BackupReport& report,
                     std::string& error) {
    if (IsPostgresLocation(to)) {
        error = "a backup goes into PostgreSQL through migrate-to: voxserver migrate-to 'URL' "
                "--db " +
                from;
        return false;
    }
    for (const char* side : {"", "-wal", "-shm"}) {
        if (Exists(to + side)) {
            error = "refusing to overwrite " + to + side +
                    ": a database is restored only into a new file (stop the server, move the "
                    "old database away, then restore)";
            return false;
        }
    }
    if (!Exists(from)) {
        error = "no backup at " + from;
        return false;
    }
    Connection backup;
    return Open(from, SQLITE_OPEN_READONLY, backup, error) &&
           Sound(backup.db, from, report, error) && CopyInto(backup.db, to, report, error);
}

} // namespace voxserver
