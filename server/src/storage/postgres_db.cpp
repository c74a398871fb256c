#include "storage/postgres_db.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <vector>

#include "storage/schema.h"

namespace voxserver {
namespace {

// Type identifiers of the catalogue (pg_type), fixed since PostgreSQL 7.
constexpr Oid BoolType = 16;
constexpr Oid ByteaType = 17;

class PostgresDatabase;

class PostgresStatement final : public PreparedStatement {
  public:
    PostgresStatement(PostgresDatabase& db, std::string sql, int count)
        : db_(db), sql_(std::move(sql)), values_(static_cast<size_t>(count)),
          bound_(static_cast<size_t>(count), false), binary_(static_cast<size_t>(count), false) {}
    ~PostgresStatement() override { PQclear(result_); }

    bool BindText(int index, std::string_view text) override {
        // Text parameters travel as C strings: a NUL would cut the value short unseen.
        if (text.find('\0') != std::string_view::npos) {
            return false;
        }
        return Set(index, std::string(text), false);
    }
    bool BindInt(int index, int64_t value) override {
        return Set(index, std::to_string(value), false);
    }
    bool BindBlob(int index, std::string_view bytes) override {
        return Set(index, std::string(bytes), true);
    }
    StepResult Step() override;
    bool Send() override;
    void Reset() override {
        PQclear(result_);
        result_ = nullptr;
        ran_ = false;
        row_ = -1;
        std::fill(bound_.begin(), bound_.end(), false);
    }
    std::string Text(int column) const override {
        if (!HasValue(column)) {
            return std::string();
        }
        const char* value = PQgetvalue(result_, row_, column);
        Oid type = PQftype(result_, column);
        if (type == BoolType) {
            return value[0] == 't' ? "1" : "0";
        }
        if (type == ByteaType) {
            size_t length = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
            std::string out(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
            PQfreemem(bytes);
            return out;
        }
        return std::string(value, static_cast<size_t>(PQgetlength(result_, row_, column)));
    }
    int64_t Int(int column) const override {
        if (!HasValue(column)) {
            return 0;
        }
        const char* value = PQgetvalue(result_, row_, column);
        if (PQftype(result_, column) == BoolType) {
            return value[0] == 't' ? 1 : 0;
        }
        int64_t number = 0;
        std::from_chars(value, value + PQgetlength(result_, row_, column), number);
        return number;
    }
    bool IsNull(int column) const override {
        return !result_ || row_ < 0 || column >= PQnfields(result_) ||
               PQgetisnull(result_, row_, column);
    }
    int Columns() const override { return result_ ? PQnfields(result_) : 0; }
    std::string ColumnName(int column) const override {
        const char* name = result_ ? PQfname(result_, column) : nullptr;
        return name ? name : "";
    }
    bool IsBlob(int column) const override {
        return result_ && PQftype(result_, column) == ByteaType;
    }

  private:
    bool Set(int index, std::string value, bool binary) {
        if (index < 1 || static_cast<size_t>(index) > values_.size()) {
            return false;
        }
        size_t k = static_cast<size_t>(index - 1);
        values_[k] = std::move(value);
        bound_[k] = true;
        binary_[k] = binary;
        return true;
    }
    bool HasValue(int column) const {
        return result_ && row_ >= 0 && row_ < PQntuples(result_) && column >= 0 &&
               column < PQnfields(result_) && !PQgetisnull(result_, row_, column);
    }

    PostgresDatabase& db_;
    std::string sql_;
    std::vector<std::string> values_;
    std::vector<bool> bound_;
    std::vector<bool> binary_;
    PGresult* result_ = nullptr;
    bool ran_ = false;
    int row_ = -1;
    friend class PostgresDatabase;
};

class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(PGconn* conn, bool readOnly) : conn_(conn), readOnly_(readOnly) {}
    ~PostgresDatabase() override { PQfinish(conn_); }

