// A fresh database folder per test, and a voxserver answering on a free loopback port.
#pragma once
#include <httplib.h>

#include <memory>
#include <string>

#include "campaign.h"
#include "sqlite_db.h"
#include "vox_server.h"

namespace voxserver {

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string ReadText(const std::string& path);
CampaignFile DemoCampaign();
std::unique_ptr<Database> OpenOrDie(const std::string& path);
int64_t CountRows(Database& db, const char* table);

class RunningServer {
  public:
    // Starts on dbPath, reading the campaign's revision on every request.
    explicit RunningServer(const std::string& dbPath, FILE* log = nullptr,
                           int readTimeoutSeconds = 10);
    ~RunningServer();
    int Port() const { return server_->Port(); }
    httplib::Client Client() const;
    void Stop() { server_->Stop(); }

  private:
    std::unique_ptr<VoxServer> server_;
};

// Sends request bytes as the program does (one connection, one send) and returns everything
// received until the server closes.
std::string RawExchange(int port, const std::string& request);

} // namespace voxserver
