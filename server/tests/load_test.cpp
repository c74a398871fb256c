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
#include <map>
#include <optional>
#include <chrono>
#include <thread>
#include <vector>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "web/connection_admission.h"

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

// Sends request on fd and reads the answer to the end of the stream; nothing when none came.
std::optional<HttpResult> Ask(int fd, const std::string& request) {
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char chunk[4096];
    pollfd watch{fd, POLLIN, 0};
    while (poll(&watch, 1, 5000) == 1) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            break;
        }
        raw.append(chunk, static_cast<size_t>(n));
    }
    return ParseResponse(raw);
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
    std::vector<int> open;
    for (int fd : greedy) {
        if (!ClosedByServer(fd, std::chrono::milliseconds(300))) {
            open.push_back(fd);
        }
    }
    EXPECT_EQ(open.size(), 16u) << "eight are served, eight more told to come back, 34 refused";
    std::map<int, int> statuses;
    for (int fd : open) {
        auto answer = Ask(fd, "GET /main_index.php HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(answer) << "an open connection is answered";
        ++statuses[answer->status];
        if (answer->status == 503) {
            EXPECT_EQ(answer->Header("retry-after"), "2");
        }
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{200, 8}, {503, 8}}));
    auto feed = server.Client().Get("/cgi-bin/voxmain.cgi?ver=1.09");
    ASSERT_TRUE(feed) << "another address is served";
    EXPECT_EQ(feed->status, 200);
    for (int fd : greedy) {
        close(fd);
    }
}

// Fifty voters behind one address (a school, a carrier's NAT) post at once, beyond the default
// bound of 32: each gets an HTTP answer, those over the bound a 503 with Retry-After, which the
// program retries; every vote is then stored. Refused connections are not counted, so the
// retries get in.
TEST_F(LoadTest, FiftyVotersBehindOneAddressAreAllAnswered) {
    ServerOptions options = Options();
    RunningServer server(options);
    ASSERT_EQ(options.connectionsPerAddress, 32u);
    const CampaignItem water = DemoCampaign().items[0];
    bool none[5] = {};
    auto post = [&](int i) {
        std::string email = "pupil" + std::to_string(i) + "@example.org";
        std::string body = ProgramVoteBody(water, SampleActivist(email.c_str()), 1, none);
        return "POST /cgi-bin/action3.cgi HTTP/1.1\r\nHost: x\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // All fifty connected before any posts: they are there at once, however fast votes go.
    std::vector<int> voters;
    for (int i = 0; i < 50; ++i) {
        voters.push_back(ConnectFrom("127.0.0.7", server.Port()));
        ASSERT_GE(voters.back(), 0);
    }
    std::vector<int> again;
    size_t stored = 0;
    for (int i = 0; i < 50; ++i) {
        auto answer = Ask(voters[i], post(i));
        ASSERT_TRUE(answer) << "voter " << i << " got no HTTP answer";
        if (answer->status == 503) {
            EXPECT_EQ(answer->Header("retry-after"), "2") << i;
            EXPECT_EQ(answer->body.rfind("REFUSED\r\n", 0), 0u) << answer->body;
            again.push_back(i);
        } else {
            EXPECT_EQ(answer->body.rfind("OK\r\n", 0), 0u) << i << ": " << answer->body;
            ++stored;
        }
        close(voters[i]);
    }
    // The bound's 32 at least are served at once; as served ones close, one still waiting may be
    // taken in their place, so a few more may be too. Every one of the 50 got an answer.
    EXPECT_GE(stored, 32u);
    EXPECT_LT(stored, 50u) << "none was held back by the bound";
    EXPECT_EQ(stored + again.size(), 50u);
    for (int i : again) {
        int fd = ConnectFrom("127.0.0.7", server.Port());
        auto answer = Ask(fd, post(i));
        close(fd);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body.rfind("OK\r\n", 0), 0u) << i << ": " << answer->body;
    }
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 50);
}

// A client that asks for the program's update and never reads it: the server hands the answer
// to the kernel (it fits the connection's send buffer) and closes, the kernel holds what it has
// not sent, and the connection stays counted against its address until those bytes are gone
// (or its deadline), so one address cannot pile unsent answers up in orphaned sockets.
TEST_F(LoadTest, AnswersNotReadKeepTheirConnectionsCounted) {
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishVersion(*db, "1.10", "MZ" + std::string(60 * 1024, 'p'), "", error))
            << error;
    }
    ServerOptions options = Options();
    options.connectionsPerAddress = 4;
    options.requestDeadline = std::chrono::seconds(30);
    RunningServer server(options);
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        int small = 4096; // a client that takes almost nothing
        int fd = ConnectFrom("127.0.0.6", server.Port());
        ASSERT_GE(fd, 0);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const char request[] = "GET /cgi-bin/voxnew.cgi HTTP/1.1\r\nHost: x\r\n\r\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    // Well past the server's handing its last bytes to the kernel: they are stuck there.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int fifth = ConnectFrom("127.0.0.6", server.Port());
    auto busy = Ask(fifth, "GET /main_index.php HTTP/1.1\r\nHost: x\r\n\r\n");
    close(fifth);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503) << "four unread answers still count";
    // One is read to its end: the answer is whole. The others go away unread. Either way the
    // bytes leave, and the address is served again.
    int large = 1 << 20;
    setsockopt(idle[0], SOL_SOCKET, SO_RCVBUF, &large, sizeof large);
    char chunk[65536];
    size_t total = 0;
    for (ssize_t n; (n = recv(idle[0], chunk, sizeof chunk, 0)) > 0;) {
        total += static_cast<size_t>(n);
    }
    EXPECT_GT(total, 80u * 1024) << "the whole answer arrives";
    for (int fd : idle) {
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int sixth = ConnectFrom("127.0.0.6", server.Port());
    auto served = Ask(sixth, "GET /main_index.php HTTP/1.1\r\nHost: x\r\n\r\n");
    close(sixth);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

// One subscriber's IPv6 addresses share a /64: they count as one address; IPv4 by the whole
// address, also when it comes mapped into IPv6.
TEST(AddressCountsKey, CountsIpv6ByItsSlash64) {
    auto key = [](const char* text) {
        sockaddr_storage storage{};
        if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr) == 1) {
            storage.ss_family = AF_INET;
        } else {
            EXPECT_EQ(
                inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr), 1)
                << text;
            storage.ss_family = AF_INET6;
        }
        return AddressCounts::KeyOf(reinterpret_cast<const sockaddr*>(&storage));
    };
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    const Pair pairs[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:fffe", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::ffff:192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"::1", "::2", true},
        {"192.0.2.1", "::c000:201", false},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(key(p.a) == key(p.b), p.same) << p.a << " " << p.b;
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
