// Slow, idle and greedy clients against the server, all on loopback addresses, bounded in count
// and time. The checks are on outcomes (answered, closed, refused) with bounds far above the
// milliseconds a request takes when the server is calm.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"

namespace voxserver {
namespace {

using Clock = std::chrono::steady_clock;

// A connection to the server from the local address from; -1 when it cannot be made.
int ConnectFrom(const std::string& from, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed the connection (end of stream or reset), waiting up to wait.
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(wait.count())) <= 0) {
        return false;
    }
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Connections that send a request's first bytes and then one more byte now and then, never
// finishing the headers, until stopped.
class Tricklers {
  public:
    Tricklers(int port, const std::vector<std::string>& addresses) {
        for (const std::string& from : addresses) {
            int fd = ConnectFrom(from, port);
            if (fd >= 0) {
                const char start[] = "GET /cgi-bin/voxmain.cgi HTTP/1.1\r\nX-Slow: ";
                send(fd, start, sizeof start - 1, MSG_NOSIGNAL);
                fds_.push_back(fd);
            }
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                for (int fd : fds_) {
                    send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_) {
            close(fd);
        }
    }
    size_t Connected() const { return fds_.size(); }
    size_t StillOpen() const {
        size_t open = 0;
        for (int fd : fds_) {
            open += ClosedByServer(fd, std::chrono::milliseconds(0)) ? 0 : 1;
        }
        return open;
    }
    const std::vector<int>& Fds() const { return fds_; }

  private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// count loopback addresses of their own, 127.0.10.1 on.
std::vector<std::string> Addresses(int count) {
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) {
        addresses.push_back("127.0." + std::to_string(10 + i / 250) + "." +
                            std::to_string(1 + i % 250));
    }
    return addresses;
}

class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(PublishDemoCampaign(DbPath())); }
    std::string DbPath() const { return folder.Db("voxserver"); }
    ServerOptions Options() const {
        ServerOptions options = TestServerOptions(DbPath());
        options.threads = 2;
        return options;
    }
    TempFolder folder;
};

constexpr auto Generous = std::chrono::seconds(5);

TEST_F(LoadTest, TwoHundredSlowClientsLeaveFeedsAndVotesTheirPace) {
    RunningServer server(Options());
    Tricklers slow(server.Port(), Addresses(200));
    ASSERT_EQ(slow.Connected(), 200u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TestClient client = server.Client();
    Activist activist = SampleActivist();
    bool none[5] = {};
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        auto feed = client.Get("/cgi-bin/voxmain.cgi?email=a%40example.org&ver=1.09&ser=0000" +
                               std::to_string(1000 + i));
        ASSERT_TRUE(feed) << "feed " << i << " was not answered";
        EXPECT_EQ(feed->status, 200);
        EXPECT_EQ(feed->body.substr(0, 1), "D");
        EXPECT_LT(Clock::now() - start, Generous) << "feed " << i;

        start = Clock::now();
        std::string email = "voter" + std::to_string(i) + "@example.org";
        CopyText(activist.email, email.c_str());
        auto vote = client.Post("/cgi-bin/action3.cgi",
                                ProgramVoteBody(DemoCampaign().items[0], activist, 1, none),
                                "application/x-www-form-urlencoded");
        ASSERT_TRUE(vote) << "vote " << i << " was not answered";
        EXPECT_EQ(vote->body.substr(0, 4), "OK\r\n") << vote->body;
        EXPECT_LT(Clock::now() - start, Generous) << "vote " << i;
    }
    EXPECT_EQ(slow.StillOpen(), 200u) << "the slow clients were held, not refused";
}

TEST_F(LoadTest, ARequestStillArrivingAtItsDeadlineIsClosed) {
    ServerOptions options = Options();
    options.requestDeadline = std::chrono::seconds(1);
    RunningServer server(options);
    Tricklers slow(server.Port(), {"127.0.0.1"});
    ASSERT_EQ(slow.Connected(), 1u);
    // A byte every 100 ms keeps the connection busy: only the whole-request deadline ends it.
    EXPECT_TRUE(ClosedByServer(slow.Fds()[0], Generous));
}

TEST_F(LoadTest, OneAddressHoldsOnlyItsShareOfConnections) {
    ServerOptions options = Options();
    options.connectionsPerAddress = 8;
    RunningServer server(options);
    std::vector<int> greedy;
    for (int i = 0; i < 50; ++i) {
        greedy.push_back(ConnectFrom("127.0.0.9", server.Port()));
        ASSERT_GE(greedy.back(), 0);
    }
    size_t closed = 0;
    for (int fd : greedy) {
        closed += ClosedByServer(fd, std::chrono::milliseconds(300)) ? 1 : 0;
    }
    EXPECT_EQ(closed, 42u) << "eight are kept, the rest refused";
    auto feed = server.Client().Get("/cgi-bin/voxmain.cgi?ver=1.09");
    ASSERT_TRUE(feed) << "another address is served";
    EXPECT_EQ(feed->status, 200);
    for (int fd : greedy) {
        close(fd);
    }
}

TEST_F(LoadTest, AnAnnouncedOversizedVoteIsRefusedBeforeItsBody) {
    ServerOptions options = Options();
    options.requestDeadline = std::chrono::seconds(60);
    RunningServer server(options);
    // The body never comes: the answer must not wait for it (the exchange gives up after 20 s).
    std::string raw = RawExchange(server.Port(), "POST /cgi-bin/action3.cgi HTTP/1.0\r\n"
                                                 "Content-Type: application/x-www-form-urlencoded"
                                                 "\r\nContent-Length: 100000000\r\n\r\nemail=");
    auto response = ParseResponse(raw);
    ASSERT_TRUE(response) << raw;
    EXPECT_EQ(response->status, 413);
    EXPECT_EQ(response->body.rfind("REFUSED\r\n", 0), 0u) << response->body;
}

} // namespace
} // namespace voxserver
