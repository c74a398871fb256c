/*
 * Wraps SQLite's C interface so that connections, prepared statements and transactions are
 * released by their destructors. Open sets up the connection in a fixed order (busy wait, journal
 * and durability settings, then migration) and hands it out only when every stage succeeded. A
 * Statement remembers its first failure in failed_, so a chain of Bind calls needs one check at
 * the end, through Run or Failed. Error texts pass through Explain, which adds the likely cause to
 * SQLite's own words.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>

#include "schema.h"

namespace voxserver {

namespace {

// SQLite's words for the two faults an operator meets, and what to do about them.
std::string Explain(int code, const char* message) {
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517,
    // gives 517 & 0xFF = 5, which is SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return std::string(message) + " (another process holds its write lock)";
    case SQLITE_READONLY:
        return std::string(message) + " (the file or its folder cannot be written)";
    case SQLITE_CANTOPEN:
        return std::string(message) + " (the file or its folder is missing or not accessible)";
    default:
        return message;
    }
}

} // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, std::string& error,
                                         std::chrono::milliseconds busyWait) {
    sqlite3* handle = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one Database
    // at the same time.
    int rc =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open can still return a handle, which holds the message and has to be closed; the
    // text is copied into error before that. Closing a null handle does nothing.
    if (rc != SQLITE_OK) {
        error = path + ": " + Explain(rc, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close(handle);
        return nullptr;
    }
    // The Database owns the handle from here on, so the early returns below close it.
    std::unique_ptr<Database> db(new Database(handle, path));
    // SQLite quietly opens a file it may not write for reading only; the server must write.
    if (sqlite3_db_readonly(handle, "main") == 1) {
        error = path + ": the database cannot be opened for writing (the file or its folder "
                       "is read-only)";
        return nullptr;
    }
    // Set before the first statement that may need a lock, so that the change to WAL and the
    // migration wait for another process instead of failing at once.
    db->SetBusyWait(busyWait);
    // WAL lets the server read while an administration command writes; FULL makes every
    // acknowledged vote survive a power cut, not only a killed process.
    if (!db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;")) {
        error = path + ": " + db->LastError();
        return nullptr;
    }
    {
        Statement mode(*db, "PRAGMA journal_mode");
        // SQLite reports a refused change of journal mode by returning the mode still in force,
        // not as an error, so Exec above can succeed without WAL. The enclosing block finalizes
        // this statement before the migration starts.
        if (!mode.Step() || mode.Text(0) != "wal") {
            error = "the database does not accept WAL mode: " + path;
            return nullptr;
        }
    }
    if (!MigrateSchema(*db, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return db;
}

void Database::SetBusyWait(std::chrono::milliseconds wait) {
    // SQLite takes a timeout of zero or less as no waiting at all, so such values become 1 ms.
    sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(1, wait.count())));
}

std::unique_ptr<Database> Database::OpenForReading(const std::string& path, std::string& error) {
    sqlite3* handle = nullptr;
    // Read-write all the same: a WAL reader writes the shared-memory index.
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = path + ": " + Explain(rc, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close(handle);
        return nullptr;
    }
    std::unique_ptr<Database> db(new Database(handle, path));
    sqlite3_busy_timeout(handle, 10000);
    // The handle is open for writing, so query_only is what makes SQLite refuse changes to the
    // data on this connection.
    if (!db->Exec("PRAGMA query_only=ON; PRAGMA foreign_keys=ON;", &error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return db;
}

Database::~Database() {
    // Unlike sqlite3_close, this form accepts statements not yet finalized: SQLite then frees the
    // connection when the last of them goes.
    sqlite3_close_v2(db_);
}

// Stops at the first statement that fails. Those before it keep their effect unless a transaction
// encloses them.
bool Database::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error) {
            *error = Explain(rc, message ? message : sqlite3_errstr(rc));
        }
        // SQLite allocated the message, so it is freed here even when the caller passed no error
        // string.
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Describes the latest failed call on this connection, so read it before another call replaces it.
std::string Database::LastError() const {
    return Explain(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}
int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Database::Changes() const {
    return sqlite3_changes(db_);
}

// Compiles just the first statement in sql. On failure stmt_ stays null and failed_ is set, so
// later Bind calls do nothing and Run returns false.
Statement::Statement(Database& db, const char* sql) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        stmt_ = nullptr;
        failed_ = true;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may be a temporary. A view whose
    // data() is null binds NULL, not an empty text.
    if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (stmt_ && sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) !=
                     SQLITE_OK) {
        failed_ = true;
    }
    return *this;
}

bool Statement::Step() {
    // A failed Bind stops the statement here, before it could run with a parameter missing.
    if (!stmt_ || failed_) {
        return false;
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        failed_ = true;
    }
    return false;
}

bool Statement::Run() {
    while (Step()) {
    }
    return !failed_;
}

void Statement::Reset() {
    // sqlite3_reset keeps the bound values, hence the separate clearing. A statement that was
    // never prepared stays failed.
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        failed_ = false;
    }
}

std::string Statement::Text(int column) const {
    // The text is fetched first because that call may convert the value to UTF-8, and the byte
    // count must be that of the converted form. NULL comes back as an empty string; IsNull tells
    // the two apart.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int length = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                : std::string();
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db) : db_(db) {
    began_ = db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (began_ && !done_) {
        db_.Exec("ROLLBACK");
    }
}

bool Transaction::Commit() {
    if (!began_ || done_) {
        return false;
    }
    // A failed COMMIT leaves done_ false, so the destructor still rolls back.
    done_ = db_.Exec("COMMIT");
    return done_;
}

} // namespace voxserver