    // Settings every session of this connection has, again after a reconnection.
    bool SetUp(std::string& error) {
        // Notices (a table that exists already) are not errors; errors come with their results.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        // The program's texts are windows-1252 bytes, stored as they stand in an SQL_ASCII
        // database and converted from windows-1252 in any other.
        const char* server = PQparameterStatus(conn_, "server_encoding");
        bool ascii = server && std::string_view(server) == "SQL_ASCII";
        if (PQsetClientEncoding(conn_, ascii ? "SQL_ASCII" : "WIN1252") != 0) {
            error = "cannot set the client encoding: " + std::string(PQerrorMessage(conn_));
            return false;
        }
        if (readOnly_ && !Exec("SET default_transaction_read_only = on", &error)) {
            return false;
        }
        return true;
    }

    Engine Kind() const override { return Engine::Postgres; }

    bool Exec(const char* sql, std::string* error) override {
        std::string_view text(sql);
        bool ends = text == "COMMIT" || text == "ROLLBACK" || text == "END";
        if (ends && PQstatus(conn_) != CONNECTION_OK) {
            // Nothing to end on a new connection: the lost session took its transaction along.
            inTransaction_ = false;
            lastError_ = "the connection to the database was lost during a transaction";
            Fail(error);
            return false;
        }
        if (!Connected()) {
            Fail(error);
            return false;
        }
        PGresult* result = Await(PQsendQuery(conn_, sql));
        ExecStatusType status = PQresultStatus(result);
        bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ok && text == "COMMIT" && std::string_view(PQcmdStatus(result)) != "COMMIT") {
            // A transaction that failed earlier ends in a rollback, which COMMIT reports quietly.
            lastError_ = "the transaction failed and was rolled back";
            ok = false;
        } else if (!ok) {
            lastError_ = ErrorOf(result);
        }
        changes_ = ok && result ? AffectedRows(result) : 0;
        PQclear(result);
        Track();
        if (!ok && ends && PQstatus(conn_) != CONNECTION_OK) {
            // The transaction is over either way: rolled back when its session ended.
            inTransaction_ = false;
        }
        if (!ok && error) {
            *error = lastError_;
        }
        return ok;
    }

    // A connection the database ended while this one was idle (a restart, a failover) is found
    // by the BEGIN; it alone is tried again, on a new connection, as it has changed nothing.
    bool BeginWrite() override {
        if (Exec("BEGIN", nullptr)) {
            return true;
        }
        // Not after a stall, though: the wait is spent.
        return !inTransaction_ && !gaveUp_ && PQstatus(conn_) != CONNECTION_OK &&
               Exec("BEGIN", nullptr);
    }
    std::string LastError() const override { return lastError_; }
    // Each exchange with the database (a statement, or opening the connection again) waits at
    // most this long; past it the connection is given up, so that a stalled database is found
    // in this time, whatever stalls it (locks, a frozen server, a network that drops packets).
    void SetBusyWait(std::chrono::milliseconds wait) override { wait_ = wait; }
    std::string Name() const override { return "PostgreSQL"; }
    int64_t LastInsertId() override {
        Statement last(*this, "SELECT lastval()");
        return last.Step() ? last.Int(0) : 0;
    }
    int Changes() const override { return changes_; }
    uint64_t Exchanges() const override { return exchanges_; }

    std::unique_ptr<PreparedStatement> Prepare(const char* sql) override {
        int count = 0;
        std::string translated = PostgresParameters(sql, count);
        // While statements are sent ahead, Send prepares it in their pipeline.
        if (!piping_ && (!Connected() || !EnsurePrepared(translated, count))) {
            return nullptr;
        }
        return std::make_unique<PostgresStatement>(*this, std::move(translated), count);
    }

    // Runs the statement's query with its bound values; nullptr on an error (LastError).
    PGresult* Run(PostgresStatement& statement) {
        if (piping_) {
            lastError_ = "a statement ran while others sent ahead wait for their answers";
            return nullptr;
        }
        if (!Connected() ||
            !EnsurePrepared(statement.sql_, static_cast<int>(statement.values_.size()))) {
            return nullptr;
        }
        PGresult* result = Await(SendPrepared(statement));
        ExecStatusType status = PQresultStatus(result);
        Track();
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            lastError_ = ErrorOf(result);
            changes_ = 0;
            PQclear(result);
            return nullptr;
        }
        changes_ = AffectedRows(result);
        return result;
    }

