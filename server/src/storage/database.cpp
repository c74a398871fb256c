/*
 * Chooses the engine from the form of the location and forwards the shared Statement and
 * Transaction classes to it. Database::Prepare supplies a PreparedStatement, which Statement owns
 * and guards: a null one or a failed bind sets failed_, and nothing runs until that is cleared.
 * Code above this layer therefore handles errors in the same way for both engines.
 */
#include "storage/database.h"

#include "base/private_file.h"

#include "storage/postgres_db.h"
#include "storage/sqlite_db.h"

namespace voxserver {

bool IsPostgresLocation(std::string_view location) {
    // The match is case-sensitive, and whatever lacks these prefixes is taken as an SQLite path.
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::vector<std::string> DatabaseFilesReadableByOthers(const std::string& location) {
    std::vector<std::string> warnings;
    if (IsPostgresLocation(location)) {
        return warnings;
    }
    // The write-ahead log and its shared-memory index lie beside the database file, and the log
    // holds recent data, so their permissions count as well.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::string warning = ReadableByOthers(location + suffix);
        if (!warning.empty()) {
            warnings.push_back(warning);
        }
    }
    return warnings;
}

std::unique_ptr<Database> Database::Open(const std::string& location, std::string& error) {
    if (IsPostgresLocation(location)) {
        return OpenPostgres(location, error);
    }
    return OpenSqlite(location, error);
}

std::unique_ptr<Database> Database::OpenForReading(const std::string& location,
                                                   std::string& error) {
    if (IsPostgresLocation(location)) {
        return OpenPostgresForReading(location, error);
    }
    return OpenSqliteForReading(location, error);
}

// cached_ is destroyed after the engine's own destructor has run, so cached statements still exist
// while the engine closes its connection.
Database::~Database() = default;

// Calls with the same address share one Statement, so a second call resets a use still in
// progress. The key is the pointer, not the text: a buffer reused for other SQL would return the
// old statement.
Statement& Database::Cached(const char* sql) {
    std::unique_ptr<Statement>& statement = cached_[sql];
    // One that could not be prepared (the database was away) is prepared again.
    if (!statement || !statement->Ok()) {
        statement = std::make_unique<Statement>(*this, sql);
    }
    // Clears the bindings and any failure left by the previous use.
    statement->Reset();
    return *statement;
}

Statement::Statement(Database& db, const char* sql) : prepared_(db.Prepare(sql)) {
    failed_ = prepared_ == nullptr;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (prepared_ && !prepared_->BindText(index, text)) {
        failed_ = true;
    }
    return *this;
}

Statement& Statement::BindInPlace(int index, std::string_view text) {
    // The engine may keep just the pointer, so a temporary string must not be passed here.
    if (prepared_ && !prepared_->BindTextInPlace(index, text)) {
        failed_ = true;
    }
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    if (prepared_ && !prepared_->BindInt(index, value)) {
        failed_ = true;
    }
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (prepared_ && !prepared_->BindBlob(index, bytes)) {
        failed_ = true;
    }
    return *this;
}

bool Statement::Step() {
    if (!prepared_ || failed_) {
        return false;
    }
    switch (prepared_->Step()) {
    case PreparedStatement::StepResult::Row:
        return true;
    case PreparedStatement::StepResult::Done:
        return false;
    case PreparedStatement::StepResult::Error:
        break;
    }
    // Reached from Error alone. The flag lets Run and Failed tell an error from the end of the
    // rows.
    failed_ = true;
    return false;
}

bool Statement::Send() {
    // A refusal leaves failed_ as it was, so a statement whose binds succeeded can still be run
    // with Run.
    return prepared_ && !failed_ && prepared_->Send();
}

bool Statement::Run() {
    while (Step()) {
    }
    return !failed_;
}

void Statement::Reset() {
    // Without a prepared statement failed_ stays set, so resetting cannot make a failed
    // preparation look usable.
    if (prepared_) {
        prepared_->Reset();
        failed_ = false;
    }
}

std::string Statement::Text(int column) const {
    return prepared_ ? prepared_->Text(column) : std::string();
}
int64_t Statement::Int(int column) const {
    return prepared_ ? prepared_->Int(column) : 0;
}
bool Statement::IsNull(int column) const {
    // Without a prepared statement a column reads as NULL, in line with the empty text and 0
    // returned above.
    return !prepared_ || prepared_->IsNull(column);
}
int Statement::Columns() const {
    return prepared_ ? prepared_->Columns() : 0;
}
std::string Statement::ColumnName(int column) const {
    return prepared_ ? prepared_->ColumnName(column) : std::string();
}
bool Statement::IsBlob(int column) const {
    return prepared_ && prepared_->IsBlob(column);
}

Transaction::Transaction(Database& db) : db_(db) {
    began_ = db_.BeginWrite();
}

Transaction::~Transaction() {
    // A failed commit also arrives here with done_ false and is rolled back.
    if (began_ && !done_) {
        db_.Exec("ROLLBACK");
    }
}

bool Transaction::Commit() {
    if (!began_ || done_) {
        return false;
    }
    done_ = db_.Exec("COMMIT");
    return done_;
}

} // namespace voxserver
