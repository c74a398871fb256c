// Small owners for an SQLite connection, a prepared statement and a write transaction.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace voxserver {

class Database {
  public:
    // Opens (creating when absent) the database at path in WAL mode, with foreign keys on, a busy
    // timeout of busyWait, full synchronous commits, and the schema brought up to date. nullptr
    // on failure, with an error that names the file and says why (read-only, locked, ...).
    static std::unique_ptr<Database> Open(const std::string& path, std::string& error,
                                          std::chrono::milliseconds busyWait = DefaultBusyWait);
    static constexpr std::chrono::milliseconds DefaultBusyWait{10000};
    // A connection that only reads a database Open has prepared (no migration, no write lock).
    static std::unique_ptr<Database> OpenForReading(const std::string& path, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return db_; }
    // Runs one or more statements without results; false with error set on failure.
    bool Exec(const char* sql, std::string* error = nullptr);
    // The last error, with its cause in words where SQLite's text is terse (locked, read-only).
    std::string LastError() const;
    // How long a statement waits for another connection's lock before it fails as busy.
    void SetBusyWait(std::chrono::milliseconds wait);
    const std::string& Path() const { return path_; }
    int64_t LastInsertId() const;
    int Changes() const;

  private:
    Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3* db_;
    std::string path_;
};

class Statement {
  public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, as in SQLite.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, int64_t value);
    Statement& BindBlob(int index, std::string_view bytes);
    // True while a row is available; false at the end or on an error (see Failed).
    bool Step();
    // Runs the statement to its end; false on an error.
    bool Run();
    bool Failed() const { return failed_; }
    void Reset();

    std::string Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Began() const { return began_; }
    bool Commit();

  private:
    Database& db_;
    bool began_ = false;
    bool done_ = false;
};

} // namespace voxserver
