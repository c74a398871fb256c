// The storage interface the server's queries go through, above two engines: SQLite (a file
// path) and PostgreSQL (a postgresql:// connection string). Queries are written once, with ?
// or ?N parameters; each engine prepares them in its own form.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

enum class Engine { Sqlite, Postgres };

// True for a PostgreSQL connection string (postgresql://... or postgres://...).
bool IsPostgresLocation(std::string_view location);
// For an SQLite file: a warning for it and each of its side files that others may read.
std::vector<std::string> DatabaseFilesReadableByOthers(const std::string& location);

// One prepared statement of an engine; Statement owns it.
class PreparedStatement {
  public:
    virtual ~PreparedStatement() = default;
    // Parameters count from 1. False when the value cannot be bound.
    virtual bool BindText(int index, std::string_view text) = 0;
    // The same, where the text stays as it is until the statement is reset: an engine may then
    // read it in place rather than copy it.
    virtual bool BindTextInPlace(int index, std::string_view text) { return BindText(index, text); }
    virtual bool BindInt(int index, int64_t value) = 0;
    virtual bool BindBlob(int index, std::string_view bytes) = 0;
    enum class StepResult { Row, Done, Error };
    virtual StepResult Step() = 0;
    // Ready to run again, with no parameters bound.
    virtual void Reset() = 0;
    virtual std::string Text(int column) const = 0;
    virtual int64_t Int(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    // The current row's shape: its columns, their names, and whether one holds bytes.
    virtual int Columns() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    virtual bool IsBlob(int column) const = 0;
    // Sent as bound without waiting for the answer (Database::Send); false when not sent.
    virtual bool Send() { return false; }
};

// What a statement sent ahead answered: ok, and the first column of its first row when it
// returned one; the cause when not ok.
struct SentAnswer {
    bool ok = false;
    bool row = false;
    int64_t first = 0;
    std::string error;
};

class Database {
  public:
    // Opens the database at location (a path: SQLite, created when absent; a connection string:
    // PostgreSQL) with the schema brought up to date. nullptr on failure, with error set.
    static std::unique_ptr<Database> Open(const std::string& location, std::string& error);
    // A connection that only reads a database Open has prepared (no migration, no writes).
    static std::unique_ptr<Database> OpenForReading(const std::string& location,
                                                    std::string& error);
    virtual ~Database();
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Engine Kind() const = 0;
    // Runs one or more statements without parameters or results; false with error set on
    // failure. A COMMIT that the engine turned into a rollback is a failure.
    virtual bool Exec(const char* sql, std::string* error = nullptr) = 0;
    // Begins a transaction that writes (SQLite takes the write lock at once).
    virtual bool BeginWrite() = 0;
    virtual std::string LastError() const = 0;
    // How long a statement waits for another connection's lock before it fails as busy.
    virtual void SetBusyWait(std::chrono::milliseconds wait) = 0;
    // The database as a message names it: a file's path ("PostgreSQL" for a connection string,
    // which may carry a password).
    virtual std::string Name() const = 0;
    // False, with why, once the file this connection opened is no longer at its path (removed,
    // or another moved over it): what it commits from then on is lost with it. One stat call.
    virtual bool StillAtItsPath(std::string& why) const {
        (void)why;
        return true;
    }
    // The id of the row the last INSERT of this connection added.
    virtual int64_t LastInsertId() = 0;
    // Rows the last statement changed.
    virtual int Changes() const = 0;
    // nullptr when the statement cannot be prepared (LastError says why).
    virtual std::unique_ptr<PreparedStatement> Prepare(const char* sql) = 0;
    // Exchanges with the database's server so far (each a round trip; none for a file).
    virtual uint64_t Exchanges() const { return 0; }
    // Statements sent ahead (Statement::Send, on PostgreSQL: its pipeline mode) go to the
    // database together and are answered together by CollectSent, one round trip for them all;
    // no other statement runs until then. After one that fails, those after it are not run.
    // An engine in the process sends none (Send is false) and answers none.
    virtual void CollectSent(std::vector<SentAnswer>& answers) { answers.clear(); }
    // A statement prepared once for this connection and kept, reset for a new use (reset it
    // again after use, or it keeps its read open). sql is a literal: it is found by its address.
    class Statement& Cached(const char* sql);

  private:
    std::map<const char*, std::unique_ptr<class Statement>> cached_;
};

class Statement {
  public:
    Statement(Database& db, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return prepared_ != nullptr; }
    // Parameters count from 1.
    Statement& Bind(int index, std::string_view text);
    // The text must stay as it is until the statement is reset.
    Statement& BindInPlace(int index, std::string_view text);
    Statement& Bind(int index, int64_t value);
    Statement& BindBlob(int index, std::string_view bytes);
    // True while a row is available; false at the end or on an error (see Failed).
    bool Step();
    // Sends it as bound, its answer left for Database::CollectSent; false when not sent (an
    // engine that cannot, or a value that could not be bound). It may be bound again at once.
    bool Send();
    // Runs the statement to its end; false on an error.
    bool Run();
    bool Failed() const { return failed_; }
    void Reset();

    std::string Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;
    int Columns() const;
    std::string ColumnName(int column) const;
    bool IsBlob(int column) const;

  private:
    std::unique_ptr<PreparedStatement> prepared_;
    bool failed_ = false;
};

// A write transaction from construction; rolls back on destruction unless committed.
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