    // Sends the statement into the pipeline (entered on the first), prepared there first when
    // this session has not prepared it yet.
    bool Send(PostgresStatement& statement) {
        if (!piping_) {
            if (!Connected() || PQenterPipelineMode(conn_) != 1) {
                return false;
            }
            piping_ = true;
        }
        if (!prepared_.count(statement.sql_)) {
            std::string name = "q" + std::to_string(prepared_.size() + 1);
            if (PQsendPrepare(conn_, name.c_str(), statement.sql_.c_str(),
                              static_cast<int>(statement.values_.size()), nullptr) != 1) {
                return false;
            }
            prepared_[statement.sql_] = name;
            sent_.push_back(statement.sql_);
        }
        if (SendPrepared(statement) != 1) {
            return false;
        }
        sent_.push_back(std::string());
        return true;
    }

    void CollectSent(std::vector<SentAnswer>& answers) override {
        answers.clear();
        if (!piping_) {
            return;
        }
        ++exchanges_;
        awaitError_.clear();
        gaveUp_ = false;
        auto deadline = ExchangeDeadline();
        bool flowing = PQpipelineSync(conn_) == 1 && Flush(deadline);
        std::string failure;
        for (const std::string& preparing : sent_) {
            SentAnswer answer = flowing ? NextAnswer(deadline, flowing) : SentAnswer{};
            if (!answer.ok && failure.empty()) {
                failure = answer.error.empty() ? ErrorOf(nullptr) : answer.error;
            }
            if (!preparing.empty()) {
                if (!answer.ok) {
                    prepared_.erase(preparing); // prepared again by the next use
                }
                continue;
            }
            if (!answer.ok && answer.error.empty()) {
                answer.error = failure.empty() ? ErrorOf(nullptr) : failure;
            }
            answers.push_back(std::move(answer));
        }
        sent_.clear();
        piping_ = false;
        EndPipeline(deadline, flowing);
        if (!failure.empty()) {
            lastError_ = failure;
        }
    }

  private:
    int SendPrepared(PostgresStatement& statement) {
        size_t count = statement.values_.size();
        std::vector<const char*> values(count);
        std::vector<int> lengths(count);
        std::vector<int> formats(count);
        for (size_t k = 0; k < count; ++k) {
            // A parameter left unbound is NULL, as in SQLite.
            values[k] = statement.bound_[k] ? statement.values_[k].c_str() : nullptr;
            lengths[k] = static_cast<int>(statement.values_[k].size());
            formats[k] = statement.binary_[k] ? 1 : 0;
        }
        return PQsendQueryPrepared(conn_, prepared_[statement.sql_].c_str(),
                                   static_cast<int>(count), values.data(), lengths.data(),
                                   formats.data(), 0);
    }

    // Everything sent on its way; false (the session given up when late) otherwise.
    bool Flush(std::chrono::steady_clock::time_point deadline) {
        int flushing;
        while ((flushing = PQflush(conn_)) == 1) {
            if (!WaitFor(POLLIN | POLLOUT, deadline)) {
                GiveUp();
                return false;
            }
            PQconsumeInput(conn_);
        }
        return flushing == 0;
    }

    // The next result of the pipeline, waited for until deadline; false when none came.
    bool NextResult(std::chrono::steady_clock::time_point deadline, PGresult*& result) {
        while (PQisBusy(conn_)) {
            if (!WaitFor(POLLIN, deadline)) {
                GiveUp();
                return false;
            }
            if (!PQconsumeInput(conn_)) {
                return false;
            }
        }
        result = PQgetResult(conn_);
        return true;
    }

    // The answer of the next statement of the pipeline (its results up to the null that ends
    // them); flowing false once the pipeline can give no more.
    SentAnswer NextAnswer(std::chrono::steady_clock::time_point deadline, bool& flowing) {
        SentAnswer answer;
        bool first = true;
        PGresult* result = nullptr;
        while ((flowing = NextResult(deadline, result)) && result) {
            ExecStatusType status = PQresultStatus(result);
            if (first) {
                answer.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
                answer.row = answer.ok && PQntuples(result) > 0 && PQnfields(result) > 0;
                if (answer.row) {
                    std::string_view value(PQgetvalue(result, 0, 0),
                                           static_cast<size_t>(PQgetlength(result, 0, 0)));
                    std::from_chars(value.data(), value.data() + value.size(), answer.first);
                }
                if (status != PGRES_PIPELINE_ABORTED && !answer.ok) {
                    answer.error = ErrorOf(result);
                }
                first = false;
            }
            PQclear(result);
        }
        if (!flowing) {
            answer.ok = false;
        }
        return answer;
    }

