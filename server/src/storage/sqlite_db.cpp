#include "storage/sqlite_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/private_file.h"
#include "storage/schema.h"

namespace voxserver {
namespace {

// SQLite's words for the faults an operator meets, and what they mean.
std::string Explain(int code, const char* message) {
    // The low byte is the primary code, and extended codes add detail above it: 1032
    // (SQLITE_READONLY_DBMOVED) & 0xFF is 8, SQLITE_READONLY. LastError passes extended codes, so
    // without the mask they would all reach the default.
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

class SqliteStatement final : public PreparedStatement {
  public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    // SQLite copies the bytes during the call, so the caller may free them at once. A view whose
    // data() is null binds SQL NULL, not an empty string.
    bool BindText(int index, std::string_view text) override {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Nothing is copied: the bytes must stay alive and unchanged until the parameter is bound
    // again, Reset is called or the statement is destroyed.
    bool BindTextInPlace(int index, std::string_view text) override {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    }
    bool BindInt(int index, int64_t value) override {
        return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
    }
    bool BindBlob(int index, std::string_view bytes) override {
        return sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    StepResult Step() override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return StepResult::Row;
        }
        // Busy, constraint and I/O failures all become Error; the database's LastError tells them
        // apart, if read before another call on the connection.
        return rc == SQLITE_DONE ? StepResult::Done : StepResult::Error;
    }
    void Reset() override {
        sqlite3_reset(stmt_);
        // sqlite3_reset keeps the old values; clearing them makes a parameter left unbound in the
        // next run NULL instead of a leftover.
        sqlite3_clear_bindings(stmt_);
    }
    std::string Text(int column) const override {
        // The text is fetched first because this call may convert the value to UTF-8, and the
        // length must be that of the converted form. Using the length keeps embedded zero bytes.
        // NULL reads as an empty string.
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        int length = sqlite3_column_bytes(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                    : std::string();
    }
    int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
    // Ask this, or IsBlob, before Text or Int on the same column: once a value has been converted,
    // SQLite leaves its reported type undefined.
    bool IsNull(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }
    int Columns() const override { return sqlite3_column_count(stmt_); }
    std::string ColumnName(int column) const override {
        const char* name = sqlite3_column_name(stmt_, column);
        return name ? name : "";
    }
    bool IsBlob(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_BLOB;
    }

  private:
    sqlite3_stmt* stmt_;
};

class SqliteDatabase final : public Database {
  public:
    // Takes ownership of the handle and remembers which file the path names now, for
    // StillAtItsPath. If stat fails, both numbers stay 0.
    SqliteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {
        struct stat info {};
        if (stat(path_.c_str(), &info) == 0) {
            device_ = info.st_dev;
            inode_ = info.st_ino;
        }
    }
    // With statements still unfinalized, close_v2 defers the real close until the last of them is
    // finalized.
    ~SqliteDatabase() override { sqlite3_close_v2(db_); }

    Engine Kind() const override { return Engine::Sqlite; }
    bool Exec(const char* sql, std::string* error) override {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            if (error) {
                *error = Explain(rc, message ? message : sqlite3_errstr(rc));
            }
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    // Takes the write lock at the start, waiting up to the busy timeout. A plain BEGIN would take
    // it at the first write, where a transaction that has already read can fail as busy.
    bool BeginWrite() override { return Exec("BEGIN IMMEDIATE", nullptr); }
    std::string LastError() const override {
        return Explain(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    }
    void SetBusyWait(std::chrono::milliseconds wait) override {
        // Zero or less would switch waiting off in SQLite, so such values become 1 ms.
        sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(1, wait.count())));
    }
    std::string Name() const override { return path_; }
    bool StillAtItsPath(std::string& why) const override {
        struct stat info {};
        if (inode_ == 0) {
            return true; // not a file of its own (an in-memory database)
        }
        if (stat(path_.c_str(), &info) != 0) {
            why = path_ + " was removed while the server had it open";
            return false;
        }
        // Both numbers are compared because an inode number is unique only within one device.
        if (info.st_dev != device_ || info.st_ino != inode_) {
            why = path_ + " was replaced by another file while the server had it open";
            return false;
        }
        return true;
    }
    bool ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }
    int64_t LastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    int Changes() const override { return sqlite3_changes(db_); }
    std::unique_ptr<PreparedStatement> Prepare(const char* sql) override {
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement in the text is compiled. On failure the caller gets null and
        // finds the reason in LastError.
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(stmt);
    }

  private:
    sqlite3* db_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// NOMUTEX drops SQLite's lock on the connection, so two threads must not use one connection, or
// its statements, at the same time.
std::unique_ptr<SqliteDatabase> Connect(const std::string& path, int flags, std::string& error) {
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // the message is copied into error first.
        error = Explain(rc, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, 10000);
    return std::make_unique<SqliteDatabase>(handle, path);
}

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, std::string& error,
                                     std::chrono::milliseconds busyWait) {
    // Made here, not by SQLite (which takes the umask's mode): its -wal and -shm files take the
    // database's own mode.
    if (path != ":memory:" && !path.empty()) {
        CreatePrivateFileIfMissing(path);
    }
    auto db = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!db) {
        return nullptr;
    }
    // SQLite quietly opens a file it may not write for reading only; the server must write.
    if (db->ReadOnly()) {
        error = "the database cannot be opened for writing (the file or its folder is read-only)";
        return nullptr;
    }
    db->SetBusyWait(busyWait);
    // WAL lets the server read while an administration command writes; FULL makes every
    // acknowledged vote survive a power cut, not only a killed process. Secure delete zeroes
    // what a change frees, so erased personal data leaves the file with the next checkpoint.
    if (!db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                  "PRAGMA secure_delete=ON;",
                  &error)) {
        return nullptr;
    }
    {
        // A refused switch to WAL need not fail the Exec above; SQLite answers with the mode it
        // kept, so the mode is read back. The inner block ends this statement before the migration
        // starts.
        Statement mode(*db, "PRAGMA journal_mode");
        if (!mode.Step() || mode.Text(0) != "wal") {
            error = "the database does not accept WAL mode: " + path;
            return nullptr;
        }
    }
    if (!MigrateSchema(*db, error)) {
        return nullptr;
    }
    return db;
}

std::unique_ptr<Database> OpenSqliteForReading(const std::string& path, std::string& error) {
    // Read-write all the same: a WAL reader writes the shared-memory index.
    auto db = Connect(path, SQLITE_OPEN_READWRITE, error);
    // Without the CREATE flag a missing file is an error, not a new empty database. query_only
    // then makes SQLite reject changes to the data. No migration runs, so the schema is used as
    // found.
    if (!db || !db->Exec("PRAGMA query_only=ON; PRAGMA foreign_keys=ON;", &error)) {
        return nullptr;
    }
    return db;
}

} // namespace voxserver
