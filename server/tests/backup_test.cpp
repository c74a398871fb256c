// Online backup: `voxserver backup` copies the database of a server taking votes, `restore`
// makes a new database of the copy, and every vote answered OK before the backup began is in
// it, whole. Restore never writes over a database; both make their files 0600.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "server_process.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

// Runs voxserver's backup and restore commands on real database files and judges them by exit
// code, printed words, file modes and the rows found afterwards. In the load test, client threads
// post votes and record those answered OK in a set shared under a mutex; a copy of that set, taken
// before the backup starts, is what the restored database has to contain. The other tests give the
// commands requests they must turn down, then look for files that should not have appeared. ExitOf
// yields -1 for a process that did not exit normally, so a crash matches no expected code.
int ExitOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Yields 0 when stat fails, so a test that expects 0 is asserting that the file does not exist.
// The mask drops the file type: a regular file's 0100600 becomes 0600.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(SqliteOnlyBackup, ACopyTakenUnderLoadHoldsEveryVoteAnsweredBeforeIt) {
    TempFolder folder;
    std::string db = folder.Db("voxserver");
    {
        // The block closes this connection before the server process opens the same database. The
        // campaign has to be published first, because the votes below answer its first item.
        auto store = OpenOrDie(db);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*store, DemoCampaign(), error)) << error;
    }
    std::string log = folder.File("voxserver.log");
    ServerProcess server(db, log);
    ASSERT_GT(server.Port(), 0) << ReadText(log);
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<bool> posting{true};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            // A client stops when the flag drops or after 3000 votes, so the four together post
            // 12,000 at most.
            for (int v = 0; posting && v < 3000; ++v) {
                std::string voter =
                    "c" + std::to_string(c) + "v" + std::to_string(v) + "@backed.example";
                Activist activist = SampleActivist(voter.c_str());
                // Two ticked recipients and one friend's address: these are the 2 recipient rows
                // and 1 invitation that the restored vote is checked for.
                bool checked[5] = {true, true, false, false, false};
                std::string friends = "friend." + voter + "\r\n";
                std::string body = ProgramVoteBody(DemoCampaign().items[0], activist, 1, checked,
                                                   "Kept.", friends.c_str());
                // A voter enters the set only once the OK has arrived. The database may be ahead
                // of the set, but the set holds no vote that is still unanswered.
                if (ReplyWord(PostProgramVote(server.Port(), body)) == "OK") {
                    std::lock_guard<std::mutex> lock(mutex);
                    acknowledged.insert(voter);
                }
            }
        });
    }
    // Reaching the 60 s limit does not fail here; the check for 100 voters after the joins reports
    // it.
    auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < wait) {
        std::lock_guard<std::mutex> lock(mutex);
        if (acknowledged.size() >= 100) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::set<std::string> before;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = acknowledged;
    }
    std::string copy = folder.File("copy.db");
    int status = -1;
    std::string said = RunVoxserver({"backup", "--db", db, "--to", copy}, status);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // votes go on after it
    posting = false;
    for (std::thread& client : clients) {
        client.join();
    }
    // The assertions wait until the clients are joined: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would terminate the whole program.
    ASSERT_EQ(ExitOf(status), 0) << said;
    ASSERT_GE(before.size(), 100u);
    EXPECT_NE(said.find("integrity ok"), std::string::npos) << said;
    EXPECT_EQ(ModeOf(copy), 0600u);

    std::string restored = folder.File("restored.db");
    said = RunVoxserver({"restore", "--from", copy, "--db", restored}, status);
    ASSERT_EQ(ExitOf(status), 0) << said;
    EXPECT_EQ(ModeOf(restored), 0600u);
    auto store = OpenOrDie(restored);
    EXPECT_EQ(IntegrityOf(*store), "ok");
    // Counting a vote's dependent rows together with the vote shows whether it was copied whole,
    // not just whether its main row is there.
    Statement find(*store, "SELECT (SELECT COUNT(*) FROM vote_recipients r WHERE r.vote_id = "
                           "v.id), (SELECT COUNT(*) FROM invitations i WHERE i.vote_id = v.id) "
                           "FROM votes v WHERE v.email = ?");
    int missing = 0;
    for (const std::string& voter : before) {
        find.Reset();
        find.Bind(1, voter);
        if (!find.Step()) {
            ADD_FAILURE() << voter << " was answered OK before the backup and is not in it";
            // The sixth missing voter ends the loop, so a badly incomplete copy does not flood the
            // output.
            if (++missing > 5) {
                break;
            }
            continue;
        }
        EXPECT_EQ(find.Int(0), 2) << voter;
        EXPECT_EQ(find.Int(1), 1) << voter;
    }
    // The copy is a snapshot: the votes after it are not there, and the server kept them.
    Statement count(*store, "SELECT COUNT(*) FROM votes");
    ASSERT_TRUE(count.Step());
    // The strict comparison depends on votes answered after the snapshot, which the 200 ms pause
    // before stopping the clients leaves time for. No lock is needed, as the clients are joined.
    EXPECT_LT(count.Int(0), static_cast<int64_t>(acknowledged.size()));
}

