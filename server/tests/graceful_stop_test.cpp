// SIGTERM is a clean stop: the real voxserver process, stopped by its pid while clients post
// votes, finishes the request it is reading, stores and answers every vote it has received,
// and exits 0. Every vote it answered OK is stored once, whole (`votes export` lists it once),
// and no client that reached it gets a refusal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "wire/vote_form.h"
#include "server_process.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

// Loads a child server with votes from several client threads, signals it under that load, then
// compares what the clients were told with what the database holds. The threads collect
// acknowledged voters and refusals under one mutex, while HalfSentVote keeps one request
// unfinished across the signal. Only when the process has ended and the threads are joined are the
// votes exported and the store opened again to count the rows of each vote.
constexpr int Clients = 6;
// The query for partial votes at the end spells this number out as 3; change both together.
constexpr int FriendsPerVote = 3;

std::string VoteOf(const std::string& voter) {
    std::string friends;
    for (int k = 0; k < FriendsPerVote; ++k) {
        friends += "f" + std::to_string(k) + "." + voter + "\r\n";
    }
    Activist activist = SampleActivist(voter.c_str());
    bool checked[5] = {true, true, false, false, false};
    std::string body =
        ProgramVoteBody(DemoCampaign().items[0], activist, 1, checked, "Kept.", friends.c_str());
    // The buffer is made as large as the request may need, then cut to the length BuildVotePost
    // returns.
    std::string request(VotePostCapacity(body.size(), "127.0.0.1"), '\0');
    request.resize(
        BuildVotePost(request.data(), request.size(), body.data(), body.size(), "127.0.0.1"));
    return request;
}

