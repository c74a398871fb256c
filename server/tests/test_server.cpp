#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace voxserver {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voxserver-test-XXXXXX");
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CampaignFile DemoCampaign() {
    CampaignFile file;
    std::string error;
    EXPECT_TRUE(ParseCampaignFile(ReadText(VOX_DEMO_CAMPAIGN), file, error)) << error;
    return file;
}

std::unique_ptr<Database> OpenOrDie(const std::string& path) {
    std::string error;
    auto db = Database::Open(path, error);
    EXPECT_TRUE(db) << error;
    return db;
}

int64_t CountRows(Database& db, const char* table) {
    Statement count(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str());
    return count.Step() ? count.Int(0) : -1;
}

RunningServer::RunningServer(const std::string& dbPath, FILE* log, int readTimeoutSeconds)
    : server_(std::make_unique<VoxServer>()) {
    ServerOptions options;
    options.dbPath = dbPath;
    options.log = log;
    options.readTimeoutSeconds = readTimeoutSeconds;
    options.campaignCheck = std::chrono::milliseconds(0);
    options.threads = 4;
    std::string error;
    EXPECT_TRUE(server_->Start(options, error)) << error;
}

RunningServer::~RunningServer() {
    server_->Stop();
}

httplib::Client RunningServer::Client() const {
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(10, 0);
    return client;
}

std::string RawExchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char chunk[128];
        ssize_t n;
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
            received.append(chunk, static_cast<size_t>(n));
        }
    }
    close(fd);
    return received;
}

} // namespace voxserver