struct Refusal {
    const char* name;
    std::vector<std::string> words; // DIR is the test's folder
    const char* says;
};

TEST(SqliteOnlyBackup, RestoreAndBackupRefuseToOverwriteOrToTakeWhatIsNoDatabase) {
    TempFolder folder;
    std::string dir = folder.Path();
    std::string db = folder.Db("live");
    {
        auto store = OpenOrDie(db);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*store, DemoCampaign(), error)) << error;
    }
    int status = -1;
    // A sound backup is made first, so the restore cases that use it can only be refused because
    // of their target.
    RunVoxserver({"backup", "--db", db, "--to", dir + "/good.db"}, status);
    ASSERT_EQ(ExitOf(status), 0);
    WriteText(dir + "/not-a-db", "hello, this is text\n");
    WriteText(dir + "/taken.db", "");
    // Only the -wal file exists, not gone.db itself, so a check of the target path alone would
    // miss this case.
    WriteText(dir + "/gone.db-wal", "");
    const Refusal refusals[] = {
        {"over the live database",
         {"restore", "--from", dir + "/good.db", "--db", db},
         "refusing to overwrite"},
        {"over an empty file",
         {"restore", "--from", dir + "/good.db", "--db", dir + "/taken.db"},
         "refusing to overwrite"},
        {"beside a -wal left over",
         {"restore", "--from", dir + "/good.db", "--db", dir + "/gone.db"},
         "refusing to overwrite"},
        {"from text",
         {"restore", "--from", dir + "/not-a-db", "--db", dir + "/new1.db"},
         "integrity check"},
        {"from nothing",
         {"restore", "--from", dir + "/absent.db", "--db", dir + "/new2.db"},
         "no backup at"},
        {"a backup over a file",
         {"backup", "--db", db, "--to", dir + "/taken.db"},
         "exists already: nothing was overwritten"},
        {"a backup of nothing",
         {"backup", "--db", dir + "/absent.db", "--to", dir + "/n.db"},
         "no database at"},
        {"without --to", {"backup", "--db", db}, "backup needs the file"},
        {"without --from", {"restore", "--db", dir + "/new3.db"}, "restore needs the backup"},
    };
    for (const Refusal& refusal : refusals) {
        std::string errors = dir + "/errors";
        // Removing the file keeps the words of an earlier refusal from satisfying the check of the
        // next one.
        std::remove(errors.c_str());
        std::string out = RunVoxserver(refusal.words, status, errors);
        EXPECT_EQ(ExitOf(status), 1) << refusal.name;
        EXPECT_NE(ReadText(errors).find(refusal.says), std::string::npos)
            << refusal.name << ": " << ReadText(errors);
    }
    // Nothing was made or changed by a refusal.
    for (const char* name : {"new1.db", "new2.db", "new3.db", "n.db", "gone.db", "absent.db"}) {
        // absent.db is only ever named as a source; it is listed because opening a missing source
        // could create it.
        EXPECT_EQ(ModeOf(dir + "/" + name), 0u) << name;
    }
    EXPECT_EQ(ReadText(dir + "/taken.db"), "");
    auto store = OpenOrDie(db);
    EXPECT_EQ(IntegrityOf(*store), "ok");
}

TEST(PostgresOnlyBackup, APostgresDatabaseIsPointedToPgDump) {
    TempFolder folder;
    std::string db = folder.Db("live");
    // The returned connection is dropped at once. The database now exists, so the refusal cannot
    // be for want of one.
    OpenOrDie(db);
    int status = -1;
    std::string errors = folder.File("errors");
    RunVoxserver({"backup", "--db", db, "--to", folder.File("copy.db")}, status, errors);
    EXPECT_EQ(ExitOf(status), 1);
    EXPECT_NE(ReadText(errors).find("pg_dump --format=custom"), std::string::npos)
        << ReadText(errors);
    EXPECT_EQ(ModeOf(folder.File("copy.db")), 0u);
}

} // namespace
} // namespace voxserver
