// Five faults under a vote load, one after the other: PostgreSQL restarted fast, restarted
// immediately (its next start recovers from the write-ahead log), stopped for a while, every one
// of its processes stopped (SIGSTOP) for a while, and one of three servers behind nginx killed
// (SIGKILL). The servers share a cluster of this test's own; two of them deliver the outbox to a
// loopback relay. Afterwards every acknowledged vote is stored once with its recipient and its
// message, the tallies say what the votes say, and the relay got each message once. The time
// without an acknowledged vote is printed for each fault.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "loopback_smtp_relay.h"
#include "private_cluster.h"
#include "server_process.h"
#include "test_database.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"
#include "votes/exports.h"

// POSIX leaves the declaration of this variable to the program; it is handed to posix_spawnp so
// that nginx inherits the test's environment.
extern char** environ;

namespace voxserver {
namespace {

using Clock = std::chrono::steady_clock;

// nginx on a free loopback port in front of the servers, its files in folder; stopped by its
// pid at the end.
class NginxFront {
  public:
    // Writes a configuration, starts nginx on it and waits for a first answer. Failures are not
    // thrown: pid_ stays at or returns to -1, and Port() then gives 0 for the caller to check.
    NginxFront(const std::string& folder, const std::vector<int>& backends) {
        int socket = BindLoopback(port_);
        if (socket < 0) {
            return;
        }
        close(socket); // let go just before nginx binds it
        std::string upstreams;
        for (int backend : backends) {
            upstreams += "        server 127.0.0.1:" + std::to_string(backend) + ";\n";
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before nginx is started. With "daemon off" nginx stays the very process that
        // was spawned, so pid_ remains the right target for the signal and the wait in the
        // destructor.
        std::ofstream(folder + "/nginx.conf")
            << "worker_processes 1;\npid " << folder << "/nginx.pid;\nerror_log " << folder
            << "/error.log;\ndaemon off;\nevents { worker_connections 1024; }\nhttp {\n"
            << "    access_log off;\n    client_body_temp_path " << folder << "/body;\n"
            << "    proxy_temp_path " << folder << "/proxy;\n    fastcgi_temp_path " << folder
            << "/fastcgi;\n    uwsgi_temp_path " << folder << "/uwsgi;\n    scgi_temp_path "
            << folder << "/scgi;\n    upstream voxservers {\n"
            << upstreams << "    }\n    server {\n        listen 127.0.0.1:" << port_
            << ";\n        client_max_body_size 300k;\n        location / {\n"
            << "            proxy_pass http://voxservers;\n"
            << "            proxy_set_header Connection close;\n"
            << "            proxy_connect_timeout 2s;\n        }\n    }\n}\n";
        std::string conf = folder + "/nginx.conf", log = folder + "/error.log";
        std::vector<std::string> words = {"nginx", "-p", folder, "-e", log, "-c", conf};
        // These pointers lead into the strings of words, so words must neither change nor go out
        // of scope before the spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        // Ready once it answers (from one of the servers).
        auto deadline = Clock::now() + std::chrono::seconds(10);
        // A failed spawn skips the wait altogether, since pid_ is then -1. Otherwise the loop
        // polls every 20 ms and gives up after 10 s.
        while (pid_ > 0 && !TestClient(port_).Get("/status") && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~NginxFront() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Reaping the child also means nginx has finished before the fixture goes on to tear
            // down the servers and the folder it writes to.
            waitpid(pid_, nullptr, 0);
        }
    }
    NginxFront(const NginxFront&) = delete;
    NginxFront& operator=(const NginxFront&) = delete;
    int Port() const { return pid_ > 0 ? port_ : 0; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Takes the three characters after the first blank: "HTTP/1.1 200 OK" gives "200". A reply without
// a blank, such as an empty one from a broken connection, gives an empty string.
std::string StatusOf(const std::string& raw) {
    size_t space = raw.find(' ');
    return space == std::string::npos ? "" : raw.substr(space + 1, 3);
}

// Clients posting votes through one port until stopped, each vote a voter of its own, as the
// program posts them (no retry here: a refused vote is simply not acknowledged).
class VoteStream {
  public:
    // The threads start in the constructor's body, when the members declared after clients_, such
    // as the mutex and the vectors, are already built. Starting them in the initializer list would
    // let Post touch members that do not exist yet.
    VoteStream(int port, int clients) {
        for (int c = 0; c < clients; ++c) {
            clients_.emplace_back([this, port, c] { Post(port, c); });
        }
    }
    // A failed ASSERT in the test returns early, and this still joins the threads before the
    // members they use are destroyed.
    ~VoteStream() { Stop(); }
    void Stop() {
        posting_ = false;
        // Stop runs twice in a normal test, once by name and once from the destructor; the
        // joinable check makes the second run do nothing.
        for (std::thread& client : clients_) {
            if (client.joinable()) {
                client.join();
            }
        }
    }
    size_t Acknowledged() {
        std::lock_guard<std::mutex> lock(mutex_);
        return voters_.size();
    }
    // Waits until count votes are acknowledged, at most the given time.
    bool WaitFor(size_t count, std::chrono::seconds most) {
        auto deadline = Clock::now() + most;
        while (Acknowledged() < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The count is read once more, so votes that arrived between the last poll and the
        // deadline still decide the result.
        return Acknowledged() >= count;
    }
    // The longest time without an acknowledgment that overlaps [from, to].
    double LongestGap(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Clock::time_point> times = ackTimes_;
        std::sort(times.begin(), times.end());
        double longest = 0;
        for (size_t k = 1; k < times.size(); ++k) {
            // Picks pairs of neighbouring acknowledgments whose interval touches the fault. With
            // acknowledgments at 1.0, 1.2, 4.5 and 4.6 s and a fault from 1.3 to 4.3 s, only the
            // pair 1.2 and 4.5 qualifies, giving 3.3 s. A gap needs an acknowledgment at both
            // ends, so fewer than two give 0.
            if (times[k] >= from && times[k - 1] <= to) {
                longest = std::max(longest,
                                   std::chrono::duration<double>(times[k] - times[k - 1]).count());
            }
        }
        return longest;
    }
    std::vector<std::string> Voters() {
        std::lock_guard<std::mutex> lock(mutex_);
        return voters_;
    }
    std::map<std::string, int> Statuses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }

  private:
    void Post(int port, int client) {
        const CampaignItem water = DemoCampaign().items[0];
        for (int v = 0; posting_; ++v) {
            std::string voter = "c" + std::to_string(client) + "v" + std::to_string(v) + "@f.org";
            Activist activist = SampleActivist(voter.c_str());
            bool checked[5] = {true, false, false, false, false};
            // Votes 0, 3, 6 and so on are No and the others Yes, so both tallies compared at the
            // end have something to count.
            std::string raw =
                PostProgramVote(port, ProgramVoteBody(water, activist, v % 3 ? 1 : 0, checked));
            bool ok = StatusOf(raw) == "200" && ReplyWord(raw) == "OK";
            // The lock is taken only after the reply is in. Holding it during the request would
            // make the clients post one at a time and block the waiting test.
            std::lock_guard<std::mutex> lock(mutex_);
            // Refusals are counted as well, under keys such as "200 OK"; the test goes through
            // these keys at the end to see that nothing unexpected was answered.
            ++statuses_[StatusOf(raw) + " " + ReplyWord(raw)];
            if (ok) {
                voters_.push_back(voter);
                ackTimes_.push_back(Clock::now());
            }
        }
    }

    std::atomic<bool> posting_{true};
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::vector<std::string> voters_;
    std::vector<Clock::time_point> ackTimes_;
    std::map<std::string, int> statuses_;
};

struct Fault {
    const char* name;
    // The returned bool says whether the fault really took place and was undone as planned; the
    // test stops on false, because the figures after it would mean nothing.
    std::function<bool()> strike; // returns once the fault is over
};

class PostgresOnlyFiveFaults : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the body can rely on three servers
    // and a front being there.
    void SetUp() override {
        ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
        ASSERT_FALSE(cluster.Url().empty()) << "the private cluster did not start";
        auto db = OpenOrDie(cluster.Url());
        std::string error;
        ASSERT_TRUE(db && PublishCampaign(*db, DemoCampaign(), error)) << error;
        // nginx's workers run as their own user and write their temporary files here.
        chmod(folder.Path().c_str(), 0755);
        // The whole load reaches the servers from one loopback address and at a high rate, which
        // is why the limits per address and per email are passed as 0.
        const std::vector<std::string> common = {"--threads",
                                                 "2",
                                                 "--per-address",
                                                 "0",
                                                 "--lock-wait",
                                                 "1000",
                                                 "--votes-per-address-minute",
                                                 "0",
                                                 "--votes-per-address-day",
                                                 "0",
                                                 "--votes-per-email-day",
                                                 "0",
                                                 "--emails-per-address-day",
                                                 "0"};
        std::vector<std::string> delivering = common;
        for (const char* word :
             {"--smtp-relay", "", "--smtp-from", "votes@narvel.example", "--smtp-interval", "1"}) {
            delivering.push_back(word);
        }
        // Fills the empty word left after --smtp-relay. The common list has 14 words, so
        // --smtp-relay sits at index 14 and its value at 15; a word put in between would break
        // this index.
        delivering[common.size() + 1] = "127.0.0.1:" + std::to_string(relay.Port());
        std::vector<int> ports;
        for (int k = 0; k < 3; ++k) {
            // Servers 0 and 1 get the relay options. Server 2, the one killed by the last fault,
            // does not, so that kill cannot cut a delivery in half and cause a second sending.
            servers.push_back(std::make_unique<ServerProcess>(
                cluster.Url(), folder.File("server" + std::to_string(k) + ".log"),
                k < 2 ? delivering : common));
            ASSERT_GT(servers.back()->Port(), 0) << "server " << k << " did not start";
            ports.push_back(servers.back()->Port());
        }
        front = std::make_unique<NginxFront>(folder.Path(), ports);
        ASSERT_GT(front->Port(), 0) << "nginx did not start";
    }

    // Members are destroyed in reverse order: nginx first, then the servers, the relay, the
    // cluster and last the folder that holds their files. Reordering these lines changes the
    // shutdown.
    TempFolder folder;
    PrivateCluster cluster;
    LoopbackSmtpRelay relay;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::unique_ptr<NginxFront> front;
};

// Each stored vote's rows by its voter: {votes, recipients, outbox messages}.
std::map<std::string, std::vector<int64_t>> StoredVotes(Database& db) {
    std::map<std::string, std::vector<int64_t>> stored;
    // Joining two child tables multiplies rows: a vote with 2 recipients and 2 messages yields 4,
    // and DISTINCT brings the counts back to 2 and 2. The left joins keep a vote that has no child
    // rows, which then shows as 0 instead of vanishing from the result.
    Statement rows(db, "SELECT v.email, COUNT(DISTINCT v.id), COUNT(DISTINCT r.slot), "
                       "COUNT(DISTINCT o.id) FROM votes v "
                       "LEFT JOIN vote_recipients r ON r.vote_id = v.id "
                       "LEFT JOIN outbox o ON o.vote_id = v.id GROUP BY v.email");
    while (rows.Step()) {
        stored[rows.Text(0)] = {rows.Int(1), rows.Int(2), rows.Int(3)};
    }
    return stored;
}

int64_t Count(Database& db, const char* sql) {
    Statement count(db, sql);
    // Without a row the result is -1, which cannot be mistaken for a count of 0; WaitForDelivery
    // would otherwise take it for an empty outbox.
    return count.Step() ? count.Int(0) : -1;
}

// Waits (at most 60 s) until the delivering servers have sent every message; those left.
int64_t WaitForDelivery(Database& db) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    const char* unsent = "SELECT COUNT(*) FROM outbox WHERE sent_at IS NULL";
    while (Count(db, unsent) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Count(db, unsent);
}

TEST_F(PostgresOnlyFiveFaults, EveryAcknowledgedVoteIsStoredOnceAndEveryMessageSentOnce) {
    const Fault faults[] = {
        {"PostgreSQL restarted (fast)", [&] { return cluster.Restart("fast"); }},
        {"PostgreSQL restarted (immediate)", [&] { return cluster.Restart("immediate"); }},
        {"PostgreSQL stopped for 3 s",
         [&] {
             bool stopped = cluster.Stop("fast");
             std::this_thread::sleep_for(std::chrono::seconds(3));
             // Start comes first in the expression so that the cluster is started again even when
             // the stop reported failure.
             return cluster.Start() && stopped;
         }},
        {"every PostgreSQL process stopped (SIGSTOP) for 3 s",
         [&] {
             // The stall object lives until the lambda returns, so its destruction still falls
             // inside the measured duration of the fault.
             StalledCluster stall(cluster);
             std::this_thread::sleep_for(std::chrono::seconds(3));
             return stall.Count() >= 3;
         }},
        {"one of three servers killed (SIGKILL)",
         [&] {
             servers[2]->Signal(SIGKILL);
             return servers[2]->Wait(10) != -1;
         }},
    };
    VoteStream stream(front->Port(), 8);
    for (const Fault& fault : faults) {
        // The target is 30 more than the count at this moment. These votes put an acknowledgment
        // before the fault and the matching wait below puts one after it, the two ends LongestGap
        // needs.
        ASSERT_TRUE(stream.WaitFor(stream.Acknowledged() + 30, std::chrono::seconds(60)))
            << "too few votes acknowledged before: " << fault.name;
        auto began = Clock::now();
        ASSERT_TRUE(fault.strike()) << fault.name;
        auto ended = Clock::now();
        EXPECT_TRUE(stream.WaitFor(stream.Acknowledged() + 30, std::chrono::seconds(60)))
            << "no votes acknowledged again after: " << fault.name;
        std::printf("fault: %s: %.3f s without an acknowledged vote (the fault took %.3f s)\n",
                    fault.name, stream.LongestGap(began, ended),
                    std::chrono::duration<double>(ended - began).count());
    }
    // From here on no new votes come in, so the outbox can drain to 0 and the later queries all
    // see the same set of votes.
    stream.Stop();
    auto db = OpenOrDie(cluster.Url());
    ASSERT_EQ(WaitForDelivery(*db), 0) << "messages left unsent";
    std::map<std::string, std::vector<int64_t>> stored = StoredVotes(*db);
    int missing = 0;
    for (const std::string& voter : stream.Voters()) {
        auto found = stored.find(voter);
        // The increment stands last in the condition, so it runs for every bad vote, while only
        // the first five are reported by name.
        if ((found == stored.end() || found->second != std::vector<int64_t>{1, 1, 1}) &&
            ++missing <= 5) {
            ADD_FAILURE() << "the acknowledged vote of " << voter << " is not stored once, whole";
        }
    }
    EXPECT_EQ(missing, 0) << "of " << stream.Voters().size() << " acknowledged";
    // This covers votes that were stored but whose acknowledgment got lost in a fault: they too
    // must be whole, with one recipient and one message.
    for (const auto& [voter, rows] : stored) {
        EXPECT_EQ(rows, (std::vector<int64_t>{1, 1, 1})) << voter;
    }
    // Every vote ticks a single recipient, so the outbox should hold as many messages as there are
    // voters.
    int64_t outbox = Count(*db, "SELECT COUNT(*) FROM outbox");
    EXPECT_EQ(outbox, static_cast<int64_t>(stored.size()));
    std::map<std::string, int> sent;
    for (const std::string& message : relay.Messages()) {
        ++sent[message];
    }
    int64_t twice = 0, total = 0;
    for (const auto& [message, times] : sent) {
        total += times;
        if (times > 1 && ++twice <= 5) {
            ADD_FAILURE() << "sent " << times << " times: " << message;
        }
    }
    EXPECT_EQ(twice, 0);
    // No text seen twice and a total equal to the outbox together mean that nothing was repeated
    // and nothing left out.
    EXPECT_EQ(total, outbox) << "messages the relay got, against the outbox";
    std::vector<QuestionTally> tallies = LoadTallies(*db);
    ASSERT_FALSE(tallies.empty());
    EXPECT_EQ(tallies[0].code, "water26");
    EXPECT_EQ(tallies[0].yes, Count(*db, "SELECT COUNT(*) FROM votes WHERE vote = 'Yes'"));
    EXPECT_EQ(tallies[0].no, Count(*db, "SELECT COUNT(*) FROM votes WHERE vote = 'No'"));
    for (const auto& [status, count] : stream.Statuses()) {
        std::printf("replies: %s x%d\n", status.c_str(), count);
        // Only success and the gateway codes 502 and 503 are accepted. A dropped connection gives
        // an empty status and fails here, so nginx itself must keep answering through the faults.
        EXPECT_TRUE(status == "200 OK" || status.rfind("503", 0) == 0 ||
                    status.rfind("502", 0) == 0)
            << status << " x" << count;
    }
}

} // namespace
} // namespace voxserver