// A vote posted in two halves: the first before the stop, the rest after it.
class HalfSentVote {
  public:
    // Sends the first size / 2 bytes; Finish sends the remainder, so 901 bytes go as 450 and 451.
    // The 20-second receive timeout keeps a silent server from hanging the test, and MSG_NOSIGNAL
    // turns a closed connection into a failed send instead of a SIGPIPE that would end the test
    // process.
    HalfSentVote(int port, const std::string& request) : request_(request) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     send(fd_, request_.data(), request_.size() / 2, MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(request_.size() / 2);
    }
    ~HalfSentVote() { close(fd_); }
    bool Connected() const { return connected_; }
    // Sends the rest; everything received until the server closed.
    std::string Finish() {
        size_t rest = request_.size() - request_.size() / 2;
        std::string received;
        if (send(fd_, request_.data() + request_.size() / 2, rest, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(rest)) {
            char chunk[4096];
            ssize_t n;
            // Ends on 0 when the server closes, or on -1 at an error or the timeout; what came
            // before is still returned.
            while ((n = recv(fd_, chunk, sizeof chunk, 0)) > 0) {
                received.append(chunk, static_cast<size_t>(n));
            }
        }
        return received;
    }

  private:
    std::string request_;
    int fd_ = -1;
    bool connected_ = false;
};

// How many lines of the export name voter as the vote's address.
int ExportedTimes(const std::string& exported, const std::string& voter) {
    int times = 0;
    for (size_t at = exported.find("," + voter + ","); at != std::string::npos;
         at = exported.find("," + voter + ",", at + 1)) {
        ++times;
    }
    return times;
}

TEST(GracefulStop, SigtermFinishesTheVotesReceivedAndExitsZero) {
    TempFolder folder;
    std::string db = folder.Db("voxserver");
    {
        // The inner scope closes this store before the server process opens the same database.
        auto store = OpenOrDie(db);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*store, DemoCampaign(), error)) << error;
    }
    std::string log = folder.File("voxserver.log");
    ServerProcess server(db, log);
    ASSERT_GT(server.Port(), 0) << ReadText(log);
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::vector<std::string> refusals;
    std::atomic<bool> posting{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&, c] {
            // Posting goes on through the stop, until the server has ended; 2000 bounds the votes
            // of one client.
            for (int v = 0; posting && v < 2000; ++v) {
                std::string voter =
                    "c" + std::to_string(c) + "v" + std::to_string(v) + "@stopped.example";
                // The exchange runs outside the lock, so the clients really post at the same time.
                std::string reply = RawExchange(server.Port(), VoteOf(voter));
                std::lock_guard<std::mutex> lock(mutex);
                if (ReplyWord(reply) == "OK") {
                    acknowledged.insert(voter);
                    ++answered;
                } else if (!reply.empty()) {
                    refusals.push_back(reply.substr(0, 200));
                }
            }
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until votes are flowing, so that the signal lands in the middle of the load; the
    // deadline ends the wait if the server stops answering.
    while (answered < 60 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    HalfSentVote late(server.Port(), VoteOf("late@stopped.example"));
    ASSERT_TRUE(late.Connected());
    // A successful connect does not show that the server has begun to read, so it gets time to
    // take up the half request before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Signal(SIGTERM);
    // The second half is held back long enough for the stop to begin while this request is still
    // incomplete.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string lateReply = late.Finish();
    int status = server.Wait(30);
    posting = false;
    // Joined before the assertions below, because a failed ASSERT returns from the test and
    // destroying a running std::thread ends the process. After this the results are read without
    // the lock.
    for (std::thread& client : clients) {
        client.join();
    }
    ASSERT_NE(status, -1) << "the server did not end on SIGTERM";
    // A process killed by the signal itself has no exit status, so WIFEXITED tells a handled
    // SIGTERM from the default action.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    ASSERT_GE(answered, 60) << "the server acknowledged too few votes";
    EXPECT_EQ(ReplyWord(lateReply), "OK") << "the request being read at the stop: " << lateReply;
    EXPECT_TRUE(refusals.empty()) << refusals.size() << " refused, first: " << refusals[0];
    // The late vote then goes through the same storage checks as the others.
    if (ReplyWord(lateReply) == "OK") {
        acknowledged.insert("late@stopped.example");
    }

    int exit = -1;
    std::string exported = RunVoxserver({"votes", "export", "--db", db}, exit);
    ASSERT_EQ(exit, 0);
    auto store = OpenOrDie(db);
    EXPECT_EQ(IntegrityOf(*store), "ok");
    Statement find(*store, "SELECT (SELECT COUNT(*) FROM vote_recipients r "
                           "WHERE r.vote_id = v.id), (SELECT COUNT(*) FROM outbox o "
                           "WHERE o.vote_id = v.id), (SELECT COUNT(*) FROM invitations i "
                           "WHERE i.vote_id = v.id) FROM votes v WHERE v.email = ?");
    int wrong = 0;
    for (const std::string& voter : acknowledged) {
        EXPECT_EQ(ExportedTimes(exported, voter), 1) << voter;
        find.Reset();
        find.Bind(1, voter);
        ASSERT_TRUE(find.Step()) << voter;
        // Two checked recipients give two recipient rows and two outbox messages, and each friend
        // gives one invitation.
        bool whole = find.Int(0) == 2 && find.Int(1) == 2 && find.Int(2) == FriendsPerVote;
        EXPECT_TRUE(whole) << voter << ": " << find.Int(0) << " recipients, " << find.Int(1)
                           << " messages, " << find.Int(2) << " invitations";
        // Gives up at the sixth incomplete vote, to keep the output of a broken run short.
        if (!whole && ++wrong > 5) {
            break;
        }
    }
    // Nothing half stored: every vote of the load has all its rows.
    Statement partial(*store,
                      "SELECT COUNT(*) FROM votes v WHERE v.email LIKE '%@stopped.example' "
                      "AND ((SELECT COUNT(*) FROM vote_recipients r WHERE r.vote_id = v.id) "
                      "<> 2 OR (SELECT COUNT(*) FROM invitations i WHERE i.vote_id = v.id) "
                      "<> 3)");
    // This also covers votes stored without their client ever seeing the OK, which the loop over
    // acknowledged cannot find.
    ASSERT_TRUE(partial.Step());
    EXPECT_EQ(partial.Int(0), 0);
}

} // namespace
} // namespace voxserver
