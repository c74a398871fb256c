// A fresh database folder per test, and a voxserver answering on a free loopback port.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "campaign/campaign.h"
#include "storage/database.h"
#include "votes/vote_store.h"
#include "web/vox_server.h"

namespace voxserver {

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // The location of the test's database called name on the engine under test: name.db in
    // this folder, or a database of its own in the tests' PostgreSQL cluster, dropped with the
    // folder. The same name gives the same database.
    std::string Db(const std::string& name) const;

  private:
    std::string path_;
    mutable std::map<std::string, std::string> databases_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
CampaignFile DemoCampaign();
std::unique_ptr<Database> OpenOrDie(const std::string& path);
// SQLite's integrity check of db ("ok" when sound); "ok" on PostgreSQL, which has none.
std::string IntegrityOf(Database& db);
// Publishes the demo campaign in the database; false, with a test failure saying why, if not.
bool PublishDemoCampaign(Database& db);
bool PublishDemoCampaign(const std::string& location);
// The same, and loads the campaign as the server serves it.
bool PublishAndLoadDemoCampaign(Database& db, Campaign& campaign);
int64_t CountRows(Database& db, const char* table);
// One vote in a transaction of its own, written as the committer writes each vote of a batch.
StoreOutcome StoreVote(Database& db, const Campaign& campaign, const PublishedItem& action,
                       const VoteSubmission& vote, std::string& error);
// SQL that takes back what the schema's confirmations and bounds added (the tables' running
// tallies aside, and with the triggers on votes already gone), for the tests that rebuild an
// older database.
const char* WithoutConfirmations(Engine engine);

// A response as a test reads it; header names in lower case.
struct HttpResult {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string Header(const std::string& lowerName) const;
};

// Requests over one connection each, as the program makes them; nothing when no response came.
class TestClient {
  public:
    explicit TestClient(int port) : port_(port) {}
    std::optional<HttpResult> Get(const std::string& target) const;
    std::optional<HttpResult> Post(const std::string& target, const std::string& body,
                                   const std::string& type) const;

  private:
    int port_;
};

std::optional<HttpResult> ParseResponse(const std::string& raw);

class RunningServer {
  public:
    // Starts on dbPath, reading the campaign's revision on every request.
    explicit RunningServer(const std::string& dbPath, FILE* log = nullptr,
                           std::chrono::milliseconds requestDeadline = std::chrono::seconds(10));
    explicit RunningServer(const ServerOptions& options);
    ~RunningServer();
    int Port() const { return server_->Port(); }
    TestClient Client() const { return TestClient(Port()); }
    void Stop() { server_->Stop(); }
    uint64_t StatusRenders() const { return server_->StatusRenders(); }

  private:
    std::unique_ptr<VoxServer> server_;
};

// The options RunningServer starts with: a few threads, the campaign read on every request.
ServerOptions TestServerOptions(const std::string& dbPath);

// Sends request bytes as the program does (one connection, one send) and returns everything
// received until the server closes (or 20 s pass). from: the local address to connect from.
std::string RawExchange(int port, const std::string& request, const char* from = nullptr);

} // namespace voxserver