    // Reads up to the pipeline's sync and leaves pipeline mode; a session that cannot is given
    // up (its transaction fails to its end).
    void EndPipeline(std::chrono::steady_clock::time_point deadline, bool flowing) {
        PGresult* result = nullptr;
        while (flowing && (flowing = NextResult(deadline, result)) && result) {
            bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (synced) {
                break;
            }
        }
        if (PQexitPipelineMode(conn_) != 1 && PQstatus(conn_) == CONNECTION_OK) {
            GiveUp();
        }
        Track();
    }

    // Opens the connection again when it was lost outside a transaction; a transaction the loss
    // broke must end (COMMIT fails, ROLLBACK) before the next one can begin.
    bool Connected() {
        if (PQstatus(conn_) == CONNECTION_OK) {
            return true;
        }
        if (inTransaction_) {
            lastError_ = "the connection to the database was lost during a transaction";
            return false;
        }
        prepared_.clear();
        std::string error;
        if (!Reopen() || !SetUp(error)) {
            lastError_ = "the database is unreachable: " +
                         (awaitError_.empty() ? std::string(PQerrorMessage(conn_)) : awaitError_);
            return false;
        }
        return true;
    }

    // The end of the current exchange: the busy wait from now, or none.
    std::chrono::steady_clock::time_point ExchangeDeadline() const {
        return wait_.count() > 0 ? std::chrono::steady_clock::now() + wait_
                                 : std::chrono::steady_clock::time_point::max();
    }

    // Waits until the connection's socket is ready for events; false once deadline passed.
    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) {
        pollfd ready{PQsocket(conn_), events, 0};
        while (true) {
            int timeout = -1;
            if (deadline != std::chrono::steady_clock::time_point::max()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
            }
            int n = poll(&ready, 1, timeout);
            if (n > 0) {
                return true;
            }
            if (n == 0) {
                return false;
            }
            if (errno != EINTR) {
                return true; // the next libpq call reports the failure
            }
        }
    }

    // A new session in place of the lost one (a reconnection left unfinished goes on).
    bool Reopen() {
        awaitError_.clear();
        gaveUp_ = false;
        if (PQstatus(conn_) == CONNECTION_BAD && !PQresetStart(conn_)) {
            return false;
        }
        auto deadline = ExchangeDeadline();
        while (true) {
            PostgresPollingStatusType polling = PQresetPoll(conn_);
            if (polling == PGRES_POLLING_OK) {
                return true;
            }
            if (polling == PGRES_POLLING_FAILED) {
                return false;
            }
            if (!WaitFor(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
                gaveUp_ = true;
                awaitError_ =
                    "no answer from the database within " + std::to_string(wait_.count()) + " ms";
                return false;
            }
        }
    }

    // The result of the query just sent (the first error of several statements, else the
    // last result), or nullptr when it could not be sent or no answer came in time. A query
    // unanswered in time gives the session up: its transaction then fails to its end.
    PGresult* Await(int sent) {
        ++exchanges_;
        awaitError_.clear();
        gaveUp_ = false;
        if (!sent) {
            return nullptr;
        }
        auto deadline = ExchangeDeadline();
        int flushing;
        while ((flushing = PQflush(conn_)) == 1) {
            if (!WaitFor(POLLIN | POLLOUT, deadline)) {
                return GiveUp();
            }
            PQconsumeInput(conn_);
        }
        while (flushing == 0 && PQisBusy(conn_)) {
            if (!WaitFor(POLLIN, deadline)) {
                return GiveUp();
            }
            if (!PQconsumeInput(conn_)) {
                break;
            }
        }
        PGresult* kept = nullptr;
        while (PGresult* result = PQgetResult(conn_)) {
            if (kept && Failed(kept)) {
                PQclear(result);
            } else {
                PQclear(kept);
                kept = result;
            }
        }
        return kept;
    }

    static bool Failed(const PGresult* result) {
        ExecStatusType status = PQresultStatus(result);
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    }

    PGresult* GiveUp() {
        gaveUp_ = true;
        awaitError_ = "no answer from the database within " + std::to_string(wait_.count()) + " ms";
        // The session ends here (the server rolls back what it had not committed); the next
        // query outside a transaction opens another.
        PQresetStart(conn_);
        return nullptr;
    }

    bool EnsurePrepared(const std::string& sql, int count) {
        if (prepared_.count(sql)) {
            return true;
        }
        std::string name = "q" + std::to_string(prepared_.size() + 1);
        PGresult* result = Await(PQsendPrepare(conn_, name.c_str(), sql.c_str(), count, nullptr));
        bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) {
            lastError_ = ErrorOf(result);
        }
        PQclear(result);
        Track();
        if (ok) {
            prepared_[sql] = name;
        }
        return ok;
    }

    void Track() {
        PGTransactionStatusType status = PQtransactionStatus(conn_);
        if (status != PQTRANS_UNKNOWN) {
            inTransaction_ = status != PQTRANS_IDLE;
        }
    }

    std::string ErrorOf(const PGresult* result) const {
        if (!result && !awaitError_.empty()) {
            return awaitError_;
        }
        const char* message = result ? PQresultErrorMessage(result) : "";
        std::string text = message && *message ? message : PQerrorMessage(conn_);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }

    static int AffectedRows(PGresult* result) {
        const char* rows = PQcmdTuples(result);
        int count = 0;
        std::from_chars(rows, rows + std::char_traits<char>::length(rows), count);
        return count;
    }

    void Fail(std::string* error) {
        if (error) {
            *error = lastError_;
        }
    }

    PGconn* conn_;
    bool readOnly_;
    bool inTransaction_ = false;
    int changes_ = 0;
    uint64_t exchanges_ = 0;
    // Statements are being sent ahead; each sent, in order: the query text it prepared, or
    // empty for a statement run.
    bool piping_ = false;
    std::vector<std::string> sent_;
    std::chrono::milliseconds wait_{0}; // 0: as long as it takes
    std::string lastError_;
    std::string awaitError_; // why the last exchange had no result
    bool gaveUp_ = false;    // the last exchange had no answer within the wait
    // Each query text is prepared once per session, under a name of its own.
    std::map<std::string, std::string> prepared_;
};

