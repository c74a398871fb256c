/*
 * Gives the server tests their databases, a running server and a small HTTP client. TempFolder
 * hands out a location per name, OpenOrDie opens it, and the publishing helpers fill it with the
 * demo campaign. RunningServer then serves such a location, while TestClient builds a request,
 * passes it to RawExchange and has ParseResponse take the answer apart. Helpers that return a
 * value report trouble with EXPECT, because ASSERT works only in void functions; the test
 * therefore goes on, and callers must look at what they got.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "test_database.h"

namespace voxserver {

// mkdtemp replaces the XXXXXX in the string's own buffer and returns a pointer into it, so the
// path has to be copied before pattern goes away.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voxserver-test-XXXXXX");
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

// On SQLite the map stays empty and removing the folder is enough. The error code overload keeps a
// failed removal from throwing out of a destructor.
TempFolder::~TempFolder() {
    for (const auto& [name, location] : databases_) {
        DropTestDatabase(location);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// For SQLite the same name leads to the same path by itself. On PostgreSQL the location is
// remembered at the first call, which serves repeated calls and tells the destructor what to drop;
// this is why the map is mutable.
std::string TempFolder::Db(const std::string& name) const {
    if (!TestingOnPostgres()) {
        return File(name + ".db");
    }
    auto found = databases_.find(name);
    if (found != databases_.end()) {
        return found->second;
    }
    std::string location = CreateTestDatabase(name);
    databases_[name] = location;
    return location;
}

// Binary mode keeps every byte as it is. A file that cannot be opened reads as an empty string,
// without a test failure.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.good()) << path;
}

CampaignFile DemoCampaign() {
    CampaignFile file;
    std::string error;
    EXPECT_TRUE(ParseCampaignFile(ReadText(VOX_DEMO_CAMPAIGN), file, error)) << error;
    return file;
}

// Despite its name it does not end the test: a failed opening is recorded and null returned, so
// callers check before using the result.
std::unique_ptr<Database> OpenOrDie(const std::string& path) {
    std::string error;
    auto db = Database::Open(path, error);
    EXPECT_TRUE(db) << error;
    return db;
}

std::string IntegrityOf(Database& db) {
    if (db.Kind() != Engine::Sqlite) {
        return "ok";
    }
    Statement check(db, "PRAGMA integrity_check");
    // Takes the first row only. If no row comes, the text differs from "ok", so a comparison with
    // "ok" fails and shows the database's error.
    return check.Step() ? check.Text(0) : "no answer: " + db.LastError();
}

bool PublishDemoCampaign(Database& db) {
    std::string error;
    bool published = PublishCampaign(db, DemoCampaign(), error);
    EXPECT_TRUE(published) << error;
    return published;
}

// Uses a connection of its own that is closed on return, so a server can be started on the
// location afterwards.
bool PublishDemoCampaign(const std::string& location) {
    auto db = OpenOrDie(location);
    return db && PublishDemoCampaign(*db);
}

bool PublishAndLoadDemoCampaign(Database& db, Campaign& campaign) {
    if (!PublishDemoCampaign(db)) {
        return false;
    }
    std::string error;
    bool loaded = LoadCampaign(db, campaign, error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

// The table name is pasted in because SQL cannot bind names as parameters. A failed query gives
// -1, which no real count can be, so it is not mistaken for an empty table.
int64_t CountRows(Database& db, const char* table) {
    Statement count(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str());
    return count.Step() ? count.Int(0) : -1;
}

// SQLite drops one column per ALTER TABLE and refuses a column that an index still uses, so the
// indexes go first. PostgreSQL takes several columns in one statement and drops their indexes with
// them.
const char* WithoutConfirmations(Engine engine) {
    return engine == Engine::Sqlite
               ? "DROP INDEX votes_confirmation; DROP INDEX votes_unlinked; "
                 "ALTER TABLE votes DROP COLUMN confirmation_id; "
                 "ALTER TABLE votes DROP COLUMN confirmed; ALTER TABLE items DROP COLUMN "
                 "confirm; ALTER TABLE outbox DROP COLUMN purpose; DROP TABLE confirmations; "
                 "DROP TABLE trusted_senders; DROP TABLE held_outbox; "
                 "DROP TABLE held_web_form_messages; DROP TABLE vote_counts; "
                 "DROP TABLE refused_votes;"
               : "ALTER TABLE votes DROP COLUMN confirmation_id, DROP COLUMN confirmed; "
                 "ALTER TABLE items DROP COLUMN confirm; ALTER TABLE outbox DROP COLUMN purpose; "
                 "DROP TABLE confirmations, trusted_senders, held_outbox, "
                 "held_web_form_messages, vote_counts, refused_votes;";
}

ServerOptions TestServerOptions(const std::string& dbPath) {
    ServerOptions options;
    options.dbPath = dbPath;
    options.log = nullptr;
    // With no interval between checks, a campaign published while the server runs is seen at the
    // next request, without a wait in the test.
    options.campaignCheck = std::chrono::milliseconds(0);
    options.statusMaxAge = std::chrono::milliseconds(0);
    options.tallyInterval = std::chrono::milliseconds(0);
    options.threads = 4;
    // A busy test machine must not turn a slow read into an answer from memory; the tests of a
    // stalled database give the server's own wait.
    options.feedReadWait = std::chrono::seconds(5);
    return options;
}

RunningServer::RunningServer(const std::string& dbPath, FILE* log,
                             std::chrono::milliseconds requestDeadline)
    : server_(std::make_unique<VoxServer>()) {
    // Starts from the common test options and replaces only the two that this constructor takes;
    // the other constructor uses the caller's options unchanged.
    ServerOptions options = TestServerOptions(dbPath);
    options.log = log;
    options.requestDeadline = requestDeadline;
    std::string error;
    EXPECT_TRUE(server_->Start(options, error)) << error;
}

RunningServer::RunningServer(const ServerOptions& options)
    : server_(std::make_unique<VoxServer>()) {
    std::string error;
    EXPECT_TRUE(server_->Start(options, error)) << error;
}

// Runs even when the test has called Stop itself, so Stop has to bear a second call.
RunningServer::~RunningServer() {
    server_->Stop();
}

// The name must be given in lower case, as ParseResponse stores it. A missing header and an empty
// one both give an empty string.
std::string HttpResult::Header(const std::string& lowerName) const {
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

std::optional<HttpResult> ParseResponse(const std::string& raw) {
    size_t end = raw.find("\r\n\r\n");
    // The shortest start that holds a status is 12 characters long: in "HTTP/1.1 200" the code
    // stands at offsets 9 to 11.
    if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos || raw.size() < 12) {
        return std::nullopt;
    }
    HttpResult result;
    result.status = std::atoi(raw.substr(9, 3).c_str());
    size_t line = raw.find("\r\n") + 2;
    // Each pass reads one header line; the last ends at end itself, so line then becomes end + 2
    // and the loop stops. With no headers at all, line starts at end + 2 and nothing is read.
    while (line < end) {
        size_t next = raw.find("\r\n", line);
        std::string header = raw.substr(line, next - line);
        size_t colon = header.find(':');
        if (colon != std::string::npos) {
            std::string name = header.substr(0, colon);
            for (char& c : name) {
                // tolower is undefined for negative values, which a plain char may hold, hence the
                // cast to unsigned char.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            size_t value = header.find_first_not_of(' ', colon + 1);
            // A repeated header overwrites the earlier one, so the last value is kept.
            result.headers[name] = value == std::string::npos ? "" : header.substr(value);
        }
        line = next + 2;
    }
    // The body is whatever followed the blank line; it is not compared with Content-Length.
    result.body = raw.substr(end + 4);
    return result;
}

// "Connection: close" matters: RawExchange reads until the server closes, and a connection kept
// open would hold it until the timeout.
std::optional<HttpResult> TestClient::Get(const std::string& target) const {
    return ParseResponse(RawExchange(
        port_, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
}

std::optional<HttpResult> TestClient::Post(const std::string& target, const std::string& body,
                                           const std::string& type) const {
    return ParseResponse(RawExchange(port_, "POST " + target +
                                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Type: " +
                                                type + "\r\nContent-Length: " +
                                                std::to_string(body.size()) + "\r\n\r\n" + body));
}

std::string RawExchange(int port, const std::string& request, const char* from) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{20, 0};
    // The limit applies to each recv call, so it starts anew whenever data arrives.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The port is left at zero, so the system picks a free one and only the address is fixed.
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a signal
    // that would end the test program. A failed or partial send skips reading and gives an empty
    // string, which ParseResponse turns into no result.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        ssize_t n;
        // Zero means the server closed, a negative value an error or the timeout; either way, what
        // has arrived so far is returned.
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
            received.append(chunk, static_cast<size_t>(n));
        }
    }
    close(fd);
    return received;
}

StoreOutcome StoreVote(Database& db, const Campaign& campaign, const PublishedItem& action,
                       const VoteSubmission& vote, std::string& error) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return StoreOutcome::Failed;
    }
    VoteWriter writer(db);
    StoreOutcome outcome = writer.Store(campaign, action, vote, error);
    // Any outcome but Stored is passed on without a commit. Stored itself is returned only after
    // the commit below succeeds, so the caller can rely on the vote being in the database.
    if (outcome != StoreOutcome::Stored) {
        return outcome;
    }
    if (!transaction.Commit()) {
        error = "cannot commit the vote: " + db.LastError();
        return StoreOutcome::Failed;
    }
    return StoreOutcome::Stored;
}

} // namespace voxserver