PreparedStatement::StepResult PostgresStatement::Step() {
    if (!ran_) {
        ran_ = true;
        result_ = db_.Run(*this);
        if (!result_) {
            return StepResult::Error;
        }
        row_ = -1;
    }
    if (!result_) {
        return StepResult::Error;
    }
    ++row_;
    return row_ < PQntuples(result_) ? StepResult::Row : StepResult::Done;
}

bool PostgresStatement::Send() {
    return db_.Send(*this);
}

std::unique_ptr<PostgresDatabase> Connect(const std::string& location, bool readOnly,
                                          std::string& error) {
    PGconn* conn = PQconnectdb(location.c_str());
    if (!conn) {
        error = "cannot allocate a PostgreSQL connection";
        return nullptr;
    }
    auto db = std::make_unique<PostgresDatabase>(conn, readOnly);
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
        while (!error.empty() && error.back() == '\n') {
            error.pop_back();
        }
        return nullptr;
    }
    if (!db->SetUp(error)) {
        return nullptr;
    }
    return db;
}

} // namespace

std::string PostgresParameters(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    int sequential = 0;
    count = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t end = sql.find(c, i + 1);
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '?') {
            size_t digits = i + 1;
            while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') {
                ++digits;
            }
            int number = ++sequential;
            if (digits > i + 1) {
                std::from_chars(sql.data() + i + 1, sql.data() + digits, number);
                sequential = number;
            }
            count = std::max(count, number);
            out += '$';
            out += std::to_string(number);
            i = digits - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<Database> OpenPostgres(const std::string& location, std::string& error) {
    auto db = Connect(location, false, error);
    if (!db || !MigrateSchema(*db, error)) {
        return nullptr;
    }
    return db;
}

std::unique_ptr<Database> OpenPostgresForReading(const std::string& location, std::string& error) {
    return Connect(location, true, error);
}

} // namespace voxserver
